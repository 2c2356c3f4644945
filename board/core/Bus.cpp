#include "Bus.h"

#include "../Board.h"

namespace board {

void Bus::Map(uint16_t first, uint16_t last, PortDevice* device, std::string name, Gate gate) {
    const auto index = static_cast<uint16_t>(ranges_.size());
    ranges_.push_back(Range{first, last, device, std::move(name), std::move(gate)});
    for (uint32_t port = first; port <= last; ++port) {
        if (owner_[port] == kNobody) { // the first mapping of a port answers it
            owner_[port] = index;
            Answer(port, ranges_.back().gate ? nullptr : device);
        }
    }
}

void Bus::GatesChanged() {
    for (size_t index = 0; index < ranges_.size(); ++index) {
        const Range& r = ranges_[index];
        if (!r.gate) {
            continue;
        }
        for (uint32_t port = r.first; port <= r.last; ++port) {
            if (owner_[port] == index) {
                Answer(port, nullptr);
            }
        }
    }
}

void Bus::SetTracing(bool on) {
    tracing_ = on;
    for (uint32_t port = 0; port < answering_.size(); ++port) {
        Answer(port, answering_[port]);
    }
}

bool Bus::Open(uint16_t index) {
    const Range& r = ranges_[index];
    if (r.gate && !r.gate()) {
        return false;
    }
    for (uint32_t port = r.first; port <= r.last; ++port) {
        if (owner_[port] == index) {
            Answer(port, r.device);
        }
    }
    return true;
}

PortDevice* Bus::FindSlow(uint16_t port, bool write, uint16_t value) {
    const uint16_t index = owner_[port];
    if (index == kNobody) {
        board_.Fault("port 0x%04X %s (0x%04X): no device there", port, write ? "written" : "read",
                     value);
        return nullptr;
    }
    if (!Open(index)) {
        board_.Fault("port 0x%04X %s (0x%04X) while the chip select of %s is off", port,
                     write ? "written" : "read", value, ranges_[index].name.c_str());
        return nullptr;
    }
    return ranges_[index].device;
}

void Bus::Record(uint16_t port, uint16_t value, bool word, bool write) {
    if (trace_.size() >= 2 * kTraceKept) {
        trace_.erase(trace_.begin(), trace_.begin() + kTraceKept);
    }
    trace_.push_back(PortAccess{board_.Now(), port, value, word, write});
}

size_t Bus::WriteBytes(uint16_t port, const uint8_t* bytes, size_t n) {
    const uint16_t index = owner_[port];
    // The gate is seen once for the run: the device's chip select cannot change within it.
    if (index == kNobody || (answering_[port] == nullptr && !Open(index))) {
        return 0;
    }
    const Range& r = ranges_[index];
    const size_t taken = r.device->WriteBytes(port, bytes, n);
    if (tracing_) {
        // Recorded after the device took them; it made no access in between, so the order is
        // that of single writes.
        for (size_t i = 0; i < taken; ++i) {
            Record(port, bytes[i], false, true);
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
