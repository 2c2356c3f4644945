#include "BuiltInRemotes.h"

#include "NecEncoder.h"
#include "Rc5Encoder.h"
#include "ShortHeaderEncoder.h"

#include <cstdlib>

namespace board {

namespace {

template <class Encoder> std::unique_ptr<IrEncoder> Make(uint8_t address) {
    return std::make_unique<Encoder>(address);
}

constexpr BuiltInRemote kRemotes[] = {
    {"rc5",
     "RC-5 (bi-phase, 14 bits, toggle bit), system 20",
     Make<Rc5Encoder>,
     20,                                     // the system of CD players
     {53, 54, 48, 33, 32, 50, 52,            // PLAY .. FAST_FORWARD
      0,  1,  2,  3,  4,  5,  6,  7,  8,  9, // 0 .. 9
      16, 17, 29, 42, 43, 44, 27, 26, 13, 22, 12}},
    {"nec",
     "NEC (9 ms / 4.5 ms header, 32 bits, repeat code), address 0x00",
     Make<NecEncoder>,
     0x00,
     {0x43, 0x47, 0x46, 0x44, 0x40, 0x07, 0x15,                           // PLAY .. FAST_FORWARD
      0x16, 0x0C, 0x18, 0x5E, 0x08, 0x1C, 0x5A, 0x42, 0x52, 0x4A,         // 0 .. 9
      0x09, 0x19, 0x0D, 0x45, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14}}, // VOL_UP .. POWER
    {"short",
     "32 bits after a 4.5 ms / 4.5 ms header, the whole frame repeated, address 0x07",
     Make<ShortHeaderEncoder>,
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

RemoteDefinition Definition(const BuiltInRemote& remote) {
    RemoteDefinition out;
    out.name = remote.name;
    out.description = remote.description;
    const uint8_t address = remote.address;
    auto make = remote.makeEncoder;
    out.makeEncoder = [make, address] { return make(address); };
    for (int b = 0; b < kRemoteButtons; ++b) {
        out.codes[b] = remote.commands[b];
    }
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
