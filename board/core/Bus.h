// The controller's I/O space: which model answers which port.
//
// Devices on the external bus answer only while the data bus and their chip select are enabled
// (the gate); an access outside every mapped range, or to a gated device that is switched off,
// is firmware misuse and is reported as a board fault. A gate's answer is kept until its owner
// says it may have changed (GatesChanged), so an access asks no std::function. Every access can be
// traced for tests; the trace keeps the latest accesses (at least kTraceKept), so a long run holds
// it bounded.
//
// A device may take a port's byte writes as plain stores (a ByteSink: its display RAM at the
// column counter, say). While tracing is off and the port answers at once, the board's doorway
// then stores the byte itself (Board::OutByte) instead of calling the device.
#pragma once

#include "Time.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace board {

// Where a port's byte writes go while next < end: each stores at next and moves it on, with no
// other effect on the device. At next == end the write is the device's (WritePort).
struct ByteSink {
    uint8_t* next;
    uint8_t* end;
};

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
    // The sink that takes byte writes to port, or null (the default). It must stay valid for
    // the device's lifetime.
    virtual ByteSink* Sink(uint16_t port) {
        (void)port;
        return nullptr;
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

    explicit Bus(Board& board)
        : board_(board), owner_(0x10000, kNobody), answering_(0x10000, nullptr),
          sinks_(0x10000, nullptr) {}

    // Maps ports first..last to a device; gate (when given) says whether it answers now. The
    // gate's owner calls GatesChanged whenever that answer may change.
    void Map(uint16_t first, uint16_t last, PortDevice* device, std::string name, Gate gate = {});

    uint16_t Read(uint16_t port, bool word) {
        PortDevice* device = Find(port, false, 0);
        uint16_t value = word ? 0xFFFF : 0xFF;
        if (device != nullptr) {
            value = device->ReadPort(port, word);
            if (!word) {
                value &= 0xFF;
            }
        }
        if (tracing_) {
            Record(port, value, word, false);
        }
        return value;
    }
    void Write(uint16_t port, uint16_t value, bool word) {
        if (!word) {
            value &= 0xFF;
        }
        if (tracing_) {
            Record(port, value, word, true);
        }
        if (PortDevice* device = Find(port, true, value)) {
            device->WritePort(port, value, word);
        }
    }
    // Byte writes of bytes[0..n) (n > 0) to one port, as that many calls of Write would make
    // them, handed to the device as a run (PortDevice::WriteBytes). It may stop early, right
    // after a write that changed the device's lines; returns how many bytes were written, 0
    // when none were because the port takes no runs now (no device, its chip select off, or a
    // device that takes single writes only): Write then says why.
    size_t WriteBytes(uint16_t port, const uint8_t* bytes, size_t n);

    // Every gate is asked again at the next access to its range.
    void GatesChanged();

    // The sink that takes a byte write to port now without a call (PortDevice::Sink): only
    // while the port answers at once and tracing is off. Null otherwise.
    ByteSink* Sink(uint16_t port) const { return sinks_[port]; }

    // The trace of the latest accesses, kept while tracing is on, in time order.
    void SetTracing(bool on);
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
    // The device that answers port now, or null with the fault reported.
    PortDevice* Find(uint16_t port, bool write, uint16_t value) {
        if (PortDevice* device = answering_[port]) {
            return device;
        }
        return FindSlow(port, write, value);
    }
    // Asks the gate of the port's range; when it answers, the range's ports answer at once
    // from then until GatesChanged.
    PortDevice* FindSlow(uint16_t port, bool write, uint16_t value);
    // Whether the range answers now (its gate asked), its ports then set to answer at once.
    bool Open(uint16_t index);
    void Record(uint16_t port, uint16_t value, bool word, bool write);

    static constexpr uint16_t kNobody = 0xFFFF;

    Board& board_;
    std::vector<Range> ranges_;
    std::vector<uint16_t> owner_; // per port: the index of the range that answers it
    // Per port: the device that answers it at once, null while its gate is to be asked (or
    // there is none).
    std::vector<PortDevice*> answering_;
    // Per port: its device's sink while it answers at once and tracing is off.
    std::vector<ByteSink*> sinks_;
    // Sets port to answer at once from device (null: its gate is to be asked).
    void Answer(uint32_t port, PortDevice* device) {
        answering_[port] = device;
        sinks_[port] =
            device != nullptr && !tracing_ ? device->Sink(static_cast<uint16_t>(port)) : nullptr;
    }
    bool tracing_ = true;
    std::vector<PortAccess> trace_;
};

} // namespace board
