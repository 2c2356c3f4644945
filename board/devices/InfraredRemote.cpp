#include "InfraredRemote.h"

#include "../Board.h"
#include "IrReceiver.h"

#include <algorithm>

namespace board {

namespace {

// Each protocol's address and the command of every button (key-code order). The commands
// follow the usual layouts of such remotes where they have the function; all differ.
constexpr uint8_t kRc5Address = 20; // the system of CD players
constexpr std::array<uint8_t, kRemoteButtons> kRc5Commands = {
    53, 54, 48, 33, 32, 50, 52,            // PLAY .. FAST_FORWARD
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9, // 0 .. 9
    16, 17, 29, 42, 43, 44, 27, 26, 13, 22, 12};
constexpr uint8_t kNecAddress = 0x00;
constexpr std::array<uint8_t, kRemoteButtons> kNecCommands = {
    0x43, 0x47, 0x46, 0x44, 0x40, 0x07, 0x15,                          // PLAY .. FAST_FORWARD
    0x16, 0x0C, 0x18, 0x5E, 0x08, 0x1C, 0x5A, 0x42, 0x52, 0x4A,        // 0 .. 9
    0x09, 0x19, 0x0D, 0x45, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13, 0x14}; // VOL_UP .. POWER
constexpr uint8_t kShortAddress = 0x07;
constexpr std::array<uint8_t, kRemoteButtons> kShortCommands = {
    0x47, 0x46, 0x4A, 0x10, 0x12, 0x45, 0x48,                          // PLAY .. FAST_FORWARD
    0x11, 0x04, 0x05, 0x06, 0x08, 0x09, 0x0A, 0x0C, 0x0D, 0x0E,        // 0 .. 9
    0x07, 0x0B, 0x1F, 0x2C, 0x60, 0x61, 0x65, 0x62, 0x0F, 0x1A, 0x02}; // VOL_UP .. POWER

constexpr Time kNecHeaderMark = 9000 * kMicrosecond;
constexpr Time kNecHeaderSpace = 4500 * kMicrosecond;
constexpr Time kNecRepeatSpace = 2250 * kMicrosecond;
constexpr Time kShortHeader = 4500 * kMicrosecond;
constexpr Time kBitMark = 560 * kMicrosecond;
constexpr Time kZeroSpace = 560 * kMicrosecond;
constexpr Time kOneSpace = 1690 * kMicrosecond;

// Header durations, then 32 pulse-distance bits LSB first, then the stop mark.
std::vector<Time> PulseDistance(Time mark, Time space, uint32_t word) {
    std::vector<Time> out = {mark, space};
    for (int bit = 0; bit < 32; ++bit) {
        out.push_back(kBitMark);
        out.push_back((word >> bit) & 1u ? kOneSpace : kZeroSpace);
    }
    out.push_back(kBitMark);
    return out;
}

uint32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
    return b0 | (static_cast<uint32_t>(b1) << 8) | (static_cast<uint32_t>(b2) << 16) |
           (static_cast<uint32_t>(b3) << 24);
}

} // namespace

int RemoteButton(std::string_view name) {
    for (int b = 0; b < kRemoteButtons; ++b) {
        if (name == kRemoteButtonNames[b]) {
            return b;
        }
    }
    return -1;
}

const char* ProtocolName(IrProtocol protocol) {
    switch (protocol) {
    case IrProtocol::kRc5:
        return "rc5";
    case IrProtocol::kNec:
        return "nec";
    case IrProtocol::kShortHeader:
        return "short";
    }
    return "?";
}

std::optional<IrProtocol> ProtocolByName(std::string_view name) {
    for (IrProtocol p : {IrProtocol::kRc5, IrProtocol::kNec, IrProtocol::kShortHeader}) {
        if (name == ProtocolName(p)) {
            return p;
        }
    }
    return std::nullopt;
}

InfraredRemote::InfraredRemote(Board& board, IrReceiver& receiver, IrProtocol protocol)
    : board_(board), receiver_(receiver), protocol_(protocol) {}

uint8_t InfraredRemote::Address() const {
    switch (protocol_) {
    case IrProtocol::kRc5:
        return kRc5Address;
    case IrProtocol::kNec:
        return kNecAddress;
    case IrProtocol::kShortHeader:
        return kShortAddress;
    }
    return 0;
}

uint8_t InfraredRemote::Command(int button) const {
    if (button < 0 || button >= kRemoteButtons) {
        return 0;
    }
    switch (protocol_) {
    case IrProtocol::kRc5:
        return kRc5Commands[button];
    case IrProtocol::kNec:
        return kNecCommands[button];
    case IrProtocol::kShortHeader:
        return kShortCommands[button];
    }
    return 0;
}

Time InfraredRemote::Period() const {
    return protocol_ == IrProtocol::kRc5 ? kRc5Period : kNecPeriod;
}

std::vector<Time> InfraredRemote::Frame(int button, bool toggle) const {
    const uint8_t address = Address(), command = Command(button);
    switch (protocol_) {
    case IrProtocol::kRc5: {
        // 14 bits MSB first: start, field, toggle, address, command.
        const uint32_t word = (1u << 13) | (1u << 12) | (static_cast<uint32_t>(toggle) << 11) |
                              (static_cast<uint32_t>(address & 0x1F) << 6) | (command & 0x3F);
        // Half bits as light: 1 is space then mark, 0 mark then space. The light starts with
        // the first mark (the start bit's second half) and ends with the last one.
        std::vector<bool> halves;
        for (int bit = 13; bit >= 0; --bit) {
            const bool one = (word >> bit) & 1u;
            halves.push_back(!one);
            halves.push_back(one);
        }
        while (!halves.back()) {
            halves.pop_back();
        }
        std::vector<Time> out;
        bool previous = false;
        for (bool half : halves) {
            if (out.empty() && !half) {
                continue;
            }
            if (!out.empty() && half == previous) {
                out.back() += kRc5HalfBit;
            } else {
                out.push_back(kRc5HalfBit);
                previous = half;
            }
        }
        return out;
    }
    case IrProtocol::kNec:
        return PulseDistance(kNecHeaderMark, kNecHeaderSpace,
                             Bytes(address, static_cast<uint8_t>(~address), command,
                                   static_cast<uint8_t>(~command)));
    case IrProtocol::kShortHeader:
        return PulseDistance(kShortHeader, kShortHeader,
                             Bytes(address, address, command, static_cast<uint8_t>(~command)));
    }
    return {};
}

std::vector<Time> InfraredRemote::RepeatFrame(int button, bool toggle) const {
    if (protocol_ == IrProtocol::kNec) {
        return {kNecHeaderMark, kNecRepeatSpace, kBitMark};
    }
    return Frame(button, toggle);
}

void InfraredRemote::Hold(int button, Time length) {
    if (button < 0 || button >= kRemoteButtons || queue_.size() >= kQueue) {
        return;
    }
    queue_.push_back(Transmission{button, std::max<Time>(length, 0)});
    if (!sending_) {
        StartNext();
    }
}

void InfraredRemote::StartNext() {
    if (queue_.empty()) {
        return;
    }
    const Transmission next = queue_.front();
    queue_.pop_front();
    const Time start = std::max(board_.Now(), freeAt_);
    sending_ = true;
    button_ = next.button;
    holdEnd_ = start + next.length;
    firstFrame_ = true;
    sendingToggle_ = toggle_;
    toggle_ = !toggle_;
    board_.Events().Reschedule(&event_, start, "remote frame", [this] { SendFrame(); });
}

void InfraredRemote::SendFrame() {
    event_ = 0;
    const Time now = board_.Now();
    const std::vector<Time> light =
        firstFrame_ ? Frame(button_, sendingToggle_) : RepeatFrame(button_, sendingToggle_);
    firstFrame_ = false;
    receiver_.Send(now, light);
    Time end = now;
    for (Time d : light) {
        end += d;
    }
    const Time next = now + Period();
    if (next < holdEnd_) {
        board_.Events().Reschedule(&event_, next, "remote frame", [this] { SendFrame(); });
        return;
    }
    sending_ = false;
    freeAt_ = end + kReleaseGap;
    StartNext();
}

} // namespace board
