// The qarvo program's command line, run as a process.
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char kBanner[] = "\nQarvo (Version 1.09)\n"
                       "MP3 jukebox for the IPC@Chip SC12\n"
                       "VS1001 decoder, SED1520 LCD, infrared remote control\n"
                       "\n\n";

} // namespace

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        LayProgramFolder(work_ / "A");
        work_.Write("A/QARVO.INI", kLearntRemote); // no learning dialog waits for a button
    }

    struct Ran {
        int status = -1;
        std::string out, err;
    };
    // Runs qarvo with the arguments (a shell word list) in the locale, UTF-8 unless told, and
    // the environment's further settings (NAME=VALUE words).
    Ran Qarvo(const std::string& args, const std::string& locale = "C.UTF-8",
              const std::string& env = "") {
        std::string command = env + " LC_ALL=" + locale + " '" QARVO_BINARY_DIR "/qarvo' " + args +
                              " >'" + (work_ / "out").string() + "' 2>'" +
                              (work_ / "err").string() + "'";
        int w = std::system(command.c_str());
        Ran r;
        r.status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        r.out = work_.Read("out");
        r.err = work_.Read("err");
        return r;
    }
    std::string DriveA() const { return "--drive 'A=" + (work_ / "A").string() + "'"; }
    // The help's section that begins with the heading, up to the next heading at the margin.
    static std::string Section(const std::string& help, const std::string& heading) {
        size_t at = help.find("\n" + heading);
        if (at == std::string::npos) {
            return "";
        }
        at = help.find('\n', at + 1) + 1;
        size_t end = at;
        while (end < help.size() && (help[end] == ' ' || help[end] == '\n')) {
            end = help.find('\n', end);
            end = end == std::string::npos ? help.size() : end + 1;
        }
        return help.substr(at, end - at);
    }

    TempFolder work_;
};

TEST_F(CliTest, HelpListsTheOptions) {
    Ran r = Qarvo("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--drive", "--headless", "--until", "--script", "--console", "--bios", "--loader",
          "--chip-id", "--features", "--ram", "--remote", "--wav", "--no-sound", "--fault"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    // Each value named once, as a user types it: none of the parser's own labels.
    for (const char* leftover : {"SECONDS:", "TEXT", ":FILE", "BYTES:", " x 3", "FLOAT", "UINT"}) {
        EXPECT_EQ(r.out.find(leftover), std::string::npos) << leftover << "\n" << r.out;
    }
    // The keys of the terminal and the window, the script's lines and examples close it.
    for (const char* text :
         {"Usage: qarvo --drive A=DIR", "  p, Enter         PLAY\n", "  +, Up            VOL_UP\n",
          "  o                POWER\n", "  q                quit", "  0 ... 9 ",
          "  F5               power cycle", "  F12 ", "\nScript lines (--script FILE)",
          "Examples:\n  qarvo-demo-disk ~/qarvo-demo\n", "Exit status:\n"}) {
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
    }
    // No parser's section, and nothing a user who installed it has not got.
    for (const char* leftover : {"Positionals", "build/", "tools/"}) {
        EXPECT_EQ(r.out.find(leftover), std::string::npos) << leftover << "\n" << r.out;
    }
    // One option a line: an option's name never runs into its text (a long one has it below).
    const std::string options = Section(r.out, "Options:");
    ASSERT_NE(options.find("  -- ARGS..."), std::string::npos) << options;
    std::istringstream lines(options);
    for (std::string line; std::getline(lines, line);) {
        const size_t gap = line.find("  ", 2);
        if (line.rfind("  -", 0) == 0 && gap != std::string::npos) {
            EXPECT_EQ(line.find_first_not_of(' ', gap), 30u) << line; // the text's column
        } else if (line.rfind("  -", 0) == 0) {
            EXPECT_GT(line.size(), 28u) << "a short option without its text: " << line;
        }
    }
}

// Every script line the help shows, with its example, is taken by the script reader and runs.
TEST_F(CliTest, TheHelpsScriptExamplesRun) {
    const std::string script = Section(Qarvo("--help").out, "Script lines");
    std::istringstream lines(script);
    std::string examples;
    int verbs = 0;
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.rfind(": ");
        if (line.rfind("  ", 0) == 0 && line.rfind("  BUTTON", 0) != 0 && at != std::string::npos) {
            examples += line.substr(at + 2) + "\n";
            ++verbs;
        }
    }
    EXPECT_EQ(verbs, 8) << script; // wait, press, hold, key, shot, ir, noise and a comment
    std::filesystem::copy_file(QARVO_SOURCE_DIR "/tests/fixtures/ir/leadtek_rm0010_power.mode2",
                               work_ / "play.mode2");
    work_.Write("help.script", examples);
    const Ran r = Qarvo("--headless " + DriveA() + " --shots '" + work_.Path() +
                        "' --until 10 --script '" + (work_ / "help.script").string() + "'");
    // The player's picture is taken, and then Escape switches off from the player.
    EXPECT_EQ(r.status, 0) << examples << r.err;
    EXPECT_TRUE(work_.Exists("player.png")) << examples << r.err;
    EXPECT_NE(r.out.find("Closing application"), std::string::npos) << r.out;
}

// make install's rules, run into a folder of our own: the program says its version, the
// installed demo-disk tool lays a disk with the installed font, which the installed program
// loads, and the manual page beside it says what --help says.
TEST_F(CliTest, InstalledProgramFindsItsFontAndManual) {
    const std::string prefix = (work_ / "prefix").string();
    ASSERT_EQ(
        std::system(("cmake --install '" QARVO_BINARY_DIR "' --prefix '" + prefix + "' >/dev/null")
                        .c_str()),
        0);
    for (const char* file : {"bin/qarvo", "bin/qarvo-demo-disk", "share/qarvo/fntd170.fnt",
                             "share/man/man1/qarvo.1"}) {
        EXPECT_TRUE(std::filesystem::exists(work_ / "prefix" / file)) << file;
    }
    const std::string path = "PATH='" + prefix + "/bin':\"$PATH\" ";
    ASSERT_EQ(
        std::system((path + "qarvo --version >'" + (work_ / "version").string() + "'").c_str()), 0);
    EXPECT_EQ(work_.Read("version"), "qarvo 1.09\n");
    ASSERT_EQ(std::system(
                  ("cd '" + work_.Path() + "' && " + path + "qarvo-demo-disk >/dev/null").c_str()),
              0);
    const std::string disk = (work_ / "qarvo-demo").string();
    ASSERT_EQ(std::system((path + "qarvo --headless --drive A='" + disk + "/A' --drive C='" + disk +
                           "/C' -- /wr >'" + (work_ / "run").string() + "'")
                              .c_str()),
              0);
    EXPECT_NE(work_.Read("run").find("loading A:\\fntd170.fnt... 224 chars"), std::string::npos)
        << work_.Read("run");
    const std::string manual = work_.Read("prefix/share/man/man1/qarvo.1");
    EXPECT_NE(manual.find("qarvo \\- the Qarvo MP3 jukebox"), std::string::npos) << manual;
    EXPECT_NE(manual.find("BASS_BOOST"), std::string::npos);
}

// The help's examples, run as they are written, one after the other in a home folder of their
// own, with the installed programs: the demo disk is laid where the first says, the jukebox
// starts on it (without a terminal it runs until a time limit added here), and the tour's script
// gives the two pictures and the sound.
TEST_F(CliTest, TheHelpsExamplesRunAsWritten) {
    const std::string prefix = (work_ / "prefix").string();
    ASSERT_EQ(
        std::system(("cmake --install '" QARVO_BINARY_DIR "' --prefix '" + prefix + "' >/dev/null")
                        .c_str()),
        0);
    std::filesystem::create_directories(work_ / "home");
    const std::string home = (work_ / "home").string();
    std::istringstream lines(Section(Qarvo("--help").out, "Examples:"));
    int run = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0 || line.rfind("      ", 0) == 0) {
            continue; // an explanation, or a blank line
        }
        std::string command = line.substr(2);
        if (command.rfind("qarvo ", 0) == 0 && command.find("--until") == std::string::npos) {
            command += " --until 1";
        }
        const std::string log = (work_ / ("example" + std::to_string(run))).string();
        const int w =
            std::system(("cd '" + home + "' && export HOME='" + home + "' PATH='" + prefix +
                         "/bin':\"$PATH\" && (" + command + ") >'" + log + "' 2>&1 </dev/null")
                            .c_str());
        const int status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
        EXPECT_TRUE(status == 0 || status == 124) << command << "\n" << work_.Read(log);
        ++run;
    }
    EXPECT_EQ(run, 4);
    EXPECT_NE(work_.Read("example0").find("the demo disk is in " + home + "/qarvo-demo"),
              std::string::npos)
        << work_.Read("example0");
    EXPECT_NE(work_.Read("example1").find("loading A:\\fntd170.fnt"), std::string::npos)
        << work_.Read("example1");
    for (const char* made : {"home/shots/browser.png", "home/shots/player.png", "home/tour.wav"}) {
        EXPECT_TRUE(work_.Exists(made)) << made << "\n" << work_.Read("example3");
    }
    EXPECT_NE(work_.Read("home/shots/browser.txt"), work_.Read("home/shots/player.txt"));
}

TEST_F(CliTest, HelpSaysWhatTheScriptIs) {
    Ran r = Qarvo("--help");
    const size_t at = r.out.find("--script");
    ASSERT_NE(at, std::string::npos);
    const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
    EXPECT_EQ(line.find("headless"), std::string::npos) << line; // scripts run in the terminal too
}

TEST_F(CliTest, BadCommandLinesAreErrors) {
    work_.Write("bad.script", "wait 1\nfrobnicate now\n");
    work_.Write("binary.script", std::string("\x7F"
                                             "ELF\x02\x01\x01\0\xFF\xFE\n",
                                             11));
    work_.Write("plain", "");
    struct Case {
        std::string args;
        std::string complaint; // on the error stream
    };
    const Case cases[] = {
        {DriveA() + " --bogus", "--bogus"},
        {"--until 1", "drive A: is required"},
        {"--drive A=" + (work_ / "nowhere").string(), "is no folder"},
        {DriveA() + " --script '" + (work_ / "bad.script").string() + "'", "line 2"},
        {DriveA() + " --bios 1.05", "--bios"},
        {DriveA() + " --bios 0x10000", "--bios"},
        {DriveA() + " --features 1,2", "--features"},
        {DriveA() + " --features 1,2,3,4", "--features"},
        {DriveA() + " --drive a=" + (work_ / "A").string(), "drive A: is given twice"},
        {DriveA() + " --until nan", "--until"},
        {DriveA() + " --remote sony", "--remote: 'sony' is no built-in remote"},
        {DriveA() + " --remote nec --bind PLAY=KEY_PLAY",
         "--bind binds the buttons of a remote file"},
        {DriveA() + " --remote '" QARVO_SOURCE_DIR
                    "/tests/fixtures/lirc/jvc.conf' --bind PLAY=KEY_9",
         "qarvo: --bind: the remote JVC_VCR has no button KEY_9"},
        {DriveA() + " --remote '" + (work_ / "plain").string() + "'", "no remote block"},
        {DriveA() + " --until -1", "--until"},
        {DriveA() + " --ram 524289", "at most 524288 bytes"},
        {DriveA() + " --ram 99999999999999999999999", "at most 524288 bytes"},
        {DriveA() + " --script '" + (work_ / "binary.script").string() + "'",
         "line 1: '\\x7FELF\\x02\\x01\\x01\\x00\\xFF\\xFE'"},
        {DriveA() + " --console '" + (work_ / "missing" / "console.log").string() + "'",
         "cannot write"},
        {DriveA() + " --vcd '" + (work_ / "missing" / "pins.vcd").string() + "'", "cannot write"},
        {DriveA() + " --wav '" + (work_ / "missing" / "sound.wav").string() + "'",
         "sound.wav: No such file or directory\n"},
        {DriveA() + " --script '" + (work_ / "missing.script").string() + "'",
         "--script: cannot read"},
        {DriveA() + " --until", "--until: 1 required SECONDS missing"},
        {DriveA() + " --headless --ui terminal", "--headless"},
        {DriveA() + " --headless --pace realtime", "--headless"},
        {DriveA() + " --pace slow", "--pace"},
        {DriveA() + " --ui curses", "--ui"},
        {DriveA() + " --ui terminal", "no terminal"}, // standard input is none here
        // The word reaches the choice of pace: a receiver's timings need real time.
        {DriveA() + " --ir /dev/null --pace fast", "--ir needs real-time pace"},
        {DriveA() + " --fault decoder-melt", "unknown fault \"decoder-melt\""},
        {DriveA() + " --fault decoder-stall@soon", "seconds >= 0"},
        {DriveA() + " --shots '" + (work_ / "plain" / "shots").string() + "'",
         "cannot make the shots folder"},
        // A folder nobody can write into, root included.
        {DriveA() + " --script '" + (work_ / "shot.script").string() + "' --shots /proc",
         "cannot write pictures into /proc"},
    };
    work_.Write("shot.script", "shot title\n");
    for (const Case& c : cases) {
        Ran r = Qarvo(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << c.args << "\n" << r.err;
        // One style: the program's name first, the system's words for its errors.
        EXPECT_EQ(r.err.rfind("qarvo: ", 0), 0u) << r.err;
        EXPECT_EQ(r.err.find("System error"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("Run with --help"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Qarvo (Version"), std::string::npos) << c.args;
        EXPECT_LT(r.err.size(), 200u) << r.err; // a message, not a 309-digit number
    }
}

TEST_F(CliTest, ConsoleFileHoldsTheBytesStandardOutputTheLocalesCharacters) {
    // The missing settings file's message carries the single byte 0xF6 ("ö" in Latin-1).
    // The stream buffer's block address as the run printed it.
    auto address = [](const std::string& out) {
        const std::string line = "allocated 64kb at ";
        const size_t at = out.find(line);
        return at == std::string::npos ? std::string("?") : out.substr(at + line.size(), 9);
    };
    auto expected = [](const std::string& oe, const std::string& address) {
        return std::string(kBanner) + "\"A:\\QARVO.INI\" konnte nicht ge" + oe + "ffnet werden!" +
               "Initializing VS1001...\nBUF_Init: allocated 64kb at " + address + ".\n" +
               "initializing SED1520 LCD...\nloading A:\\fntd170.fnt... 224 chars, 32 offset, " +
               std::to_string(std::filesystem::file_size(kBuiltFont) - 2) + " bytes\n" +
               "Initializing RC ...\n" +
               "\nClosing application...\nVS1001 closed.\nLCD-Display closed.\n" +
               "Write A:\\QARVO.INI\n" + "RC closed.\n";
    };
    // Without settings the remote's learning dialog waits; a console key ends it.
    work_.Write("key.script", "wait 1\nkey x\n");
    struct Case {
        const char* locale;
        std::string oe; // as standard output shows it
    };
    for (const Case& c : {Case{"C.UTF-8", "\xC3\xB6"}, Case{"C", "?"}}) {
        std::filesystem::remove(work_ / "A" / "QARVO.INI");
        const std::string log = (work_ / "console.log").string();
        Ran r = Qarvo(DriveA() + " --headless --console '" + log + "' --script '" +
                          (work_ / "key.script").string() + "'",
                      c.locale);
        EXPECT_EQ(r.status, 0) << c.locale;
        const std::string at = address(r.out);
        EXPECT_EQ(work_.Read("console.log"), expected("\xF6", at)) << c.locale;
        EXPECT_EQ(r.out, expected(c.oe, at)) << c.locale;
    }
}

// Without a display the window front end is refused before the board starts: the jukebox does not
// run in a window nobody sees.
TEST_F(CliTest, TheWindowWithoutADisplayIsRefusedBeforeTheBoardStarts) {
    const Ran r = Qarvo(DriveA() + " --ui window", "C.UTF-8",
                        "DISPLAY= WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0");
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("--ui window: no display"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "the firmware never started";
}

TEST_F(CliTest, ArgumentsAfterTheMarkAreTheFirmwares) {
    // One argument: the firmware starts up and shuts down at once, well before the limit.
    Ran one = Qarvo(DriveA() + " --headless --until 1 -- -x");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("Closing application"), std::string::npos);
    // Two: the browser runs until the console key at 2 s; the --until among them is not qarvo's.
    work_.Write("key.script", "wait 2\nkey x\n");
    Ran two = Qarvo(DriveA() + " --headless --script '" + (work_ / "key.script").string() +
                    "' -- --until 1");
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.err.find("time limit"), std::string::npos) << two.err;
}

TEST_F(CliTest, AnOutputThatCannotBeWrittenIsAFailure) {
    Ran r = Qarvo(DriveA() + " --headless --vcd /dev/full -- /wr");
    EXPECT_EQ(r.status, 74);
    EXPECT_NE(r.err.find("cannot write /dev/full"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("Write A:\\QARVO.INI"), std::string::npos); // the run itself was whole
}

// The sound file covers the run's virtual time, silence included (nothing plays here).
TEST_F(CliTest, WavFileIsAsLongAsTheRun) {
    const std::string wav = (work_ / "sound.wav").string();
    Ran r = Qarvo(DriveA() + " --headless --until 2 --fault decoder-stall@1 --wav '" + wav + "'");
    EXPECT_EQ(r.status, 124) << r.err;
    const std::string bytes = work_.Read("sound.wav");
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // 16-bit stereo at 44100 Hz: 4 bytes a frame, 2 s of them after the 44-byte header.
    EXPECT_EQ(bytes.size(), 44u + 4u * 88200u);
    EXPECT_EQ(bytes.find_first_not_of('\0', 44), std::string::npos);
}

TEST_F(CliTest, ExitStatuses) {
    // One argument: start-up, then shutdown at once.
    EXPECT_EQ(Qarvo(DriveA() + " --headless -- /wr").status, 0);
    Ran refused = Qarvo(DriveA() + " --headless --bios 0x0100");
    EXPECT_EQ(refused.status, 255);
    EXPECT_EQ(refused.out, std::string(kBanner) + "You're using an outdated BIOS (1.00).\n"
                                                  "Please update your BIOS to at least v1.01.\n"
                                                  "RC closed.\n");
    // The platform check needs no far heap; with too small a heap for the settings the jukebox
    // still starts, says so, and (the learnt remote not read) waits in the learning dialog.
    for (const char* ram : {"0", "80"}) {
        work_.Write("A/QARVO.INI", kLearntRemote);
        Ran starved = Qarvo(DriveA() + " --headless --until 2 --ram " + ram + " -- /wr");
        EXPECT_EQ(starved.status, 124) << ram;
        EXPECT_NE(starved.out.find("\"A:\\QARVO.INI\" does not fit into memory: the settings "
                                   "are not read, the file is kept as it is.\n"),
                  std::string::npos)
            << starved.out;
        EXPECT_NE(starved.out.find("Initializing RC ...\n"), std::string::npos) << starved.out;
        EXPECT_EQ(starved.err, "qarvo: stopped at the time limit of 2.000 s\n") << ram;
        EXPECT_EQ(work_.Read("A/QARVO.INI"), kLearntRemote) << ram;
    }
    Ran stopped = Qarvo(DriveA() + " --headless --until 0");
    EXPECT_EQ(stopped.status, 124);
    EXPECT_NE(stopped.err.find("time limit"), std::string::npos);
    // A limit beyond what the virtual clock counts is no limit: the run ends by itself.
    EXPECT_EQ(Qarvo(DriveA() + " --headless --until 1e30 -- /wr").status, 0);
}

// The pins' waveform is streamed to its file during the run: a whole VCD, its timestamps rising,
// the pins the firmware configured among its changes, ending at the run's last instant.
TEST_F(CliTest, VcdOfARunIsWholeAndInTimeOrder) {
    Ran r = Qarvo(DriveA() + " --headless --until 1 --vcd '" + (work_ / "pins.vcd").string() +
                  "' -- -x");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vcd = work_.Read("pins.vcd");
    ASSERT_EQ(vcd.rfind("$timescale 1ns $end\n", 0), 0u);
    const size_t body = vcd.find("$dumpvars\n");
    ASSERT_NE(body, std::string::npos);
    long long last = -1;
    size_t changes = 0;
    for (size_t at = vcd.find("$end\n", body) + 5; at < vcd.size();) {
        const size_t eol = vcd.find('\n', at);
        ASSERT_NE(eol, std::string::npos);
        const std::string line = vcd.substr(at, eol - at);
        if (line[0] == '#') {
            const long long t = std::stoll(line.substr(1));
            EXPECT_GT(t, last) << line;
            last = t;
        } else {
            ASSERT_EQ(line.size(), 2u) << line;
            EXPECT_TRUE(line[0] == '0' || line[0] == '1') << line;
            ++changes;
        }
        at = eol + 1;
    }
    EXPECT_GT(changes, 0u);
    EXPECT_GT(last, 0);
    EXPECT_EQ(vcd.back(), '\n');
}

// The decoder's SCI lines in the waveform read back as transactions: the start-up's first is the
// driver's software reset (write MODE = 0x0004); DREQ's edges are there too.
TEST_F(CliTest, VcdShowsTheDecodersSciTransactionsAndDreq) {
    Ran r = Qarvo(DriveA() + " --headless --until 2 --vcd '" + (work_ / "pins.vcd").string() +
                  "' -- -x");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string vcd = work_.Read("pins.vcd");
    const char xcs = '!' + 20, sclk = '!' + 27, si = '!' + 28, dreq = '!' + 12;
    std::map<char, bool> level;
    std::vector<uint32_t> words; // instruction, address and data of each whole transaction
    uint32_t shift = 0;
    int bits = 0, dreqEdges = 0;
    bool dumping = false;
    size_t at = vcd.find("$dumpvars\n");
    ASSERT_NE(at, std::string::npos);
    for (; at < vcd.size();) {
        const size_t eol = vcd.find('\n', at);
        const std::string line = vcd.substr(at, eol - at);
        at = eol + 1;
        if (line == "$dumpvars") {
            dumping = true;
            continue;
        }
        if (line == "$end") {
            dumping = false;
            continue;
        }
        if (line.size() != 2 || line[0] == '#') {
            continue;
        }
        const bool v = line[0] == '1';
        const char pin = line[1];
        const bool was = level[pin];
        level[pin] = v;
        if (dumping || was == v) {
            continue;
        }
        if (pin == dreq) {
            ++dreqEdges;
        } else if (pin == xcs && !v) {
            shift = 0;
            bits = 0;
        } else if (pin == xcs && v && bits == 32) {
            words.push_back(shift);
        } else if (pin == sclk && v && !level[xcs]) {
            shift = (shift << 1) | (level[si] ? 1u : 0u);
            ++bits;
        }
    }
    ASSERT_FALSE(words.empty());
    EXPECT_EQ(words[0], 0x02000004u) << std::hex << words[0];
    EXPECT_GT(dreqEdges, 0);
}

// A drive folder the user may not reach (a parent without search permission) or may not enter
// is refused before the board starts, with the system's reason and the usage status, not a
// host error that aborts the program. As root every folder may be entered, so the runs drop to
// the nobody user there.
TEST_F(CliTest, DriveFolderThatCannotBeEnteredIsRefused) {
    const bool root = ::geteuid() == 0;
    if (root && std::system("setpriv --help >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "running as root without setpriv to drop to another user";
    }
    std::filesystem::create_directories(work_ / "locked" / "music");
    std::filesystem::create_directories(work_ / "shut");
    // The work folder open to others, its locked parts not.
    ASSERT_EQ(::chmod(work_.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((work_ / "locked").c_str(), root ? 0700 : 0000), 0);
    ASSERT_EQ(::chmod((work_ / "shut").c_str(), root ? 0700 : 0000), 0);
    const std::string as = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    struct Case {
        std::string others, drive, complaint;
    } cases[] = {
        {DriveA(), "C=" + (work_ / "locked" / "music").string(), "cannot reach"},
        {DriveA(), "C=" + (work_ / "shut").string(), "cannot enter"},
        {"", "A=" + (work_ / "shut").string(), "cannot enter"},
    };
    for (const Case& c : cases) {
        const std::string command = as + "'" QARVO_BINARY_DIR "/qarvo' --headless --until 1 " +
                                    c.others + " --drive '" + c.drive + "' >/dev/null 2>'" +
                                    (work_ / "err").string() + "'";
        const int w = std::system(command.c_str());
        const std::string err = work_.Read("err");
        EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 2) << c.drive << ": " << w << "\n" << err;
        EXPECT_NE(err.find("qarvo: --drive " + c.drive + ": " + c.complaint), std::string::npos)
            << err;
        EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    }
    ::chmod((work_ / "locked").c_str(), 0755);
    ::chmod((work_ / "shut").c_str(), 0755);
}

// Without a terminal and without an end (--until, --script) the run says what it does and goes
// at the wall clock's pace instead of spinning a core for ever; Ctrl-C ends it at once.
TEST_F(CliTest, WithoutATerminalOrAnEndTheRunIsPacedAndSaysSo) {
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const std::string drive = "A=" + (work_ / "A").string();
    const std::string out = (work_ / "out").string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        const int file = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(null, STDIN_FILENO);
        dup2(file, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(QARVO_BINARY_DIR "/qarvo", "qarvo", "--drive", drive.c_str(), nullptr);
        _exit(127);
    }
    close(err[1]);
    std::string said;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (said.find("wall clock's pace") == std::string::npos &&
           std::chrono::steady_clock::now() < guard) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[512];
            const ssize_t n = read(err[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            said.append(buffer, static_cast<size_t>(n));
        }
    }
    EXPECT_NE(said.find("no terminal"), std::string::npos) << said;
    // The firmware's start on standard output, then Ctrl-C.
    while (work_.Read("out").find("Initializing RC") == std::string::npos &&
           std::chrono::steady_clock::now() < guard) {
        poll(nullptr, 0, 50);
    }
    kill(pid, SIGINT);
    char buffer[512];
    for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;) {
        said.append(buffer, static_cast<size_t>(n));
    }
    close(err[0]);
    int w = 0;
    waitpid(pid, &w, 0);
    EXPECT_TRUE(WIFEXITED(w) && WEXITSTATUS(w) == 130) << said;
    EXPECT_NE(said.find("stopped at once (Ctrl-C)"), std::string::npos) << said;
    EXPECT_EQ(work_.Read("out").find("Closing application"), std::string::npos);
}
