#include "sim/frontend/core/Controller.h"

#include "sim/frontend/core/GlassText.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/frontend/core/Session.h"
#include "sim/run/ConsoleText.h"

#include "board/remote/InfraredRemote.h"
#include "board/services/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace sim {

namespace {

// The program's keys, each once in the key map and on the help line.
struct CommandKey {
    Key key;
    Command command;
    const char* keys; // as the key map shows them
    const char* what;
    const char* brief; // on a narrow help line
};
const CommandKey kCommandKeys[] = {
    {Key::Char(U'q'), Command::kQuit, "q", "quit (switch off; q again: at once)", "quit"},
    {Key::Char(U'?'), Command::kKeyMap, "?/F1", "these keys", "keys"},
    {Key::Named(NamedKey::kF1), Command::kKeyMap, nullptr, nullptr, nullptr},
    {Key::Char(U':'), Command::kConsoleKey, ":", "then a key: type it on the console",
     "console key"},
    {Key::Named(NamedKey::kF2), Command::kToggleConsole, "F2", "console pane shown or hidden",
     nullptr},
    {Key::Named(NamedKey::kF5), Command::kPowerCycle, "F5", "power cycle (nothing written)",
     "power cycle"},
    {Key::Named(NamedKey::kF12), Command::kPicture, "F12", "a picture of the glass", "picture"},
};

std::string ClockText(board::Time t) {
    const long long s = t / board::kSecond;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// Parts joined by `gap`, as many from the front as fit in width.
std::string Fit(const std::vector<std::string>& parts, int width, const char* gap) {
    std::string line;
    for (const std::string& p : parts) {
        if (p.empty()) {
            continue;
        }
        const std::string next = line.empty() ? p : line + gap + p;
        if (static_cast<int>(next.size()) > width) {
            break;
        }
        line = next;
    }
    return line;
}

} // namespace

std::vector<std::string> WrapWords(const std::string& text, int width) {
    width = std::max(width, 1);
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (static_cast<int>(word.size()) > width) {
            if (!line.empty()) {
                lines.push_back(line);
                line.clear();
            }
            lines.push_back(word.substr(0, static_cast<size_t>(width)));
            word.erase(0, static_cast<size_t>(width));
        }
        if (line.empty()) {
            line = word;
        } else if (static_cast<int>(line.size() + 1 + word.size()) <= width) {
            line += " " + word;
        } else {
            lines.push_back(line);
            line = word;
        }
    }
    if (!line.empty() || lines.empty()) {
        lines.push_back(line);
    }
    return lines;
}

// What the board's observers fill: the console pane (Latin-1, as the firmware wrote it) and the
// console text, kept when the board is gone.
struct Controller::Fed {
    ConsolePane pane{false};
    std::string text;
    bool changed = true;
};

Controller::Controller(Options options)
    : options_(std::move(options)),
      clock_(options_.clock != nullptr ? *options_.clock : SystemClock()),
      fed_(std::make_shared<Fed>()) {}

Controller::~Controller() = default;

Controller::TimePoint Controller::Now() const {
    return clock_.Now();
}

void Controller::Attach(board::Board& board, Session& session) {
    board_ = &board;
    session_ = &session;
    power_ = Power::kOn;
    powerCycle_ = switchOn_ = false;
    consoleNext_ = false;
    held_ = -1;
    presses_.clear();
    glassChanges_ = ~uint64_t{0};
    still_.reset();
    learning_ = false;
    learnStep_.clear();
    learnt_.clear();
    learnPress_.reset();
    soundShown_.clear();
    ClearNotice("power");
    const board::InfraredRemote* remote = Remote();
    remoteName_ = remote != nullptr ? remote->Name() : "no";
    fed_ = std::make_shared<Fed>();
    std::shared_ptr<Fed> fed = fed_;
    board.Con().AddObserver([fed](const board::Console::Piece& p) {
        fed->pane.AddText(VisibleControls(p.text));
        fed->text += p.text;
        fed->changed = true;
    });
    // The one printer of the board's reports: into the pane where they happened, and on the
    // error stream as a run without a front end has them.
    board.Reported().SetSink([fed](const board::Report& r) {
        const bool fault = r.kind == board::Report::kFault;
        fed->pane.AddFault((fault ? "board fault: " : "not modelled: ") + r.text);
        fed->changed = true;
        std::fprintf(stderr, "qarvo board: %s%s (at %.6f s)\n",
                     fault ? "" : "not modelled: ", r.text.c_str(), board::ToSeconds(r.time));
    });
    Changed();
}

void Controller::Detach() {
    if (board_ != nullptr && held_ >= 0 && session_ != nullptr) {
        session_->Release();
    }
    held_ = -1;
    presses_.clear();
    board_ = nullptr;
    session_ = nullptr;
    still_.reset();
    learning_ = false;
    ClearNotice("learning");
    if (!powerCycle_ && !quit_) {
        power_ = Power::kOff;
        Notice("switched off: o or POWER switches on, q quits", Clock::duration::max(), "power");
    }
    Changed();
}

const board::LcdModule* Controller::Lcd() const {
    if (board_ == nullptr) {
        return nullptr;
    }
    return still_ ? &*still_ : FindLcd(*board_);
}

void Controller::TakeStill() {
    const board::LcdModule* live = board_ != nullptr ? FindLcd(*board_) : nullptr;
    if (live == nullptr) {
        still_.reset();
        return;
    }
    const board::Time now = board_->Now();
    if (!still_ || now - live->LastCommandAt() >= kQuietFor || now - stillAt_ >= kStillFor) {
        // The same count is the same glass: the still stands.
        if (!still_ || live->Changes() != still_->Changes()) {
            still_ = board::LcdModule::StillOf(*live);
        }
        stillAt_ = now;
    }
}

const board::InfraredRemote* Controller::Remote() const {
    return board_ != nullptr ? board_->Find<board::InfraredRemote>(board::kRemoteName) : nullptr;
}

std::string Controller::RemoteName() const {
    return remoteName_;
}

bool Controller::HasButton(int button) const {
    const board::InfraredRemote* remote = Remote();
    return remote != nullptr && remote->HasButton(button);
}

void Controller::OnKey(Key key, const std::string& given) {
    const std::string label = given.empty() ? KeyLabel(key) : given;
    if (keyMapShown_) {
        // The key that closes the map does nothing else.
        keyMapShown_ = false;
        Changed();
        return;
    }
    if (power_ == Power::kOff) {
        if (key == Key::Char(U'q')) {
            Do(Command::kQuit);
        } else if (const KeyBinding* b = FindBinding(KeyMap(), key);
                   b != nullptr && b->button == board::RemoteButton("POWER")) {
            SwitchOn();
        } else {
            Notice("the jukebox is off: o or POWER switches it on, q quits");
        }
        return;
    }
    if (consoleNext_) {
        consoleNext_ = false;
        TypeOnConsole(key, label);
        return;
    }
    for (const CommandKey& c : kCommandKeys) {
        if (c.key == key) {
            Do(c.command);
            return;
        }
    }
    if (const KeyBinding* b = FindBinding(KeyMap(), key)) {
        Press(b->button);
        return;
    }
    Notice(label + " is no remote key (? shows them; : then a key types it on the console)");
}

void Controller::TypeOnConsole(Key key, const std::string& label) {
    const char32_t c = ConsoleChar(key);
    if (c == 0 || session_ == nullptr) {
        Notice(label + " is no console key: nothing typed");
        return;
    }
    switch (session_->TypeKey(c)) {
    case Session::Typed::kTaken:
        Notice(label + " typed on the console");
        break;
    case Session::Typed::kDropped:
        Notice(label + " dropped: " + std::to_string(Session::kTypeAhead) +
               " console keys are waiting");
        break;
    case Session::Typed::kNotLatin1:
        Notice(label + " is not in the console's character set (Latin-1): nothing typed");
        break;
    }
}

void Controller::Do(Command command) {
    switch (command) {
    case Command::kQuit:
        if (power_ == Power::kOff || session_ == nullptr) {
            quit_ = true;
            Changed();
            return;
        }
        if (quit_) {
            session_->SwitchOff(); // the second: at once
            return;
        }
        quit_ = true;
        power_ = Power::kSwitchingOff;
        Notice("switching off (q again: stop at once)", kNoticeFor, "power");
        session_->SwitchOff();
        return;
    case Command::kKeyMap:
        keyMapShown_ = true;
        Changed();
        return;
    case Command::kConsoleKey:
        if (session_ == nullptr) {
            return;
        }
        consoleNext_ = true;
        Notice("console key: type it now (Enter, Escape or a character; most switch the "
               "jukebox off)",
               kNoticeFor, "console");
        return;
    case Command::kToggleConsole:
        consoleShown_ = !consoleShown_;
        Changed();
        return;
    case Command::kPowerCycle:
        if (session_ == nullptr) {
            SwitchOn();
            return;
        }
        powerCycle_ = true;
        Notice("power cycle: the board starts again", kNoticeFor, "power");
        session_->StopAtOnce("power cycle");
        return;
    case Command::kPicture:
        TakePicture();
        return;
    }
}

void Controller::SwitchOn() {
    if (power_ != Power::kOff) {
        return;
    }
    switchOn_ = true;
    Notice("switching on", kNoticeFor, "power");
}

void Controller::Press(int button) {
    if (session_ == nullptr) {
        if (button == board::RemoteButton("POWER")) {
            SwitchOn();
        }
        return;
    }
    if (!HasButton(button)) {
        Notice("the " + RemoteName() + " remote has no " + board::kRemoteButtonNames[button] +
               " button");
        return;
    }
    if (presses_.size() >= kPressAhead) {
        Notice(std::string(board::kRemoteButtonNames[button]) +
               " dropped: the remote is still sending the presses before it");
        return;
    }
    presses_.push_back(button);
    if (learning_) {
        // The dialog's answer to this press is looked at once the remote is quiet; with several
        // presses under way no one of them can be told.
        if (learnPress_ || presses_.size() > 1) {
            learnPress_.reset();
        } else {
            learnPress_ = LearnPress{button, learnStep_, board::kNever};
        }
    }
    Feed();
}

// The waiting presses handed to the remote as it takes them.
void Controller::Feed() {
    auto* remote =
        board_ != nullptr ? board_->Find<board::InfraredRemote>(board::kRemoteName) : nullptr;
    while (remote != nullptr && !presses_.empty() && remote->Press(presses_.front())) {
        presses_.pop_front();
    }
}

void Controller::HoldDown(int button) {
    if (session_ == nullptr) {
        Press(button);
        return;
    }
    if (!HasButton(button)) {
        Press(button); // says so
        return;
    }
    held_ = button;
    session_->HoldDown(button);
    Changed();
}

void Controller::Release() {
    if (held_ < 0) {
        return;
    }
    if (session_ != nullptr) {
        session_->Release();
    }
    held_ = -1;
    Changed();
}

void Controller::TakePicture() {
    const board::LcdModule* lcd = Lcd();
    if (lcd == nullptr) {
        Notice("no picture: the jukebox is off");
        return;
    }
    const std::filesystem::path dir = options_.shotsDir.empty() ? "." : options_.shotsDir;
    char name[32];
    std::snprintf(name, sizeof name, "window_%03d", ++pictures_);
    std::string error;
    GlassImage shown;
    if (pictureSource_ && !pictureSource_(&shown, &error)) {
        Notice("no picture: " + error, kNoticeFor, "picture");
        return;
    }
    if (!TakeShot(*board_, dir.string(), name, &error, kDefaultZoom,
                  pictureSource_ ? &shown : nullptr)) {
        Notice("no picture: " + error, kNoticeFor, "picture");
        return;
    }
    Notice("picture " + (dir / name).string() + ".png", kNoticeFor, "picture");
}

Controller::StatusInfo Controller::StatusParts() const {
    StatusInfo s;
    if (board_ == nullptr) {
        s.time = "off";
        return s;
    }
    s.time = ClockText(board_->Now());
    if (const board::LcdModule* lcd = Lcd()) {
        char duty[32];
        // The duty itself, to a tenth of a percent: the firmware's brightness 100 gives a duty
        // of 99.2 %, its 0 a faint 3.8 % (the backlight never goes fully dark while it is open).
        std::snprintf(duty, sizeof duty, "backlight %.1f%%", lcd->Backlight() * 100);
        s.backlight = duty;
    }
    if (auto* fs = board_->Find<board::FileSystem>(board::kFileSystemName)) {
        for (const std::string& name : fs->OpenFileNames()) {
            if (name.rfind("A:", 0) != 0) {
                s.playing += (s.playing.empty() ? "" : ", ") + name;
            }
        }
    }
    if (session_ != nullptr) {
        s.sound = session_->SoundStatus();
    }
    if (held_ >= 0) {
        s.held = std::string("holding ") + board::kRemoteButtonNames[held_];
    }
    return s;
}

std::string Controller::StatusLine(int width) const {
    const StatusInfo s = StatusParts();
    return Fit({s.time, s.backlight, s.held, s.sound, s.playing}, width, "  ");
}

std::string Controller::HelpLine(int width) {
    std::vector<std::string> full, brief;
    for (const CommandKey& c : kCommandKeys) {
        if (c.what != nullptr) {
            full.push_back(std::string(c.keys) + ": " + c.what);
        }
        if (c.brief != nullptr) {
            brief.push_back(std::string(c.keys) + " " + c.brief);
        }
    }
    std::string line = Fit(full, width, "   ");
    if (line.size() < Fit(full, 10000, "   ").size()) {
        const std::string shorter = Fit(brief, width, "  ");
        if (shorter.size() >= line.size()) {
            line = shorter;
        }
    }
    return line;
}

std::vector<std::string> Controller::Notices() const {
    std::vector<std::string> out;
    for (const Live& n : notices_) {
        out.push_back(n.text);
    }
    return out;
}

void Controller::Notice(const std::string& text, Clock::duration lifetime, const std::string& key) {
    if (!key.empty()) {
        ClearNotice(key);
    } else {
        // The same words again live on from now instead of showing twice.
        std::erase_if(notices_, [&](const Live& n) { return n.key.empty() && n.text == text; });
    }
    const TimePoint now = Now();
    const TimePoint until = lifetime >= TimePoint::max() - now ? TimePoint::max() : now + lifetime;
    notices_.push_back({text, key, until});
    Changed();
}

void Controller::ClearNotice(const std::string& key) {
    if (std::erase_if(notices_, [&](const Live& n) { return n.key == key; }) > 0) {
        Changed();
    }
}

std::vector<ConsolePane::Line> Controller::ConsoleRows(int width, int lines) const {
    return fed_->pane.Rows(width, lines);
}

const std::string& Controller::ConsoleText() const {
    return fed_->text;
}

std::vector<std::string> Controller::KeyMapLines(int width) const {
    std::vector<std::string> lines;
    lines.push_back("The " + RemoteName() + " remote's buttons (any key closes this):");
    for (std::string& l :
         sim::KeyMapLines(KeyMap(), width, [this](int b) { return HasButton(b); })) {
        lines.push_back(std::move(l));
    }
    lines.push_back("The program's keys:");
    std::string keys;
    for (const CommandKey& c : kCommandKeys) {
        if (c.what != nullptr) {
            keys += (keys.empty() ? "" : "   ") + std::string(c.keys) + " " + c.what;
        }
    }
    for (std::string& l : WrapWords(keys, width)) {
        lines.push_back(std::move(l));
    }
    return lines;
}

// The learning dialog is on the glass while its title is: the remote's analysis shows then, and
// the step it asks for is read from its third line.
void Controller::WatchGlass() {
    const board::LcdModule* lcd = Lcd();
    if (lcd == nullptr || lcd->Changes() == glassChanges_) {
        return;
    }
    glassChanges_ = lcd->Changes();
    const std::vector<GlassLine> lines = ReadGlass(*lcd);
    const bool learning = !lines.empty() && lines[0].text.rfind("Learn RC-Keys", 0) == 0;
    learnStep_ = learning && lines.size() > 2 ? lines[2].text : std::string();
    if (learning == learning_) {
        return;
    }
    learning_ = learning;
    if (!learning) {
        learnPress_.reset();
        ClearNotice("learning");
        return;
    }
    std::string all;
    for (const std::string& n : options_.remoteNotes) {
        all += (all.empty() ? "" : "; ") + n;
    }
    if (!all.empty()) {
        Notice(all, Clock::duration::max(), "learning");
    }
}

// A press during the learning dialog that left it at the same step was ignored: it says why, as
// far as the front end can tell (the button learnt already, or sending what one learnt sends;
// else its frame decodes alike one learnt before).
void Controller::WatchLearning() {
    auto* remote =
        board_ != nullptr ? board_->Find<board::InfraredRemote>(board::kRemoteName) : nullptr;
    if (!learnPress_ || remote == nullptr || !presses_.empty()) {
        return;
    }
    if (!remote->Idle()) {
        learnPress_->quietSince = board::kNever;
        return;
    }
    if (learnPress_->quietSince == board::kNever) {
        learnPress_->quietSince = board_->Now();
    }
    // The dialog redraws many times a second: a step taken shows well within this.
    if (board_->Now() < learnPress_->quietSince + 300 * board::kMillisecond) {
        return;
    }
    WatchGlass();
    const LearnPress press = *learnPress_;
    learnPress_.reset();
    const std::string name = board::kRemoteButtonNames[press.button];
    if (learnStep_ != press.step) {
        learnt_.push_back({press.button, press.step});
        return;
    }
    for (const auto& [button, step] : learnt_) {
        if (button == press.button) {
            Notice(name + " is ignored: it was learnt already, for " + step);
            return;
        }
    }
    for (const auto& [button, step] : learnt_) {
        if (remote->Code(button) == remote->Code(press.button)) {
            Notice(name + " is ignored: it sends what " + board::kRemoteButtonNames[button] +
                   " sends, learnt for " + step);
            return;
        }
    }
    std::string before;
    for (const auto& [button, step] : learnt_) {
        before += (before.empty() ? "" : ", ") + std::string(board::kRemoteButtonNames[button]);
    }
    Notice(name + " is ignored: the jukebox decodes it alike a button learnt before" +
           (before.empty() ? std::string() : " (one of " + before + ")") + "; NEXT skips a step");
}

void Controller::Service(TimePoint now) {
    Feed();
    if (fed_->changed) {
        fed_->changed = false;
        Changed();
    }
    if (session_ != nullptr) {
        const std::string sound = session_->SoundStatus();
        if (sound != soundShown_) {
            // The sound's state as it changes: a device lost or back is said, once.
            if (!soundShown_.empty()) {
                Notice(sound, kNoticeFor, "sound");
            }
            soundShown_ = sound;
            Changed();
        }
    }
    TakeStill();
    WatchGlass();
    WatchLearning();
    if (std::erase_if(notices_, [&](const Live& n) { return now >= n.until; }) > 0) {
        Changed();
    }
}

Controller::TimePoint Controller::NextService(TimePoint now) const {
    TimePoint next = TimePoint::max();
    if (!presses_.empty() || learnPress_) {
        next = now + std::chrono::milliseconds(20);
    }
    for (const Live& n : notices_) {
        next = std::min(next, n.until);
    }
    return next;
}

} // namespace sim
