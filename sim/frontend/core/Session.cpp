#include "sim/frontend/core/Session.h"

#include "sim/sound/LiveSound.h"

#include "board/remote/InfraredRemote.h"

#include <atomic>
#include <csignal>

namespace sim {

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// SIGTERM or SIGHUP: how many came since the last look. Atomic (lock-free, so safe in a
// handler): any of the program's threads may take the signal.
std::atomic<int> g_terminations{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnTermination(int) {
    g_terminations.fetch_add(1);
}

constexpr int kEscape = 27;

} // namespace

Session::Session(board::Board& board) : board_(board) {}

Session::~Session() {
    if (switchOffEvent_ != 0) {
        board_.Events().Cancel(switchOffEvent_);
    }
    if (pollEvent_ != 0) {
        board_.Events().Cancel(pollEvent_);
    }
    if (catching_) {
        std::signal(SIGINT, savedSigint_);
    }
    if (catchingTermination_) {
        std::signal(SIGTERM, savedSigterm_);
        std::signal(SIGHUP, savedSighup_);
    }
}

void Session::Press(int button) {
    if (auto* remote = board_.Find<board::InfraredRemote>(board::kRemoteName)) {
        remote->Press(button);
    }
}

void Session::HoldDown(int button) {
    if (auto* remote = board_.Find<board::InfraredRemote>(board::kRemoteName)) {
        remote->HoldDown(button);
    }
}

void Session::Release() {
    if (auto* remote = board_.Find<board::InfraredRemote>(board::kRemoteName)) {
        remote->Release();
    }
}

Session::Typed Session::TypeKey(char32_t key) {
    if (key > 0xFF) {
        return Typed::kNotLatin1;
    }
    if (board_.Con().KeysWaiting() >= kTypeAhead || !board_.Con().PushKey(static_cast<int>(key))) {
        return Typed::kDropped;
    }
    return Typed::kTaken;
}

void Session::SwitchOff() {
    if (SwitchingOff()) {
        StopAtOnce("asked to switch off twice");
        return;
    }
    // Escape comes next, whatever was typed before it, so the switch-off is not stuck behind a
    // burst of keys.
    board_.Con().DropKeys();
    board_.Con().PushKey(kEscape);
    switchOffAt_ = board_.Now() + kSwitchOffTime;
    switchOffEvent_ = board_.Events().At(switchOffAt_, "switch-off deadline", [this] {
        switchOffEvent_ = 0;
        StopAtOnce("the firmware had not switched off 3 s after being asked");
    });
}

void Session::StopAtOnce(const std::string& why) {
    if (forcedStop_.empty()) {
        forcedStop_ = "qarvo: stopped at once (" + why +
                      "): the firmware did not shut down, its settings are not written";
    }
    // The halt leaves the firmware's stack at once: it comes from an event of its own, so that
    // no frame of the caller (a front end's service, with its strings) is left behind.
    if (board_.Running() && !haltDue_) {
        haltDue_ = true;
        board_.Events().At(board_.Now(), "stop at once",
                           [this] { board_.Halt(board::StopReason::kQuit); });
    }
}

void Session::CatchInterrupt() {
    if (catching_) {
        return;
    }
    catching_ = true;
    g_interrupted = 0;
    savedSigint_ = std::signal(SIGINT, OnInterrupt);
}

void Session::CatchTermination(bool poll) {
    if (catchingTermination_) {
        return;
    }
    catchingTermination_ = true;
    g_terminations = 0;
    savedSigterm_ = std::signal(SIGTERM, OnTermination);
    savedSighup_ = std::signal(SIGHUP, OnTermination);
    if (poll) {
        PollSignals();
    }
}

void Session::PollSignals() {
    pollEvent_ = board_.Events().At(board_.Now() + kSignalPoll, "signals", [this] {
        pollEvent_ = 0;
        Service({});
        PollSignals();
    });
}

void Session::Service(TimePoint) {
    if (catching_ && g_interrupted) {
        g_interrupted = 0;
        interrupted_ = true;
        StopAtOnce("Ctrl-C");
    }
    if (catchingTermination_ && g_terminations.load() > 0) {
        // Two at once count as two: the second stops the run.
        const int seen = g_terminations.exchange(0);
        terminated_ = true;
        for (int i = 0; i < seen && i < 2; ++i) {
            SwitchOff();
        }
    }
}

void Session::CatchInterruptsFromNowOn() {
    std::signal(SIGINT, OnInterrupt);
}

bool Session::TakeInterrupt() {
    if (g_interrupted) {
        g_interrupted = 0;
        return true;
    }
    return false;
}

void Session::SetSound(const LiveSound* sound, std::string instead) {
    sound_ = sound;
    soundWhy_ = std::move(instead);
}

std::string Session::SoundStatus() const {
    if (sound_ == nullptr) {
        return soundWhy_;
    }
    return sound_->Status();
}

} // namespace sim
