// Remote definitions in the lircd.conf format: the parser's refusals, and the encoder's pulse
// trains held against what LIRC's own irsimsend renders from the same definition and buttons.
#include "board/remote/lirc/LircConf.h"
#include "board/remote/lirc/LircEncoder.h"
#include "board/remote/lirc/LircKeyMap.h"
#include "board/remote/lirc/LircRemote.h"
#include "board/remote/lirc/Mode2.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using board::IrFrame;
using board::kMicrosecond;
using board::LircDefinition;
using board::LircEncoder;
using board::Time;

namespace {

// File names are appended straight to this, so the trailing slash matters. The path starts at the
// source tree, so it also holds after the shell in Irsimsend() has changed to another folder.
const std::string kFixtures = std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/lirc/";

// Yields the first remote of the file. A failed load is reported with EXPECT because gtest's
// ASSERT macros return without a value and cannot stand in a function that returns one; the caller
// then goes on with an empty definition.
LircDefinition Load(const std::string& path) {
    std::vector<LircDefinition> remotes;
    std::string error;
    EXPECT_TRUE(board::LoadLircConf(path, &remotes, &error)) << error;
    return remotes.empty() ? LircDefinition{} : remotes.front();
}

// Durations in microseconds, pulse first; like kinds in a row add up (a stream in mode2 terms).
struct Stream {
    // The kind of a duration is not stored but follows from its index: even is a pulse, odd is a
    // space. That holds as long as the first non-zero duration added is a pulse.
    std::vector<int64_t> durations;
    // Kind of the last entry in durations; it means nothing while that is empty, which is why
    // Add() tests for empty first.
    bool lastPulse = false;
    void Add(bool pulse, int64_t us) {
        // A duration of zero must leave no entry, or it would split its neighbours: pulse 500,
        // space 0, pulse 300 has to come out as one pulse of 800.
        if (us == 0) {
            return;
        }
        if (!durations.empty() && pulse == lastPulse) {
            durations.back() += us;
        } else {
            durations.push_back(us);
            lastPulse = pulse;
        }
    }
    // Appends one frame and the dark time after it. The light list alternates pulse and space from
    // a pulse on, and the period runs from the start of this frame to the start of the next, so
    // what the list does not fill is a closing space. For 9000, 2250 and 563 us in a period of
    // 108000 us that is 96187 us. If the list already ends in a space, the two merge into one
    // entry.
    void Add(const IrFrame& frame) {
        Time length = 0;
        for (size_t i = 0; i < frame.light.size(); ++i) {
            Add(i % 2 == 0, frame.light[i] / kMicrosecond);
            length += frame.light[i];
        }
        Add(false, (frame.period - length) / kMicrosecond);
    }
};

bool HaveIrsimsend() {
    // The shell's own lookup decides: its exit status is zero when the program is found on the
    // PATH, and nothing is run.
    return std::system("command -v irsimsend >/dev/null 2>&1") == 0;
}

// What irsimsend makes of the buttons, each sent `count` times; empty if it made nothing.
Stream Irsimsend(const std::string& conf, const std::vector<std::string>& buttons, int count) {
    // The rendering is read back from simsend.out in the folder the tool was started in, so each
    // call gets a folder of its own and cannot pick up the result of an earlier one.
    TempFolder dir;
    {
        // The inner block closes the stream, and so flushes the list to disk, before the command
        // below reads it.
        std::ofstream list(dir.Path() + "/list");
        for (const std::string& b : buttons) {
            list << b << "\n";
        }
    }
    // The command changes folder first, so conf must not be relative to the test's own working
    // directory. The quotes keep paths with spaces whole.
    const std::string command = "cd '" + dir.Path() + "' && irsimsend -l list -c " +
                                std::to_string(count) + " '" + conf + "' >/dev/null 2>&1";
    Stream out;
    // A failed run gives an empty stream, which the caller checks for before it compares anything.
    if (std::system(command.c_str()) != 0) {
        return out;
    }
    std::ifstream in(dir.Path() + "/simsend.out");
    std::string kind;
    int64_t us = 0;
    // Takes the file as pairs of a word and a number and stops at the first pair that does not
    // parse, the end of the file included. Pairs of another kind are passed over.
    while (in >> kind >> us) {
        if (kind == "pulse" || kind == "space") {
            out.Add(kind == "pulse", us);
        }
    }
    return out;
}

// Where two streams part, for the failure message.
std::string FirstDifference(const Stream& a, const Stream& b) {
    size_t i = 0;
    // Stops at the first unequal entry or at the end of the shorter stream, so when one stream is
    // the beginning of the other, i is the shorter one's length.
    while (i < a.durations.size() && i < b.durations.size() && a.durations[i] == b.durations[i]) {
        ++i;
    }
    std::ostringstream out;
    out << "first difference at duration " << i << " (even: pulse):";
    for (const Stream* s : {&a, &b}) {
        out << "\n ";
        // Prints up to three entries before the difference, the entry itself and three after: for
        // i = 10 those at 7 to 13. The test for i < 3 is needed because i is unsigned and i - 3
        // would wrap round to a huge index.
        for (size_t j = i < 3 ? 0 : i - 3; j < s->durations.size() && j < i + 4; ++j) {
            out << " " << s->durations[j];
        }
    }
    return out.str();
}

} // namespace

// Every definition in the fixtures (real remotes of the LIRC database, remotes written from
// published timings, and definitions that use every part of a frame), a few of its buttons
// pressed in turn (so that toggles change), once and with two repeats each.
TEST(LircEncoder, MatchesIrsimsendOnEveryFixture) {
    if (!HaveIrsimsend()) {
        GTEST_SKIP() << "irsimsend (Debian's lirc) is not installed: the comparison is skipped";
    }
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        const std::string path = entry.path().string();
        if (entry.path().extension() != ".conf") {
            continue;
        }
        SCOPED_TRACE(path);
        const LircDefinition definition = Load(path);
        // An empty string means that the definition can be sent; otherwise the text is the reason
        // why not.
        ASSERT_EQ(LircEncoder::Unsendable(definition), "");
        std::vector<std::string> names;
        for (size_t i = 0; i < definition.buttons.size() && names.size() < 3; ++i) {
            names.push_back(definition.buttons[i].name);
        }
        // No button twice in a row: irsimsend sends that as a repeat of the first.
        std::vector<std::string> presses = names;
        // The whole list is pressed a second time, A B C A B C, so that each button also comes up
        // with the toggle state that earlier presses have left.
        presses.insert(presses.end(), names.begin(), names.end());
        for (int count : {1, 3}) {
            SCOPED_TRACE("each sent " + std::to_string(count) + " times");
            // irsimsend starts afresh for each count, so the encoder must too: toggle state
            // carried over from the previous round would make the streams differ.
            LircEncoder encoder(definition);
            Stream ours;
            for (const std::string& name : presses) {
                const board::LircButton& button = *definition.Find(name);
                // A press may consist of several frames. The sends use these up first and then
                // turn to Repeat(): with a press of one frame and a count of 3, one frame and two
                // repeats go out. With a count of 1, frames after the first are not sent.
                const std::vector<IrFrame> press = encoder.Press(button);
                for (int i = 0; i < count; ++i) {
                    ours.Add(i < static_cast<int>(press.size()) ? press[i]
                                                                : encoder.Repeat(button));
                }
            }
            const Stream theirs = Irsimsend(path, presses, count);
            // An empty result means that the tool failed, not that the encoder is wrong, so the
            // test stops here instead of reporting a difference.
            ASSERT_FALSE(theirs.durations.empty()) << "irsimsend made nothing";
            EXPECT_EQ(ours.durations, theirs.durations) << FirstDifference(ours, theirs);
            ++compared;
        }
    }
    // Two counts for each of at least 16 definitions. Without this floor an empty or misplaced
    // fixture folder would pass with nothing compared; further fixtures need no change here.
    EXPECT_GE(compared, 2 * 16);
}

// The rendering that tests/fixtures/ir holds (irsimsend's, committed) is what the encoder makes,
// with or without LIRC on the machine.
TEST(LircEncoder, NecFrameEqualsCommittedRendering) {
    const LircDefinition definition = Load(kFixtures + "nec_leadtek_rm0010.conf");
    std::vector<Time> want;
    std::string error;
    ASSERT_TRUE(board::LoadMode2(std::string(QARVO_SOURCE_DIR) +
                                     "/tests/fixtures/ir/leadtek_rm0010_power.mode2",
                                 &want, &error))
        << error;
    LircEncoder encoder(definition);
    const std::vector<IrFrame> press = encoder.Press(*definition.Find("KEY_POWER"));
    // ASSERT, because the next lines index press[0].
    ASSERT_EQ(press.size(), 1u);
    EXPECT_EQ(press[0].light, want);
    EXPECT_EQ(press[0].period, 108000 * kMicrosecond); // CONST_LENGTH: gap is the whole frame
    // Held: the repeat code, 9 ms, 2.25 ms and the trailing pulse, 108 ms start to start.
    const IrFrame repeat = encoder.Repeat(*definition.Find("KEY_POWER"));
    EXPECT_EQ(repeat.light,
              (std::vector<Time>{9000 * kMicrosecond, 2250 * kMicrosecond, 563 * kMicrosecond}));
    EXPECT_EQ(repeat.period, 108000 * kMicrosecond);
}

TEST(LircEncoder, RefusesWhatItCannotSend) {
    struct Case {
        const char* text;
        const char* why;
    } const cases[] = {
        {"begin remote\n name A\n bits 8\n one 0 0\n zero 0 0\n gap 100\n begin codes\n K 1\n"
         " end codes\nend remote\n",
         "it gives no timings"},
        {"begin remote\n name A\n bits 32\n flags XMP\n one 0 137\n zero 250 710\n gap 100\n"
         " begin codes\n K 1\n end codes\nend remote\n",
         "its XMP encoding is not modelled"},
        {"begin remote\n name A\n bits 8\n one 500 1500\n zero 500 500\n gap 100\nend remote\n",
         "it has no buttons"},
    };
    for (const Case& c : cases) {
        std::vector<LircDefinition> remotes;
        std::string error;
        // The parser must accept all three texts: the refusal under test is the encoder's, made on
        // a definition that is well formed.
        ASSERT_TRUE(board::ParseLircConf(c.text, &remotes, &error)) << error;
        // Searching backwards from position 0 can match nowhere but at the start, so this is a
        // prefix test; the reason may go on after the expected words.
        EXPECT_EQ(LircEncoder::Unsendable(remotes[0]).rfind(c.why, 0), 0u)
            << LircEncoder::Unsendable(remotes[0]);
    }
}

TEST(LircConf, ReadsCodesAsCDoesAndSkipsComments) {
    std::vector<LircDefinition> remotes;
    std::string error;
    ASSERT_TRUE(board::ParseLircConf("# a remote\nbegin remote\n  name  A # trailing words\n"
                                     "  bits 8\n  flags SPACE_ENC|CONST_LENGTH\n  eps 30\n"
                                     "  one 500 1500\n  zero 500 500\n  gap 40000\n"
                                     "  begin codes\n    HEX 0X1F\n    DEC 10\n    OCT 010\n"
                                     "#   OFF 0x1\n    STAR 0x2a  # '*'\n  end codes\n"
                                     "end remote\nbegin remote\n name B\n bits 4\n one 1 1\n"
                                     " zero 1 1\nbegin raw_codes\n name X\n 100 200\n 300\n"
                                     " name Y 5 6 7\nend raw_codes\nend remote\n",
                                     &remotes, &error))
        << error;
    ASSERT_EQ(remotes.size(), 2u);
    const LircDefinition& a = remotes[0];
    EXPECT_EQ(a.name, "A");
    // Equality, not a bit test: both names joined by '|' must be set and no other flag.
    EXPECT_EQ(a.flags, board::kLircSpaceEnc | board::kLircConstLength);
    ASSERT_EQ(a.buttons.size(), 4u);
    EXPECT_EQ(a.Find("HEX")->code, 0x1Fu);
    EXPECT_EQ(a.Find("DEC")->code, 10u);
    // A leading zero makes the number octal, as in C: 010 is 8.
    EXPECT_EQ(a.Find("OCT")->code, 8u);
    EXPECT_EQ(a.Find("OFF"), nullptr);
    EXPECT_EQ(a.Find("STAR")->code, 0x2Au);
    ASSERT_TRUE(remotes[1].Raw());
    // Durations run on over line ends until the next name, so X collects 100 200 and 300 from two
    // lines, while Y has its own on the line of its name.
    EXPECT_EQ(remotes[1].Find("X")->raw, (std::vector<uint32_t>{100, 200, 300}));
    EXPECT_EQ(remotes[1].Find("Y")->raw, (std::vector<uint32_t>{5, 6, 7}));
}

TEST(LircConf, RefusesBrokenDefinitionsWithTheLine) {
    const std::string head = "begin remote\n name A\n";
    struct Case {
        std::string text;
        const char* error;
    } const cases[] = {
        {"", "no remote block"},
        {"name A\n", "line 1: 'name' outside a remote block"},
        {head + " bits 8\n", "line 3: the file ends inside a remote block"},
        {head + " bits 40\n pre_data_bits 30\nend remote\n", "line 5: pre_data_bits, bits"},
        {head + " bits 65\n", "line 3: 'bits' wants a count"},
        {head + " flags SPACE_ENC|FANCY\n", "line 3: unknown flag 'FANCY'"},
        {head + " wobble 3\n", "line 3: unknown parameter 'wobble'"},
        {head + " header 9000\n", "line 3: 'header' wants 2 values"},
        {head + " gap 16777216\n", "line 3: '16777216' is no duration"},
        {head + " one -5 10\n", "line 3: '-5' is no duration"},
        {head + " bits 8\n toggle_bit 9\nend remote\n", "line 5: toggle_bit 9 is beyond"},
        {head + "begin codes\n K 0x1 0x2\n", "line 4: the button K has several codes"},
        {head + "begin codes\n K zz\n", "line 4: 'zz' is no code"},
        {head + "begin codes\n K 0x10000000000000000\n", "line 4: '0x10000000000000000'"},
        {head + "begin raw_codes\n 100 200\n", "line 4: durations before the first 'name'"},
        {head + "begin raw_codes\n name K\n name L\n", "line 5: the raw button K has no"},
        {"include \"other.conf\"\n", "line 1: include is not followed"},
        {"begin remote\n bits 8\nend remote\n", "line 3: the remote has no name"},
        {head + "end codes\n", "line 3: 'end codes' out of place"},
    };
    for (const Case& c : cases) {
        std::vector<LircDefinition> remotes;
        std::string error;
        EXPECT_FALSE(board::ParseLircConf(c.text, &remotes, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " -> " << error;
        // A refusal hands out nothing, not even the remote that was half read when the error came
        // up.
        EXPECT_TRUE(remotes.empty());
    }
}

TEST(LircKeyMap, DefaultsByStandardNamesAndChoicesOverThem) {
    const LircDefinition rm0010 = Load(kFixtures + "nec_leadtek_rm0010.conf");
    auto name = [&](const board::LircKeyMap& map, const char* function) -> std::string {
        // The map is indexed by function and holds an index into the definition's buttons, or -1
        // for a function without a button, shown here as "-".
        const int b = map[board::RemoteButton(function)];
        return b < 0 ? "-" : rm0010.buttons[b].name;
    };
    board::LircKeyMap map;
    std::string error;
    // With no choices the map holds just the defaults found by the buttons' names.
    ASSERT_TRUE(board::BindLircKeys(rm0010, {}, &map, &error)) << error;
    EXPECT_EQ(name(map, "POWER"), "KEY_POWER");
    EXPECT_EQ(name(map, "0"), "KEY_0");
    EXPECT_EQ(name(map, "VOL_UP"), "KEY_VOLUMEUP");
    EXPECT_EQ(board::UnboundFunctions(map).size(),
              static_cast<size_t>(std::count(map.begin(), map.end(), -1)));
    // A choice takes a button from a default, leaves a function without one, or is refused.
    ASSERT_TRUE(board::BindLircKeys(rm0010, {"PLAY=KEY_POWER", "0="}, &map, &error)) << error;
    EXPECT_EQ(name(map, "PLAY"), "KEY_POWER");
    // A button serves one function at a time, so giving KEY_POWER to PLAY has taken it from POWER,
    // which gets no substitute.
    EXPECT_EQ(name(map, "POWER"), "-");
    // Nothing after the equals sign unbinds the function, although its default KEY_0 exists on the
    // remote.
    EXPECT_EQ(name(map, "0"), "-");
    const std::vector<std::string> unbound = board::UnboundFunctions(map);
    EXPECT_NE(std::find(unbound.begin(), unbound.end(), "POWER"), unbound.end());
    // A choice may take a button from a default, but two choices for the same button contradict
    // each other and are refused. An unknown function such as JUMP gets the same message as a
    // choice without an equals sign.
    struct Refused {
        std::vector<std::string> choices;
        const char* error;
    } const refused[] = {
        {{"PLAY"}, "'PLAY' is no FUNCTION=BUTTON"},
        {{"JUMP=KEY_1"}, "'JUMP=KEY_1' is no FUNCTION=BUTTON"},
        {{"PLAY=KEY_NOPE"}, "the remote RM-0010 has no button KEY_NOPE"},
        {{"PLAY=KEY_1", "STOP=KEY_1"}, "PLAY and STOP are both bound to KEY_1"},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(board::BindLircKeys(rm0010, r.choices, &map, &error));
        EXPECT_EQ(error.rfind(r.error, 0), 0u) << error;
    }
}

// A remote loaded from a file: the first of several, and the refusals.
TEST(LircRemote, LoadsTheFirstRemoteOfAFileAndRefusesWhatCannotBeSentOrBound) {
    board::LircRemoteSpec remote;
    std::vector<std::string> notes;
    std::string error;
    TempFolder dir;
    const std::string two = "begin remote\n name ONE\n bits 8\n flags SPACE_ENC\n one 560 1690\n"
                            " zero 560 560\n gap 40000\n begin codes\n KEY_POWER 0x1\n end codes\n"
                            "end remote\n";
    // The same block twice is enough: the loader counts remotes and does not mind that their names
    // are equal.
    dir.Write("two.conf", two + two);
    ASSERT_TRUE(board::LoadLircRemote(dir.Path() + "/two.conf", {}, &remote, &notes, &error));
    // Further remotes in the file are worth a note, not an error: the load has succeeded.
    EXPECT_EQ(notes, std::vector<std::string>{dir.Path() + "/two.conf holds 2 remotes; the "
                                                           "first, ONE, is the one in hand"});
    // This text parses; its zero timings are what makes the encoder refuse it, and the loader puts
    // the path and the remote's name before that reason.
    dir.Write("lirccode.conf", "begin remote\n name L\n bits 8\n one 0 0\n zero 0 0\n"
                               " begin codes\n K 1\n end codes\nend remote\n");
    EXPECT_FALSE(board::LoadLircRemote(dir.Path() + "/lirccode.conf", {}, &remote, &notes, &error));
    EXPECT_EQ(error, dir.Path() + "/lirccode.conf: the remote L cannot be sent: it gives no "
                                  "timings (the codes of a receiver that decodes them itself)");
    EXPECT_FALSE(
        board::LoadLircRemote(kFixtures + "jvc.conf", {"PLAY=KEY_9"}, &remote, &notes, &error));
    // The file itself is fine here, so the message names the option that carried the choice
    // instead of the path.
    EXPECT_EQ(error, "--bind: the remote JVC_VCR has no button KEY_9");
}
