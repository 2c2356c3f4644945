// Virtual infrared remotes: hand-held senders of the three protocols the jukebox decodes,
// shining their frames onto the board's receiver (IrReceiver) at exact virtual times.
//
// Each remote has the jukebox's 28 buttons, named as the settings keys and numbered in key-code
// order (button b is the key code b + 1 once learnt), and sends a code of its own for each:
// - RC-5 (kRc5): 14 bits bi-phase, 889 us half bits, MSB first: start bit 1, field bit 1
//   (commands below 64), toggle, 5 address bits, 6 command bits; logical 1 is space then mark,
//   0 mark then space. The toggle changes at each new press (the first press sends 1) and stays
//   while a button is held; a held button repeats its frame every 113.778 ms, start to start.
// - NEC (kNec): 9 ms mark, 4.5 ms space, 32 bits LSB first (address, its complement, command,
//   its complement) of a 560 us mark and a 560 us (0) or 1690 us (1) space, a 560 us stop mark;
//   while held, repeat frames of 9 ms mark, 2.25 ms space and a 560 us mark every 108 ms.
// - the 4.5 ms / 4.5 ms header protocol (kShortHeader): a 4.5 ms mark and 4.5 ms space, then
//   32 bits as NEC's (address, address again, command, its complement) and a stop mark; while
//   held, the whole frame again every 108 ms.
// A remote sends one transmission at a time: a press or hold asked for while it is still
// sending (or within kReleaseGap after its last frame, the shortest time a thumb takes to let go
// and press again) starts when it is free. At most kQueue transmissions wait; more are dropped.
// Left out: the carrier (the receiver sees only its envelope) and the RC-5X extension (the
// field bit as command bit 6).
#pragma once

#include "../core/Scheduler.h"
#include "../core/Time.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>
#include <vector>

namespace board {

class Board;
class IrReceiver;

inline constexpr const char* kRemoteName = "remote";

enum class IrProtocol { kRc5, kNec, kShortHeader };

inline constexpr int kRemoteButtons = 28;
// The buttons, in key-code order.
inline constexpr std::array<const char*, kRemoteButtons> kRemoteButtonNames = {
    "PLAY",     "STOP",       "PAUSE",    "PREV",      "NEXT",     "FAST_REWIND", "FAST_FORWARD",
    "0",        "1",          "2",        "3",         "4",        "5",           "6",
    "7",        "8",          "9",        "VOL_UP",    "VOL_DOWN", "REPEAT",      "DIMMER",
    "PITCH_UP", "PITCH_DOWN", "BAL_LEFT", "BAL_RIGHT", "MUTE",     "BASS_BOOST",  "POWER"};
// The button of that name (exactly as written), or -1.
int RemoteButton(std::string_view name);

// The protocol's name on the command line (rc5, nec, short), and back.
const char* ProtocolName(IrProtocol protocol);
std::optional<IrProtocol> ProtocolByName(std::string_view name);

class InfraredRemote {
public:
    static constexpr Time kRc5HalfBit = 889 * kMicrosecond;
    static constexpr Time kRc5Period = 113778 * kMicrosecond;
    static constexpr Time kNecPeriod = 108 * kMillisecond;
    static constexpr Time kReleaseGap = 150 * kMillisecond;
    static constexpr size_t kQueue = 4;

    InfraredRemote(Board& board, IrReceiver& receiver, IrProtocol protocol);

    IrProtocol Protocol() const { return protocol_; }
    // The address the remote sends (RC-5: the 5-bit system) and each button's command.
    uint8_t Address() const;
    uint8_t Command(int button) const;
    // The RC-5 toggle bit that the next press sends.
    bool Toggle() const { return toggle_; }
    void SetToggle(bool toggle) { toggle_ = toggle; }

    // One press: one frame. Hold: held for `length`, a frame, then repeats every period while
    // the button is still down (at least the frame). Unknown buttons are ignored.
    void Press(int button) { Hold(button, 0); }
    void Hold(int button, Time length);
    // Nothing is being sent or waiting.
    bool Idle() const { return !sending_ && queue_.empty(); }

    // The light of one frame of a button (mark, space, mark, ...), and of a repeat while held.
    std::vector<Time> Frame(int button, bool toggle) const;
    std::vector<Time> RepeatFrame(int button, bool toggle) const;
    Time Period() const;

private:
    struct Transmission {
        int button;
        Time length;
    };
    void StartNext();
    void SendFrame();

    Board& board_;
    IrReceiver& receiver_;
    IrProtocol protocol_;
    bool toggle_ = true;
    std::deque<Transmission> queue_;
    // The transmission under way: its button, the end of the hold.
    bool sending_ = false;
    int button_ = 0;
    bool sendingToggle_ = true;
    Time holdEnd_ = 0, freeAt_ = 0;
    bool firstFrame_ = true;
    Scheduler::EventId event_ = 0;
};

} // namespace board
