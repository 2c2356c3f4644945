// The controller's I/O space: which model answers which port.
//
// Devices on the external bus answer only while the data bus and their chip select are enabled
// (the gate); an access outside every mapped range, or to a gated device that is switched off,
// is firmware misuse and is reported as a board fault. Every access can be traced for tests; the
// trace keeps the latest accesses (at least kTraceKept), so a long run holds it bounded.
#pragma once

#include "Time.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace board {

class PortDevice {
public:
    virtual ~PortDevice() = default;
    virtual uint16_t ReadPort(uint16_t port, bool word) = 0;
    virtual void WritePort(uint16_t port, uint16_t value, bool word) = 0;
};

struct PortAccess {
    Time time;
    uint16_t port;
    uint16_t value;
    bool word;
    bool write;
};

class Board;

class Bus {
public:
    using Gate = std::function<bool()>;
    static constexpr size_t kTraceKept = 1 << 18;

    explicit Bus(Board& board) : board_(board), owner_(0x10000, kNobody) {}

    // Maps ports first..last to a device; gate (when given) says whether it answers now.
    void Map(uint16_t first, uint16_t last, PortDevice* device, std::string name, Gate gate = {});

    uint16_t Read(uint16_t port, bool word);
    void Write(uint16_t port, uint16_t value, bool word);

    // The trace of the latest accesses, kept while tracing is on, in time order.
    void SetTracing(bool on) { tracing_ = on; }
    const std::vector<PortAccess>& Trace() const { return trace_; }
    void ClearTrace() { trace_.clear(); }
    // Writes (or reads) of one port, in order.
    std::vector<uint16_t> Writes(uint16_t port) const;

private:
    struct Range {
        uint16_t first, last;
        PortDevice* device;
        std::string name;
        Gate gate;
    };
    const Range* Find(uint16_t port, bool write, uint16_t value);
    void Record(const PortAccess& access);

    static constexpr uint16_t kNobody = 0xFFFF;

    Board& board_;
    std::vector<Range> ranges_;
    std::vector<uint16_t> owner_; // per port: the index of the range that answers it
    bool tracing_ = true;
    std::vector<PortAccess> trace_;
};

} // namespace board
