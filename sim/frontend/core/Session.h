// What a person does to the jukebox, whatever front end they use: the input policy shared by the
// terminal, the window and tests.
//
//   - Press(button), HoldDown(button) / Release(): the virtual remote (--remote) in hand; its
//     frames go through the infrared receiver, so the firmware decodes real frames. A hold
//     repeats as the protocol does until Release().
//   - TypeKey(key): a console key typed on purpose (Latin-1; Enter is CR). The firmware ends
//     the browser on any console key and the player on Escape, so a front end sends one only
//     when the user asked for it (a prefix key, a menu), never for a stray key. Keys typed
//     faster than the firmware takes them (a held key's repeats) fall away beyond kTypeAhead
//     waiting, instead of queueing up seconds of work.
//   - SwitchOff(): what `q` and closing a window do. The keys still waiting are dropped and
//     Escape goes to the console, which the browser and the player end on, so the firmware
//     shuts down and writes its settings back. A second SwitchOff(), or a firmware still
//     running kSwitchOffTime of virtual time later, stops the run at once.
//   - StopAtOnce(why): ends the run now (Board::Halt with StopReason::kQuit, from an event due
//     at once, so the caller returns first and the pacer cuts its wait); the firmware does not
//     shut down and its settings are not written. ForcedStop() then says why, for the front
//     end to report when it has given the screen back. (A client never calls Board::Halt
//     itself: the jump out of the firmware's stack would skip its own destructors.)
//   - CatchInterrupt(): Ctrl-C (SIGINT) stops the run at once, at the next Service.
//   - CatchTermination(): SIGTERM and SIGHUP switch off as `q` does (a second one stops at
//     once), at the next Service; without a pacer the session looks for them itself, on an
//     event of the board every kSignalPoll of virtual time.
//   - SetSound / SoundStatus(): the live sound's state in words, for a title or status line.
//
// The session is itself a PacerClient (it looks for Ctrl-C); add it to the pacer when there is
// one. Every method runs in the firmware's thread: from a pacer client's Service, or from a
// board event in a test. Nothing here draws or reads a device of the host.
#pragma once

#include "board/Board.h"
#include "sim/run/Pacer.h"

#include <string>

namespace sim {

class LiveSound;

class Session : public PacerClient {
public:
    static constexpr size_t kTypeAhead = 4;
    static constexpr board::Time kSwitchOffTime = 3 * board::kSecond;

    explicit Session(board::Board& board);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void Press(int button);
    void HoldDown(int button);
    void Release();

    enum class Typed {
        kTaken,
        kDropped,   // kTypeAhead keys were waiting
        kNotLatin1, // no character of the console's set
    };
    // A console key: a Latin-1 character, '\r' for Enter, 27 for Escape, 8 for Backspace.
    Typed TypeKey(char32_t key);

    // The first call asks the firmware to switch off, the second stops the run at once.
    void SwitchOff();
    bool SwitchingOff() const { return switchOffAt_ != board::kNever; }
    // Ends the run now if it is running (the reason is kept either way).
    void StopAtOnce(const std::string& why);
    // "qarvo: stopped at once (WHY): ..." when the run was stopped at once, else empty.
    const std::string& ForcedStop() const { return forcedStop_; }

    void CatchInterrupt();
    static constexpr board::Time kSignalPoll = 10 * board::kMillisecond;
    void CatchTermination(bool poll);
    // Whether Ctrl-C stopped the run (the program then exits with 130, as a shell expects), and
    // whether SIGTERM or SIGHUP switched it off (the program then ends, whatever its front end).
    bool Interrupted() const { return interrupted_; }
    bool Terminated() const { return terminated_; }
    // Ctrl-C caught from now on for the program's life (a front end that stays while no board
    // runs), and whether one came while no run was on, taken once.
    static void CatchInterruptsFromNowOn();
    static bool TakeInterrupt();

    // The live sound, or null and what to say instead ("no sound device (REASON)", ...).
    void SetSound(const LiveSound* sound, std::string instead);
    // The live sound's Status() ("sound: DRIVER", "sound: device lost, retrying", ...), or the
    // text given instead.
    std::string SoundStatus() const;

    void Service(TimePoint now) override;

private:
    board::Board& board_;
    board::Time switchOffAt_ = board::kNever;
    board::Scheduler::EventId switchOffEvent_ = 0;
    std::string forcedStop_;
    bool haltDue_ = false;
    bool catching_ = false;
    bool interrupted_ = false, terminated_ = false;
    void (*savedSigint_)(int) = nullptr;
    bool catchingTermination_ = false;
    void (*savedSigterm_)(int) = nullptr;
    void (*savedSighup_)(int) = nullptr;
    board::Scheduler::EventId pollEvent_ = 0;
    void PollSignals();
    const LiveSound* sound_ = nullptr;
    std::string soundWhy_ = "no live sound at this pace";
};

} // namespace sim
