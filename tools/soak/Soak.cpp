/*
 * Lays a test disk, plays a random day of button presses against the simulated board, and gathers
 * figures that show how the run went. Run ties it together: LayDisk writes the files, MakeScript
 * produces the presses as text, sim::ParseScript turns that into a script, and a sim::Runner plays
 * it. While it plays, events set at boot take heap and memory readings; once it has ended, the
 * board, the console text and the settings file fill the rest of the Report. The disk and the
 * presses both derive from options.seed. The button table is shared by SettingsText, which writes
 * it, and SettingsReadable, which looks for the same names afterwards.
 */
#include "Soak.h"

#include "board/Board.h"
#include "board/devices/Vs1001.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace soak {

namespace {

// The codes qarvo's default remote (NEC) is learnt as, as on the demo disk.
constexpr const char* kRcKeys[] = {"FAST_REWIND=0x10ff0007", "FAST_FORWARD=0x10ff0015",
                                   "NEXT=0x10ff0040",        "PREV=0x10ff0044",
                                   "PLAY=0x10ff0043",        "STOP=0x10ff0047",
                                   "VOL_UP=0x10ff0009",      "VOL_DOWN=0x10ff0019",
                                   "REPEAT=0x10ff000d",      "PAUSE=0x10ff0046",
                                   "0=0x10ff0016",           "1=0x10ff000c",
                                   "2=0x10ff0018",           "3=0x10ff005e",
                                   "4=0x10ff0008",           "5=0x10ff001c",
                                   "6=0x10ff005a",           "7=0x10ff0042",
                                   "8=0x10ff0052",           "9=0x10ff004a",
                                   "DIMMER=0x10ff0045",      "PITCH_UP=0x10ff000e",
                                   "PITCH_DOWN=0x10ff000f",  "BAL_LEFT=0x10ff0010",
                                   "BAL_RIGHT=0x10ff0011",   "MUTE=0x10ff0012",
                                   "POWER=0x10ff0014",       "BASS_BOOST=0x10ff0013"};

// The folders of the music root and their share of the tracks (one nested).
struct Folder {
    const char* path; // below C:\MUSIC, host form
    // The shares add up to 20; LayDisk divides by that number, so a changed share needs another to
    // balance it.
    int share;        // of 20
};
constexpr Folder kFolders[] = {{"ROCK", 5}, {"JAZZ", 3}, {"JAZZ/LIVE", 3}, {"POP", 6}, {"MISC", 3}};

// The result is the stream's state after the write, so a path that cannot be opened gives false. A
// missing parent folder is not created.
bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out);
}

// A file that cannot be opened gives an empty string, the same as an empty file; SettingsReadable
// rejects both.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The second field of statm counts resident pages, so it is scaled by the page size: with
// 4096-byte pages, 1000 pages are 4000 KiB. If the file cannot be read, the result is 0.
long RssKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Sections and KEY=value lines, CR LF line ends, the settings and all 28 learnt buttons.
bool SettingsReadable(const std::string& text) {
    if (text.empty() || text.back() != '\n') {
        return false;
    }
    // Keys are kept as SECTION.KEY, so a name under the wrong section does not count. Repeated
    // keys collapse into one, and values are not looked at.
    std::set<std::string> keys;
    std::string section;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        // The test for end == at comes before text[end - 1], which for a bare LF would look at the
        // line before, or ahead of the text's start.
        if (end == std::string::npos || end == at || text[end - 1] != '\r') {
            return false;
        }
        // The length leaves out the CR: for "A=1\r\n" at offset 0, end is 4 and the line is the 3
        // characters "A=1". A blank line comes out empty and fails below, being neither a section
        // nor a key.
        std::string line = text.substr(at, end - 1 - at);
        at = end + 1;
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
        } else if (size_t eq = line.find('='); eq != std::string::npos && eq > 0) {
            keys.insert(section + "." + line.substr(0, eq));
        } else {
            return false;
        }
    }
    for (const char* key : {"SETTINGS.ROOT", "SETTINGS.VOLUME", "SETTINGS.BALANCE",
                            "SETTINGS.BASS_BOOST", "SETTINGS.BRIGHTNESS"}) {
        if (keys.count(key) == 0) {
            return false;
        }
    }
    for (const char* line : kRcKeys) {
        // Just the name before '=' is compared: "NEXT=0x10ff0040" asks for RC_KEYS.NEXT, whatever
        // code the file now holds for it.
        std::string name(line);
        if (keys.count("RC_KEYS." + name.substr(0, name.find('='))) == 0) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string SettingsText(const std::string& root, const std::string& autoplay) {
    std::string ini = "[SETTINGS]\r\nROOT=" + root + "\r\n";
    // AUTOPLAY has to stand before the [RC_KEYS] line to belong to SETTINGS.
    if (!autoplay.empty()) {
        ini += "AUTOPLAY=" + autoplay + "\r\n";
    }
    ini += "VOLUME=75\r\nBALANCE=0\r\nBASS_BOOST=0\r\nBRIGHTNESS=100\r\n[RC_KEYS]\r\n";
    for (const char* line : kRcKeys) {
        ini += std::string(line) + "\r\n";
    }
    return ini;
}

// Writes the whole tree on the host. Failures of the folder calls are not tested one by one; they
// surface when a file cannot be written into the folder, which clears ok.
bool LayDisk(const Options& options, std::string* error) {
    const fs::path a = fs::path(options.folder) / "A", music = fs::path(options.folder) / "C/MUSIC";
    std::error_code ec;
    // Everything in the work folder is deleted first, and the clips and the font are read
    // afterwards, so neither may lie inside it.
    fs::remove_all(options.folder, ec);
    fs::create_directories(a, ec);
    fs::create_directories(music, ec);
    std::vector<std::string> clips;
    // Stepped with an error code: a folder that cannot be read ends the loop, it throws nothing.
    for (fs::directory_iterator it(options.clips, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".mp3") {
            clips.push_back(ReadFile(it->path()));
        }
    }
    if (clips.empty()) {
        *error = "no .mp3 clips in " + options.clips;
        return false;
    }
    const std::string ini = SettingsText("C:\\MUSIC");
    bool ok = WriteFile(a / "CHIP.INI", "[SERIAL]\r\nCOM_DMA=DISABLE\r\nEXT_DMA=DISABLE\r\n"
                                        "[STDIO]\r\nSTDIN=TELNET\r\nSTDOUT=TELNET\r\n") &&
              WriteFile(a / "QARVO.INI", ini);
    if (!options.font.empty()) {
        fs::copy_file(options.font, a / "fntd170.fnt", ec);
        // copy_file clears ec on success, so an error left by an earlier call does not count here.
        ok = ok && !ec;
    }
    // Tracks: clips repeated a random number of times (frames after frames make one stream).
    std::mt19937_64 rng(options.seed);
    std::vector<std::string> dosNames; // "C:\MUSIC\ROCK\T001.MP3"
    int made = 0;
    for (size_t f = 0; f < std::size(kFolders); ++f) {
        const Folder& folder = kFolders[f];
        fs::create_directories(music / folder.path, ec);
        const bool last = f + 1 == std::size(kFolders);
        // Integer division rounds down, so the last folder takes what remains and its own share is
        // not used. 200 tracks give 50, 30, 30, 60 and 30; 5 tracks give 1, 0, 0, 1 and 3.
        const int count = last ? options.tracks - made : options.tracks * folder.share / 20;
        // made runs on across the folders, which keeps track names unique over the disk: with 200
        // tracks ROCK ends at T050 and JAZZ starts at T051.
        for (int i = 0; i < count; ++i, ++made) {
            const std::string& clip = clips[rng() % clips.size()];
            // The max keeps the modulus from being zero; a limit of 20 gives 1 to 20 repeats.
            const int repeats = 1 + static_cast<int>(rng() % std::max(1, options.maxRepeats));
            std::string bytes;
            for (int r = 0; r < repeats; ++r) {
                bytes += clip;
            }
            char name[24]; // room for any int
            std::snprintf(name, sizeof name, "T%03d.MP3", made + 1);
            // After the first failure && skips further writes, but the loop still counts made.
            ok = ok && WriteFile(music / folder.path / name, bytes);
            std::string dos = "C:\\MUSIC\\" + std::string(folder.path) + "\\" + name;
            // The nested folder is kept with a host slash, so JAZZ/LIVE must become JAZZ\LIVE in
            // the DOS name.
            std::replace(dos.begin(), dos.end(), '/', '\\');
            dosNames.push_back(dos);
        }
    }
    // Playlists: one in the root with a display name, a stream line and a missing file; one in
    // a folder with paths relative to it.
    std::string party = "#QARVO dispname=Party Mix\r\n";
    // Tracks are drawn with replacement, so one may stand in the list more than once.
    for (int i = 0; i < 30 && !dosNames.empty(); ++i) {
        party += dosNames[rng() % dosNames.size()] + "\r\n";
    }
    party += "http://radio.example/stream\r\nC:\\MUSIC\\GONE.MP3\r\n";
    std::string best;
    for (fs::directory_iterator it(music / "POP", ec), end; !ec && it != end; it.increment(ec)) {
        // The size is tested before adding, so the list may pass 400 bytes by one name. At 9 bytes
        // a line ("T111.MP3" and LF), 44 names make 396, so a 45th still goes in and the list
        // stops at 405.
        if (best.size() < 400) {
            best += it->path().filename().string() + "\n";
        }
    }
    ok = ok && WriteFile(music / "PARTY.M3U", party) && WriteFile(music / "POP/BEST.M3U", best);
    // For a track count of zero or more the folder counts add up exactly; a negative one lays no
    // tracks and is caught here.
    if (!ok || made != options.tracks) {
        *error = "could not lay the disk in " + options.folder;
        return false;
    }
    return true;
}

// Builds the text while t follows the virtual clock, and tallies each press in *presses, which is
// added to and not cleared.
std::string MakeScript(const Options& options, std::map<std::string, int>* presses) {
    // The seed is changed so that the presses do not draw the same number sequence as LayDisk's
    // tracks.
    std::mt19937_64 rng(options.seed * 7919 + 1);
    // The distribution takes a rate, the inverse of the mean, so meanGap must be above zero.
    std::exponential_distribution<double> gap(1.0 / options.meanGap);
    std::uniform_real_distribution<double> unit(0, 1);
    std::ostringstream script;
    auto press = [&](const std::string& button) {
        script << "press " << button << "\n";
        ++(*presses)[button];
    };
    auto wait = [&](double seconds) { script << "wait " << seconds << "\n"; };
    // What a person does, by weight: mostly playing and skipping, now and then everything else.
    struct Choice {
        const char* what;
        int weight;
    };
    static constexpr Choice kChoices[] = {
        {"PLAY", 14},        {"NEXT", 12},       {"PREV", 5},   {"STOP", 6},       {"PAUSE", 5},
        {"FAST_FORWARD", 4}, {"FAST_REWIND", 3}, {"REPEAT", 4}, {"VOL_UP", 2},     {"VOL_DOWN", 2},
        {"BAL_LEFT", 1},     {"BAL_RIGHT", 1},   {"MUTE", 1},   {"BASS_BOOST", 1}, {"DIMMER", 1},
        {"PITCH_UP", 1},     {"number", 4},      {"hold", 1},   {"noise", 1}};
    // The weights add up to 69, so PLAY comes in 14 of 69 picks. Summing them here lets an entry
    // be changed without touching the draw.
    int total = 0;
    for (const Choice& c : kChoices) {
        total += c.weight;
    }
    // Start-up and the first listing of the root: the far heap's level is taken at 8 s.
    double t = 10;
    wait(t);
    press("PLAY");
    const double end = options.hours * 3600;
    while (true) {
        // The exponential draw can come close to zero; the floor keeps presses at least 0.3 s
        // apart.
        double dt = std::max(0.3, gap(rng));
        if (t + dt > end) {
            break;
        }
        t += dt;
        wait(dt);
        int pick = static_cast<int>(rng() % static_cast<uint64_t>(total));
        const Choice* c = kChoices;
        // Walks the table, taking off weights until pick falls inside an entry: 30 less 14 is 16,
        // less 12 is 4, which is below PREV's 5. Since pick starts below total, the walk stops
        // within the table.
        while (pick >= c->weight) {
            pick -= c->weight;
            ++c;
        }
        const std::string what = c->what;
        if (what == "number") {
            // One to three digits, typed as a person types them.
            const int digits = 1 + static_cast<int>(rng() % 3);
            for (int d = 0; d < digits; ++d) {
                if (d > 0) {
                    wait(0.4);
                    // The gaps between digits count towards t as well. Three digits add 0.8 s and
                    // may carry t past end, which is why the closing wait is held at zero or
                    // above.
                    t += 0.4;
                }
                press(std::string(1, static_cast<char>('0' + rng() % 10)));
            }
        } else if (what == "hold") {
            const char* held = unit(rng) < 0.5 ? "VOL_DOWN" : "NEXT";
            script << "hold " << held << " " << 1 + static_cast<int>(rng() % 3) << "\n";
            // Tallied as "hold", not under the button that is held.
            ++(*presses)["hold"];
        } else if (what == "noise") {
            script << "noise 1\n";
            ++(*presses)["noise"];
        } else {
            press(what);
        }
    }
    // The end: STOP until the browser is back at the root (a playlist or a folder each take
    // one, and the first may end playing), then a look at the heap, then POWER.
    wait(std::max(0.0, end - t) + 5);
    for (int i = 0; i < 5; ++i) {
        press("STOP");
        wait(3);
    }
    press("FAST_REWIND");
    wait(5);
    press("POWER");
    // Run takes its last heap reading 11 s before the script's end, which is 1 s before POWER
    // because of this 10 s wait. Change the two together.
    wait(10);
    return script.str();
}

// False means that the disk could not be laid or the script not parsed. A run that ends badly
// still returns true, and the caller judges it by the report.
bool Run(const Options& options, Report* report, std::string* error) {
    if (!LayDisk(options, error)) {
        return false;
    }
    // The clock starts after the disk is laid, so host time leaves that work out.
    const auto hostStart = std::chrono::steady_clock::now();
    auto hostNow = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - hostStart).count();
    };
    sim::RunOptions run;
    run.board.drives['A'] = (fs::path(options.folder) / "A").string();
    run.board.drives['C'] = (fs::path(options.folder) / "C").string();
    run.board.irSeed = options.seed;
    run.recordServices = false;
    const std::string text = MakeScript(options, &report->presses);
    if (!sim::ParseScript(text, &run.script, error)) {
        return false;
    }
    const board::Time endOfDay = board::Seconds(options.hours * 3600);
    // The script ends about 35 s after the last hour of play, so the added hour is ample room for
    // a normal end.
    run.untilSeconds = options.hours * 3600 + 3600; // a hang shows as the time limit
    sim::Runner runner(run);
    // The events have to be set before Run starts the board. They hold references to report,
    // options and the clock, all of which outlive the run.
    runner.OnBoot([&](board::Board& b) {
        b.Events().At(board::Seconds(8), [&] { report->farHeapAtStart = b.Ram().HeapInUse(); });
        // The browser is back at the root after the STOPs: the script's last second before POWER.
        b.Events().At(run.script.end - board::Seconds(11),
                      [&] { report->farHeapBeforeEnd = b.Ram().HeapInUse(); });
        // Readings fall on full hours up to and including the end: 2.5 hours give two, half an
        // hour gives none.
        for (board::Time h = board::Seconds(3600); h <= endOfDay; h += board::Seconds(3600)) {
            // h is copied because the loop changes it; the rest is taken by reference.
            b.Events().At(h, [&, h] {
                Sample s;
                s.virtualHours = static_cast<double>(h) / static_cast<double>(board::Seconds(3600));
                s.hostSeconds = hostNow();
                s.rssKiB = RssKiB();
                s.farHeapInUse = b.Ram().HeapInUse();
                report->hourly.push_back(s);
                if (options.progress) {
                    char line[160];
                    std::snprintf(line, sizeof line,
                                  "hour %.0f: host %.1f s, RSS %ld KiB, far heap %u bytes",
                                  s.virtualHours, s.hostSeconds, s.rssKiB, s.farHeapInUse);
                    options.progress(line);
                }
            });
        }
    });
    report->result = runner.Run();
    report->hostSeconds = hostNow();
    report->virtualSeconds =
        static_cast<double>(report->result.endTime) / static_cast<double>(board::kSecond);
    report->faults = runner.Board().Faults();
    report->farHeapAfterEnd = runner.Board().Ram().HeapInUse();
    // Without a decoder under that name the two figures stay 0.
    if (const auto* decoder = runner.Board().Find<board::Vs1001>(board::kVs1001Name)) {
        report->framesDecoded = decoder->FramesDecoded();
        report->bytesToDecoder = decoder->BytesReceived();
    }
    const std::string console = runner.ConsoleText();
    report->consoleBytes = console.size();
    for (const char* what : {"Reset VS1001: ", "HIGH Datarate", "low Datarate", "low buffer",
                             "not supported", "Zu wenig Speicher", "konnte nicht", "Write "}) {
        int n = 0;
        // Counts occurrences, not lines, so a phrase found twice in one line counts twice.
        for (size_t at = console.find(what); at != std::string::npos;
             at = console.find(what, at + 1)) {
            ++n;
        }
        // Stored even when 0, so the report lists each phrase looked for.
        report->consoleCounts[what] = n;
    }
    // Needed beside the readable check: LayDisk's own QARVO.INI already passes SettingsReadable,
    // so a readable file alone does not show that the firmware saved it.
    report->settingsWritten = console.find("Write A:\\QARVO.INI\n") != std::string::npos;
    report->settings = ReadFile(fs::path(options.folder) / "A/QARVO.INI");
    report->settingsReadable = SettingsReadable(report->settings);
    return true;
}

std::string Describe(const Report& r) {
    std::ostringstream out;
    // The speed is virtual over host seconds, so 86400 s played in 432 s print as 200; a host time
    // of zero prints 0 instead of dividing.
    out << "virtual time: " << r.virtualSeconds << " s, host time: " << r.hostSeconds << " s ("
        << (r.hostSeconds > 0 ? r.virtualSeconds / r.hostSeconds : 0) << " x real time)\n";
    out << "exit status: " << r.result.exitStatus << ", board faults: " << r.faults.size() << "\n";
    for (const std::string& f : r.faults) {
        out << "  fault: " << f << "\n";
    }
    out << "far heap: " << r.farHeapAtStart << " bytes after start-up, " << r.farHeapBeforeEnd
        << " before POWER, " << r.farHeapAfterEnd << " after the end\n";
    out << "decoder: " << r.framesDecoded << " frames, " << r.bytesToDecoder << " bytes\n";
    out << "settings written: " << (r.settingsWritten ? "yes" : "no")
        << ", readable: " << (r.settingsReadable ? "yes" : "no") << "\n";
    out << "presses:";
    // The map yields names in sorted order, and a button that was not pressed does not appear.
    for (const auto& [what, n] : r.presses) {
        out << " " << what << "=" << n;
    }
    out << "\nconsole: " << r.consoleBytes << " bytes;";
    for (const auto& [what, n] : r.consoleCounts) {
        out << " \"" << what << "\"=" << n;
    }
    out << "\n";
    for (const Sample& s : r.hourly) {
        out << "hour " << s.virtualHours << ": host " << s.hostSeconds << " s, RSS " << s.rssKiB
            << " KiB, far heap " << s.farHeapInUse << "\n";
    }
    return out.str();
}

} // namespace soak
