#include "BuiltInRemotes.h"

#include "lirc/LircRemote.h"

#include <cstdlib>

namespace board {

namespace {

constexpr BuiltInRemote kRemotes[] = {
    {"rc5",
     "RC-5 (bi-phase, 14 bits, toggle bit), system 20",
     BuiltInProtocol::kRc5,
     20,                                     // the system of CD players
     {53, 54, 48, 33, 32, 50, 52,            // PLAY .. FAST_FORWARD
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9, // 0 .. 9
      16, 17, 29, 42, 43, 44, 27, 26, 13, 22, 12}},
    {"nec",
     "NEC (9 ms / 4.5 ms header, 32 bits, repeat code), address 0x00",
     BuiltInProtocol::kNec,
     0x00,
     {0x43, 0x47, 0x46, 0x44, 0x40, 0x07, 0x15,                           // PLAY .. FAST_FORWARD
      0x16, 0x0C, 0x18, 0x5E, 0x08, 0x1C, 0x5A, 0x42, 0x52, 0x4A,         // 0 .. 9
      0x09, 0x19, 0x0D, 0x45, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14}}, // VOL_UP .. POWER
    {"short",
     "32 bits after a 4.5 ms / 4.5 ms header, the whole frame repeated, address 0x07",
     BuiltInProtocol::kShortHeader,
     0x07,
     {0x47, 0x46, 0x4A, 0x10, 0x12, 0x45, 0x48,                           // PLAY .. FAST_FORWARD
      0x11, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x0E,         // 0 .. 9
      0x07, 0x0B, 0x1F, 0x2C, 0x60, 0x61, 0x65, 0x62, 0x0F, 0x1A, 0x02}}, // VOL_UP .. POWER
};

} // namespace

int RemoteButton(std::string_view name) {
    for (int b = 0; b < kRemoteButtons; ++b) {
        if (name == kRemoteButtonNames[b]) {
            return b;
        }
    }
    return -1;
}

std::span<const BuiltInRemote> BuiltInRemotes() {
    return kRemotes;
}

const BuiltInRemote* FindBuiltInRemote(std::string_view name) {
    for (const BuiltInRemote& remote : kRemotes) {
        if (name == remote.name) {
            return &remote;
        }
    }
    return nullptr;
}

LircDefinition BuiltInLirc(const BuiltInRemote& remote) {
    LircDefinition d;
    d.name = remote.name;
    const uint32_t a = remote.address;
    auto complement = [](uint32_t byte) { return ~byte & 0xFFu; };
    switch (remote.protocol) {
    case BuiltInProtocol::kRc5:
        // Bi-phase: the start bit's second half as the leading pulse, then 13 bits of which the
        // first is the field bit.
        d.flags = kLircRc5 | kLircConstLength;
        d.bits = 13;
        d.one = d.zero = {889, 889};
        d.plead = 889;
        d.gap = 113778;
        d.toggleBitMask = 1u << 11;
        break;
    case BuiltInProtocol::kNec:
    case BuiltInProtocol::kShortHeader:
        // Each field least significant bit first: the address bytes, then the command's.
        d.flags = kLircSpaceEnc | kLircConstLength | kLircReverse;
        d.one = {560, 1690};
        d.zero = {560, 560};
        d.ptrail = 560;
        d.preDataBits = 16;
        d.bits = 16;
        d.gap = 108000;
        if (remote.protocol == BuiltInProtocol::kNec) {
            d.header = {9000, 4500};
            d.repeat = {9000, 2250};
            d.preData = a | complement(a) << 8;
        } else {
            d.header = {4500, 4500};
            d.preData = a | a << 8;
        }
        break;
    }
    for (int b = 0; b < kRemoteButtons; ++b) {
        const uint32_t c = remote.commands[b];
        const uint64_t code = remote.protocol == BuiltInProtocol::kRc5
                                  ? (1u << 12) | (a & 0x1F) << 6 | (c & 0x3F)
                                  : c | complement(c) << 8;
        d.buttons.push_back(LircButton{kRemoteButtonNames[b], code, {}});
    }
    return d;
}

RemoteDefinition Definition(const BuiltInRemote& remote) {
    LircRemoteSpec lirc{BuiltInLirc(remote), {}};
    for (int b = 0; b < kRemoteButtons; ++b) {
        lirc.keys[b] = b;
    }
    RemoteDefinition out = LircRemoteDefinition(lirc);
    out.description = remote.description;
    return out;
}

RemoteDefinition BuiltInDefinition(std::string_view name) {
    const BuiltInRemote* remote = FindBuiltInRemote(name);
    if (remote == nullptr) {
        std::abort(); // a programming error: the caller names a row of the table
    }
    return Definition(*remote);
}

} // namespace board
