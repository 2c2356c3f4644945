// What a person meets in any front end, held once: the shells (terminal, window, web page) only
// turn their events into the calls below and present what it says.
//
//   - Keys: one key map for every shell (KeyMap()). A key of the map presses its button on the
//     remote in hand; presses typed faster than the remote sends its frames wait their turn, up
//     to kPressAhead of them (a script's presses wait too). A key whose function the remote
//     lacks says so. The program's own keys: q quits (the device switches off first, its
//     settings written; q again stops at once), ? or F1 shows the key map of this remote (the
//     next key closes it and does nothing else), ':' then a key types that key on the
//     firmware's console, F2 shows or hides the console pane, F5 power-cycles the board
//     (nothing written), F12 writes a picture of the glass. Any other key only says what it is.
//   - Notices: what the person should know now (a key that did nothing, a picture written, the
//     sound device lost and back, the live receiver's input ended, the remote's analysis during
//     its learning dialog, a press the learning dialog ignores and why). Each lives for its own
//     time, a later one never hides an earlier one: Notices() lists every live one, oldest first;
//     one given with a key replaces the notice of that key.
//   - Power: the device is on while a board runs. POWER switches it off (the firmware shuts
//     down as on the device); the front end stays, showing the device off, until the person
//     switches it on again (POWER or o: a fresh board boots as at power-up) or quits.
//   - The board: the console text and the board's reports are taken from the board once, for
//     every shell (ConsoleRows, and the reports on the error stream as ever).
//
// Every call runs in the firmware's thread (a pacer client's Service). Revision() grows with
// every change a shell shows other than the glass (whose LCD has its own change count), so that
// a shell redraws only when something changed.
#pragma once

#include "board/Board.h"
#include "sim/frontend/core/ConsolePane.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/RemoteKeys.h"
#include "sim/run/Pacer.h"

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace board {
class InfraredRemote;
class LcdModule;
} // namespace board

namespace sim {

class Session;

// The program's commands, as keys and as a shell's tools (a click on "F5 power cycle").
enum class Command {
    kQuit,          // q, closing the window
    kKeyMap,        // ? or F1
    kConsoleKey,    // ':' (the next key goes to the console)
    kToggleConsole, // F2
    kPowerCycle,    // F5
    kPicture,       // F12
};

enum class Power {
    kOn,           // a board runs
    kSwitchingOff, // the firmware was asked to shut down (quit)
    kOff,          // no board: the front end shows the device off
};

class Controller : public PacerClient {
public:
    using Clock = HostClock::Clock;
    static constexpr std::chrono::milliseconds kNoticeFor{4000};
    // Presses waiting for the remote beyond the ones it keeps itself.
    static constexpr size_t kPressAhead = 8;

    struct Options {
        // Where F12 writes its pictures (empty: the current folder).
        std::string shotsDir;
        // What the person should know of the remote in hand (a remote file's analysis), shown
        // while its learning dialog is on the glass.
        std::vector<std::string> remoteNotes;
        HostClock* clock = nullptr; // the system's clock when null
    };

    explicit Controller(Options options);
    ~Controller() override;
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // One boot: the board shown and the session that takes the input. Detach when its run has
    // ended (the board still there): the device is off then unless it is booting again.
    void Attach(board::Board& board, Session& session);
    void Detach();

    // ---- What the shells call.
    // A key of the shell, already turned into the toolkit-free Key. `label` names it in a
    // notice where the Key alone cannot (a function key the map has no name for).
    void OnKey(Key key, const std::string& label = {});
    void Do(Command command);
    // The drawn remote: a click is a press, a held mouse button a hold until Release.
    void Press(int button);
    void HoldDown(int button);
    void Release();
    // The shell goes away (the window closed, the terminal hung up): as q.
    void Close() { Do(Command::kQuit); }
    // While off: the person switches the device on again.
    void SwitchOn();
    // F12's pictures: the glass as the shell shows it, read back from the shell's own pixels
    // (false with the reason), instead of the glass drawn at the default zoom.
    using PictureSource = std::function<bool(GlassImage*, std::string*)>;
    void SetPictureSource(PictureSource source) { pictureSource_ = std::move(source); }

    // ---- What the shells show.
    Power PowerState() const { return power_; }
    board::Board* Board() const { return board_; }
    // The LCD of the board shown (null while off), as it stood at the latest service when no
    // refresh was being sent to it (a refresh takes a millisecond or two of the chip's time): a
    // front end never shows a picture half sent. A glass sent to without a pause is shown as it
    // is once its still is kStillFor old.
    const board::LcdModule* Lcd() const;
    static constexpr board::Time kQuietFor = board::kMillisecond;
    static constexpr board::Time kStillFor = 50 * board::kMillisecond;
    const board::InfraredRemote* Remote() const;
    std::string RemoteName() const; // "no" without one; the last boot's while off
    // The remote's buttons a person can press (those of the remote in hand).
    bool HasButton(int button) const;
    int Held() const { return held_; }

    // The status: virtual time, the backlight's duty, the files open on the music drives, the
    // sound (and what is held). The parts, for a shell that lays them out itself, and as one
    // line fitted to a width (whole parts dropped from the end, never cut in a word).
    struct StatusInfo {
        std::string time;      // "0:01:02"
        std::string backlight; // "backlight 99.2%"
        std::string playing;   // "C:\MUSIC\X.MP3" (empty: none)
        std::string sound;     // "sound: pulseaudio", "sound: device lost, retrying", ...
        std::string held;      // "holding VOL_UP" (empty: none)
    };
    StatusInfo StatusParts() const;
    std::string StatusLine(int width) const;
    // The live notices, oldest first.
    std::vector<std::string> Notices() const;
    // The help line of the program's keys, fitted to a width.
    static std::string HelpLine(int width);
    // The console text (Latin-1, controls made visible) with the board's reports in place.
    std::vector<ConsolePane::Line> ConsoleRows(int width, int lines) const;
    // The whole console text of the last boot (Latin-1 as the firmware wrote it).
    const std::string& ConsoleText() const;
    bool ConsoleShown() const { return consoleShown_; }
    bool KeyMapShown() const { return keyMapShown_; }
    // The key map as lines of at most width columns: the remote's buttons with their keys
    // (only those the remote in hand has), then the program's keys.
    std::vector<std::string> KeyMapLines(int width) const;
    uint64_t Revision() const { return revision_; }

    // ---- For main and the shells' own messages.
    void Notice(const std::string& text, Clock::duration lifetime = kNoticeFor,
                const std::string& key = {});
    void ClearNotice(const std::string& key);
    // What ended the shell's life: quit asked, a power cycle asked for the next boot, Ctrl-C.
    bool QuitAsked() const { return quit_; }
    bool PowerCycleAsked() const { return powerCycle_; }
    bool SwitchOnAsked() const { return switchOn_; }

    void Service(TimePoint now) override;
    TimePoint NextService(TimePoint now) const override;

private:
    struct Fed;
    TimePoint Now() const;
    void Changed() { ++revision_; }
    void TypeOnConsole(Key key, const std::string& label);
    void Feed();
    void TakePicture();
    void WatchGlass();
    void TakeStill();

    Options options_;
    HostClock& clock_;
    board::Board* board_ = nullptr;
    Session* session_ = nullptr;
    std::shared_ptr<Fed> fed_; // what the board's observers fill (they outlive a Detach)
    Power power_ = Power::kOff;
    bool quit_ = false, powerCycle_ = false, switchOn_ = false;
    bool keyMapShown_ = false, consoleNext_ = false, consoleShown_ = true;
    int held_ = -1;
    std::deque<int> presses_;
    struct Live {
        std::string text, key;
        TimePoint until;
    };
    std::vector<Live> notices_;
    std::string soundShown_;
    std::string remoteName_ = "no";
    uint64_t glassChanges_ = ~uint64_t{0};
    std::optional<board::LcdModule> still_; // of the board shown; taken at stillAt_
    board::Time stillAt_ = 0;
    bool learning_ = false;
    // The learning dialog: the step it asks for (its third line), the buttons it took and for
    // which step, and the press whose answer is awaited (its button, the step it was made at,
    // since when the remote has been quiet after it).
    std::string learnStep_;
    std::vector<std::pair<int, std::string>> learnt_;
    struct LearnPress {
        int button = -1;
        std::string step;
        board::Time quietSince = board::kNever;
    };
    std::optional<LearnPress> learnPress_;
    void WatchLearning();
    int pictures_ = 0;
    PictureSource pictureSource_;
    uint64_t revision_ = 1;
};

// Text broken into lines of at most width characters at spaces (a word longer than the width is
// cut).
std::vector<std::string> WrapWords(const std::string& text, int width);

} // namespace sim
