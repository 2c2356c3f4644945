#include "Bus.h"

#include "../Board.h"

namespace board {

void Bus::Map(uint16_t first, uint16_t last, PortDevice* device, std::string name, Gate gate) {
    const auto index = static_cast<uint16_t>(ranges_.size());
    ranges_.push_back(Range{first, last, device, std::move(name), std::move(gate)});
    for (uint32_t port = first; port <= last; ++port) {
        if (owner_[port] == kNobody) { // the first mapping of a port answers it
            owner_[port] = index;
        }
    }
}

const Bus::Range* Bus::Find(uint16_t port, bool write, uint16_t value) {
    if (owner_[port] != kNobody) {
        const Range& r = ranges_[owner_[port]];
        if (r.gate && !r.gate()) {
            board_.Fault("port 0x%04X %s (0x%04X) while the chip select of %s is off", port,
                         write ? "written" : "read", value, r.name.c_str());
            return nullptr;
        }
        return &r;
    }
    board_.Fault("port 0x%04X %s (0x%04X): no device there", port, write ? "written" : "read",
                 value);
    return nullptr;
}

void Bus::Record(const PortAccess& access) {
    if (trace_.size() >= 2 * kTraceKept) {
        trace_.erase(trace_.begin(), trace_.begin() + kTraceKept);
    }
    trace_.push_back(access);
}

uint16_t Bus::Read(uint16_t port, bool word) {
    const Range* r = Find(port, false, 0);
    uint16_t value = word ? 0xFFFF : 0xFF;
    if (r != nullptr) {
        value = r->device->ReadPort(port, word);
        if (!word) {
            value &= 0xFF;
        }
    }
    if (tracing_) {
        Record(PortAccess{board_.Now(), port, value, word, false});
    }
    return value;
}

void Bus::Write(uint16_t port, uint16_t value, bool word) {
    if (!word) {
        value &= 0xFF;
    }
    if (tracing_) {
        Record(PortAccess{board_.Now(), port, value, word, true});
    }
    const Range* r = Find(port, true, value);
    if (r != nullptr) {
        r->device->WritePort(port, value, word);
    }
}

size_t Bus::WriteBytes(uint16_t port, const uint8_t* bytes, size_t n) {
    if (owner_[port] == kNobody) {
        return 0;
    }
    const Range& r = ranges_[owner_[port]];
    // The gate is seen once for the run: the device's chip select cannot change within it.
    if (r.gate && !r.gate()) {
        return 0;
    }
    const size_t taken = r.device->WriteBytes(port, bytes, n);
    if (tracing_) {
        // Recorded after the device took them; it made no access in between, so the order is
        // that of single writes.
        for (size_t i = 0; i < taken; ++i) {
            Record(PortAccess{board_.Now(), port, bytes[i], false, true});
        }
    }
    return taken;
}

std::vector<uint16_t> Bus::Writes(uint16_t port) const {
    std::vector<uint16_t> out;
    for (const PortAccess& a : trace_) {
        if (a.write && a.port == port) {
            out.push_back(a.value);
        }
    }
    return out;
}

} // namespace board
