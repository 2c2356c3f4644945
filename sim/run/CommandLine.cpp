#include "sim/run/CommandLine.h"

#include "board/InjectedFault.h"
#include "board/core/Memory.h"
#include "board/remote/BuiltInRemotes.h"
#include "board/remote/lirc/LircRemote.h"
#include "sim/frontend/core/RemoteKeys.h"
#include "sim/run/RemoteForecast.h"

#include <CLI/CLI.hpp>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace sim {

namespace {

constexpr uint32_t kMaxRam = board::Memory::kHeapEnd - board::Memory::kHeapBase;

// A number of seconds: 0 or more. Beyond what the virtual clock counts is no limit.
std::string CheckSeconds(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || std::isnan(v) || v < 0) {
        return "wants a number of seconds, 0 or more, not '" + text + "'";
    }
    return {};
}

std::string CheckRam(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) || *end != '\0') {
        return "wants a number of bytes, not '" + text + "'";
    }
    if (errno == ERANGE || v > kMaxRam) {
        return "at most " + std::to_string(kMaxRam) + " bytes (the far heap's size), not " + text;
    }
    return {};
}

// Whether a file can be made in the folder: tried with a file of our own, removed at once (the
// permission bits alone do not tell, e.g. for root or on a read-only mount).
bool FolderWritable(const std::string& dir) {
    const std::filesystem::path probe =
        std::filesystem::path(dir) / (".qarvo-probe." + std::to_string(::getpid()));
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fclose(f);
    std::error_code ec;
    std::filesystem::remove(probe, ec);
    return true;
}

// The drives, LETTER=DIR each, into the board's configuration; false with the message written.
bool TakeDrives(const std::vector<std::string>& drives, board::BoardConfig* config) {
    for (const std::string& d : drives) {
        if (d.size() < 3 || d[1] != '=' || !std::isalpha(static_cast<unsigned char>(d[0]))) {
            std::fprintf(stderr, "qarvo: --drive wants LETTER=DIR, not '%s'\n", d.c_str());
            return false;
        }
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
        std::string dir = d.substr(2);
        if (config->drives.count(letter) != 0) {
            std::fprintf(stderr, "qarvo: --drive: drive %c: is given twice (%s and %s)\n", letter,
                         config->drives[letter].c_str(), dir.c_str());
            return false;
        }
        // A folder the program may not reach, enter or list is said here, before the board
        // starts, not left to a host error later.
        std::error_code ec;
        const bool folder = std::filesystem::is_directory(dir, ec);
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory) {
            std::fprintf(stderr, "qarvo: --drive %s: cannot reach %s: %s\n", d.c_str(), dir.c_str(),
                         ec.message().c_str());
            return false;
        }
        if (!folder) {
            std::fprintf(stderr, "qarvo: --drive %s: %s is no folder\n", d.c_str(), dir.c_str());
            return false;
        }
        if (::access(dir.c_str(), R_OK | X_OK) != 0) {
            std::fprintf(stderr, "qarvo: --drive %s: cannot enter %s: %s\n", d.c_str(), dir.c_str(),
                         std::strerror(errno));
            return false;
        }
        config->drives[letter] = dir;
    }
    if (config->drives.count('A') == 0) {
        std::fprintf(stderr, "qarvo: drive A: is required (--drive A=DIR, the program's folder)\n");
        return false;
    }
    return true;
}

// The help as a new user reads it and help2man makes the manual page of it: the usage, one
// option a line (a long one has its text on the next line, never run into it), the firmware's
// arguments after `--` last among them, then the footer's sections. An option added to the parser
// shows here by itself.
class HelpFormatter : public CLI::Formatter {
public:
    // The program's own name, however it was started, and the one option it cannot run without.
    std::string make_usage(const CLI::App*, std::string) const override {
        return "Usage: qarvo --drive A=DIR [--drive C=DIR ...] [OPTIONS] [-- ARGS...]\n";
    }

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode) const override {
        std::string out = make_description(app) + make_usage(app, name) + "\nOptions:\n";
        for (const CLI::Option* opt : app->get_options()) {
            if (opt->nonpositional()) {
                out += make_option(opt, false);
            }
        }
        for (const CLI::Option* opt : app->get_options()) {
            if (opt->get_positional()) {
                out += Line("-- " + opt->get_option_text(), opt->get_description());
            }
        }
        return out + "\n" + make_footer(app);
    }

    std::string make_option(const CLI::Option* opt, bool positional) const override {
        std::string names = make_option_name(opt, positional);
        for (size_t at = names.find(','); at != std::string::npos; at = names.find(',', at + 2)) {
            names.replace(at, 1, ", ");
        }
        return Line(names + make_option_opts(opt), make_option_desc(opt));
    }

private:
    std::string Line(const std::string& left, const std::string& text) const {
        const size_t column = get_column_width();
        std::string line = "  " + left;
        if (line.size() + 2 > column) {
            return line + "\n" + std::string(column, ' ') + text + "\n";
        }
        return line + std::string(column - line.size(), ' ') + text + "\n";
    }
};

// The remote's buttons on the terminal's keys, one line per button from the one key table (the
// digits on one line), laid out as help2man takes a list.
std::string KeyLines() {
    std::string text;
    bool digitsSaid = false;
    for (int button = 0; button < board::kRemoteButtons; ++button) {
        const std::string name = board::kRemoteButtonNames[static_cast<size_t>(button)];
        if (name.size() == 1 && std::isdigit(static_cast<unsigned char>(name[0]))) {
            if (!digitsSaid) {
                text += "  0 ... 9          the digits 0 to 9\n";
                digitsSaid = true;
            }
            continue;
        }
        std::string keys = KeysOf(KeyMap(), button);
        for (size_t at = keys.find('/'); at != std::string::npos; at = keys.find('/', at + 2)) {
            keys.replace(at, 1, ", ");
        }
        char line[80];
        std::snprintf(line, sizeof line, "  %-16s %s\n", keys.c_str(), name.c_str());
        text += line;
    }
    return text;
}

// The 28 buttons' names for a script's press and hold, as one more line of its list.
std::string ButtonNames() {
    std::string text = "  BUTTON               one of";
    size_t width = text.size();
    for (int button = 0; button < board::kRemoteButtons; ++button) {
        const std::string name = board::kRemoteButtonNames[static_cast<size_t>(button)];
        if (width + 1 + name.size() > 78) {
            text += "\n                      ";
            width = 22;
        }
        text += " " + name;
        width += 1 + name.size();
    }
    return text + "\n";
}

void Explain(CLI::App& app) {
    auto help = std::make_shared<HelpFormatter>();
    help->column_width(30);
    app.formatter(help);
    app.footer("Keys in the terminal and the window (without --headless):\n"
               "  q                quit: switch off first, settings written (a second q: at once)\n"
               "  Ctrl-C           stop at once (exit status 130)\n"
               "  ?, F1            show the remote's key map (any key closes it)\n"
               "  : then a key     type that key on the firmware's console\n"
               "  F2               the console pane shown or hidden\n"
               "  F5               power cycle (a fresh board; nothing written)\n"
               "  F12              a picture of the glass into the shots folder\n"
               "  other keys       nothing but a hint\n"
               "POWER (o) switches the jukebox off; the front end stays until o switches it on\n"
               "again or q quits.\n"
               "\nIn the window, also:\n"
               "  a click          press the drawn button (held down: hold it)\n"
               "  closing it       the same as q\n"
               "\nThe remote's buttons, in the terminal and the window:\n" +
               KeyLines() +
               "\nScript lines (--script FILE); only wait moves the script's time:\n"
               "  wait SECONDS         let that much virtual time pass: wait 2.5\n"
               "  press BUTTON         one press of a button of the remote: press PLAY\n"
               "  hold BUTTON SECONDS  a button held, its frame and repeats: hold VOL_UP 1.5\n"
               "  key NAME             a console key (a character, ESC, ENTER, SPACE): key ESC\n"
               "  shot NAME            NAME.png and NAME.txt of the LCD in --shots: shot player\n"
               "  ir FILE              LIRC mode2 text, from the script's folder: ir play.mode2\n"
               "  noise SECONDS        random light pulses for that long: noise 0.5\n"
               "  # ...                a comment: # the player\n" +
               ButtonNames() +
               "\nExamples:\n"
               "  qarvo-demo-disk ~/qarvo-demo\n"
               "      Lays the demo disk: its program folder in ~/qarvo-demo/A, its music in\n"
               "      ~/qarvo-demo/C.\n"
               "\n"
               "  qarvo --drive A=$HOME/qarvo-demo/A --drive C=$HOME/qarvo-demo/C\n"
               "      The jukebox on the demo disk, in the terminal (--ui window: in a window).\n"
               "\n"
               "  printf 'wait 2\\nshot browser\\npress PLAY\\nwait 5\\nshot player\\n' >tour.txt\n"
               "      A script: a picture of the list after 2 s, PLAY, the player's 5 s later.\n"
               "\n"
               "  qarvo --headless --drive A=$HOME/qarvo-demo/A --drive C=$HOME/qarvo-demo/C "
               "--script tour.txt --shots shots --wav tour.wav --until 10\n"
               "      Ten seconds of it as fast as the host allows: shots/browser.png and\n"
               "      shots/player.png, and the sound in tour.wav.\n"
               "\nExit status:\n"
               "  The firmware's (0 after a normal run), 2 for a refused command line or a\n"
               "  program folder another qarvo runs on, 124 at the time limit, 134 when the\n"
               "  firmware aborted, 70 for a board fault, 74 when an output could not be written\n"
               "  (standard output closed under it included), 130 after Ctrl-C. SIGTERM and\n"
               "  SIGHUP switch off as q does; a second one stops at once.");
    // A refused command line in the program's words, as every other message.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("qarvo: ") + e.what() + " (qarvo --help lists the options)\n";
    });
}

// The remote in hand: a built-in one by name, or the first remote of a lircd.conf file with its
// functions bound (what the user should know of it said on the error stream). False with the
// message written.
bool TakeRemote(const std::string& name, const std::vector<std::string>& binds,
                board::BoardConfig* config, std::vector<std::string>* said) {
    if (board::FindBuiltInRemote(name) != nullptr) {
        if (!binds.empty()) {
            std::fprintf(stderr,
                         "qarvo: --bind binds the buttons of a remote file "
                         "(--remote FILE), not of the built-in %s\n",
                         name.c_str());
            return false;
        }
        config->remote = board::BuiltInDefinition(name);
        return true;
    }
    std::error_code ec;
    if (!std::filesystem::exists(name, ec)) {
        std::string names;
        for (const board::BuiltInRemote& r : board::BuiltInRemotes()) {
            names += (names.empty() ? "" : ", ") + std::string(r.name);
        }
        std::fprintf(stderr, "qarvo: --remote: '%s' is no built-in remote (%s) and no file\n",
                     name.c_str(), names.c_str());
        return false;
    }
    board::LircRemoteSpec lirc;
    std::vector<std::string> notes;
    std::string error;
    if (!board::LoadLircRemote(name, binds, &lirc, &notes, &error)) {
        // A choice of --bind that cannot be made says so itself.
        std::fprintf(stderr, "qarvo: %s%s\n",
                     error.rfind("--bind", 0) == 0 ? "" : "--remote: ", error.c_str());
        return false;
    }
    for (const std::string& note : LircRemoteNotes(lirc)) {
        notes.push_back(note);
    }
    *said = std::move(notes);
    config->remote = board::LircRemoteDefinition(lirc);
    return true;
}

} // namespace

int ParseCommandLine(int argc, char** argv, ProgramOptions* out) {
    RunOptions& run = out->run;
    board::BoardConfig& config = run.board;
    CLI::App app{"qarvo: the Qarvo MP3 jukebox firmware, running on its virtual board"};
    app.set_help_flag("-h,--help", "show this help and exit");
    app.set_version_flag("--version", "qarvo " QARVO_VERSION, "say the version and exit");

    std::vector<std::string> drives;
    std::string scriptPath;
    std::vector<uint16_t> features;

    // One value per --drive, so that a `--` after it ends qarvo's options instead of its list.
    app.add_option("--drive", drives, "a drive's host folder (repeatable; A: required)")
        ->option_text("LETTER=DIR")
        ->allow_extra_args(false);
    std::string ui, pace;
    app.add_option("--ui", ui, "the front end (default: the terminal, if any)")
        ->option_text("terminal|window|web|none")
        ->check(CLI::IsMember({"terminal", "window", "web", "none"}));
    std::string listen;
    app.add_option("--listen", listen,
                   "where --ui web serves its page (default 127.0.0.1 on a free port)")
        ->option_text("ADDR:PORT");
    app.add_option("--pace", pace, "realtime (the default; live sound) or fast")
        ->option_text("realtime|fast")
        ->check(CLI::IsMember({"realtime", "fast"}));
    app.add_flag("--headless", out->frontEnd.headless, "short for --ui none --pace fast");
    app.add_option("--until", run.untilSeconds, "stop after this much virtual time (status 124)")
        ->type_name("SECONDS")
        ->check(CLI::Validator(CheckSeconds, ""));
    app.add_option("--script", scriptPath, "a script of timed presses, keys and shots")
        ->option_text("FILE");
    app.add_option("--console", run.consoleFile, "write the console text to this file")
        ->option_text("FILE");
    app.add_option("--vcd", run.vcdFile, "write the PIO pins' activity to this file (VCD)")
        ->option_text("FILE");
    app.add_option("--wav", run.wavFile, "write the decoder's sound to this WAV file")
        ->option_text("FILE");
    app.add_flag("--no-sound", out->frontEnd.noSound, "no live sound at real-time pace");
    app.add_option("--sound-threads", out->frontEnd.soundThreads,
                   "decoding threads (1; at fast pace the cores but 1)")
        ->option_text("N")
        ->check(CLI::Range(0, 64));
    std::vector<std::string> faults;
    app.add_option("--fault", faults, "a fault: decoder-stall, decoder-reset, read-error")
        ->option_text("NAME[@SECONDS]")
        ->allow_extra_args(false);
    app.add_option("--shots", run.shotsDir, "folder for the script's pictures (NAME.png, .txt)")
        ->option_text("DIR");
    app.add_option("--bios", config.biosVersion, "BIOS version the board reports (0x0105)")
        ->option_text("WORD");
    app.add_option("--loader", config.loaderVersion, "loader version the board reports (0x0208)")
        ->option_text("WORD");
    app.add_option("--chip-id", config.chipId, "chip identity the board reports (0x013C: SC12)")
        ->option_text("WORD");
    app.add_option("--features", features, "BIOS features the board reports (0x1,0x0,0x27)")
        ->type_name("AX,BX,DX")
        ->option_text("AX,BX,DX")
        ->delimiter(',')
        ->expected(3);
    // Any limit given counts, 0 included (a firmware without far memory).
    app.add_option("--ram", config.ramBytes,
                   "the firmware's far heap (default and most " + std::to_string(kMaxRam) + ")")
        ->type_name("BYTES")
        ->check(CLI::Validator(CheckRam, ""));
    std::string remote = config.remote.name;
    std::string remoteChoice;
    for (const board::BuiltInRemote& r : board::BuiltInRemotes()) {
        remoteChoice += (remoteChoice.empty() ? "" : "|") + std::string(r.name);
    }
    app.add_option("--remote", remote, "built in or a lircd.conf file (default " + remote + ")")
        ->option_text(remoteChoice + "|FILE");
    std::vector<std::string> binds;
    app.add_option("--bind", binds, "a lircd.conf button for a function (repeatable)")
        ->option_text("FUNCTION=BUTTON")
        ->allow_extra_args(false);
    app.add_option("--ir", out->irDevice, "a LIRC receiver: /dev/lirc0, or mode2 text or -")
        ->option_text("DEVICE");
    app.add_option("args", run.args, "arguments for the firmware, as they are")
        ->option_text("ARGS...");
    Explain(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? 0 : kExitUsage;
    }

    if (out->frontEnd.headless && (!ui.empty() || !pace.empty())) {
        std::fprintf(stderr, "qarvo: --headless is --ui none --pace fast: it takes no --%s\n",
                     ui.empty() ? "pace" : "ui");
        return kExitUsage;
    }
    if (!listen.empty()) {
        std::string error;
        if (ui != "web") {
            std::fprintf(stderr, "qarvo: --listen is where --ui web serves its page\n");
            return kExitUsage;
        }
        if (!ParseListen(listen, &out->listen, &error)) {
            std::fprintf(stderr, "qarvo: --listen %s\n", error.c_str());
            return kExitUsage;
        }
    }
    if (!TakeRemote(remote, binds, &config, &out->remoteNotes)) {
        return kExitUsage;
    }
    if (!ui.empty()) {
        out->frontEnd.ui = UiByName(ui);
    }
    if (!pace.empty()) {
        out->frontEnd.pace = PaceByName(pace);
    }
    // A receiver's timings come as they happen: the run keeps to the wall clock.
    if (!out->irDevice.empty()) {
        if (out->frontEnd.headless || out->frontEnd.pace == Pace::kFast) {
            std::fprintf(stderr, "qarvo: --ir needs real-time pace (not --pace fast or "
                                 "--headless): its timings come as they happen\n");
            return kExitUsage;
        }
        out->frontEnd.pace = Pace::kRealTime;
    }
    for (const std::string& f : faults) {
        std::string error;
        const std::optional<board::InjectedFault> fault = board::ParseFault(f, &error);
        if (!fault) {
            std::fprintf(stderr, "qarvo: --fault: %s\n", error.c_str());
            return kExitUsage;
        }
        config.faults.push_back(*fault);
    }
    if (!TakeDrives(drives, &config)) {
        return kExitUsage;
    }
    if (!features.empty()) {
        config.featuresAx = features[0];
        config.featuresBx = features[1];
        config.featuresDx = features[2];
    }
    if (!scriptPath.empty()) {
        if (std::FILE* f = std::fopen(scriptPath.c_str(), "rb"); f == nullptr) {
            std::fprintf(stderr, "qarvo: --script: cannot read %s: %s\n", scriptPath.c_str(),
                         std::strerror(errno));
            return kExitUsage;
        } else {
            std::fclose(f);
        }
        std::string error;
        if (!LoadScript(scriptPath, &run.script, &error)) {
            std::fprintf(stderr, "qarvo: %s: %s\n", scriptPath.c_str(), error.c_str());
            return kExitUsage;
        }
    }
    if (!run.shotsDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(run.shotsDir, ec);
        if (!std::filesystem::is_directory(run.shotsDir, ec)) {
            std::fprintf(stderr, "qarvo: --shots: cannot make the shots folder %s\n",
                         run.shotsDir.c_str());
            return kExitUsage;
        }
    }
    const bool shots = std::any_of(run.script.steps.begin(), run.script.steps.end(),
                                   [](const ScriptStep& s) { return s.kind == ScriptStep::kShot; });
    if (shots && !FolderWritable(run.shotsDir.empty() ? "." : run.shotsDir)) {
        std::fprintf(stderr, "qarvo: --shots: cannot write pictures into %s\n",
                     run.shotsDir.empty() ? "the current folder" : run.shotsDir.c_str());
        return kExitUsage;
    }
    out->frontEnd.hasEnd = run.untilSeconds >= 0 || !scriptPath.empty();
    run.recordServices = false;
    return -1;
}

} // namespace sim
