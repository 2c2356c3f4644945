// The controller's I/O space: which model answers which port.
//
// Devices on the external bus answer only while the data bus and their chip select are enabled
// (the gate); an access outside every mapped range, or to a gated device that is switched off,
// is firmware misuse and is reported as a board fault. Every access can be traced for tests; the
// trace keeps the latest accesses (at least kTraceKept), so a long run holds it bounded.
#pragma once

#include "Time.h"

#include <cstddef>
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
    // A run of byte writes to one port at the same virtual time (a DMA channel's transfers owed
    // by now): takes bytes[0..n) in order, each as WritePort(port, byte, false) would, and may
    // stop early; it stops at the latest right after a write that changed one of the device's
    // output lines, so the writer sees the change before it goes on. It makes no port access
    // of its own meanwhile. Returns how many it took, at least one (n > 0); 0 when the device
    // takes no runs (the default): the writer then makes single writes.
    virtual size_t WriteBytes(uint16_t port, const uint8_t* bytes, size_t n) {
        (void)port;
        (void)bytes;
        (void)n;
        return 0;
    }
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
    // Byte writes of bytes[0..n) (n > 0) to one port, as that many calls of Write would make
    // them, handed to the device as a run (PortDevice::WriteBytes). It may stop early, right
    // after a write that changed the device's lines; returns how many bytes were written, 0
    // when none were because the port takes no runs now (no device, its chip select off, or a
    // device that takes single writes only): Write then says why.
    size_t WriteBytes(uint16_t port, const uint8_t* bytes, size_t n);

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
