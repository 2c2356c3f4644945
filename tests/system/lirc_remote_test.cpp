// Remotes of the LIRC database (and a few written from published timings) in the user's hand:
// the jukebox learns all 28 functions of each remote that speaks one of its three protocols,
// each as the code its decoders make of the definition's code bits, and then obeys them; from a
// remote of any other protocol it learns nothing, and nothing breaks.
#include "support/ProgramFolder.h"
#include "support/RcKeys.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "board/remote/lirc/LircEncoder.h"
#include "board/remote/lirc/LircRemote.h"
#include "sim/frontend/core/Pictures.h"
#include "sim/run/RemoteForecast.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using board::LircDefinition;

namespace {

// The firmware's three protocols.
enum class DecodedProtocol { kRc5, kNec, kShortHeader };

const std::string kFixtures = std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/lirc/";

// The bits a press sends, in the order sent (each field most significant first, or least with
// REVERSE).
std::vector<bool> SentBits(const LircDefinition& d, uint64_t value) {
    std::vector<bool> bits;
    const bool reverse = (d.flags & board::kLircReverse) != 0;
    int shift = d.TotalBits();
    for (int count : {d.preDataBits, d.bits, d.postDataBits}) {
        shift -= count;
        for (int n = 0; n < count; ++n) {
            const int bit = reverse ? n : count - 1 - n;
            bits.push_back((value >> (shift + bit)) & 1u);
        }
    }
    return bits;
}

// What the firmware's decoders make of those bits (as the protocols' layouts give it): RC-5
// the 13 bits after the first half bit (the first sent bit is that start bit unless plead
// stands for its pulse), 0x08000000 and the address and command; NEC 32 bits least
// significant first, 0x10000000, bytes 1 and 0, and the command; the 4.5 ms header protocol
// 0x40000000, bytes 3 and 2.
uint32_t DecodedCode(const LircDefinition& d, uint64_t value, DecodedProtocol protocol) {
    const std::vector<bool> bits = SentBits(d, value);
    if (protocol == DecodedProtocol::kRc5) {
        const size_t first = d.plead != 0 ? 0 : 1;
        uint32_t data = 0;
        for (size_t i = first; i < first + 13; ++i) {
            data = data << 1 | bits.at(i);
        }
        return 0x08000000u | (data & 0x7FF);
    }
    // A pulse-distance bit is 1 to the decoder when its space is the long one (some remotes'
    // definitions have a short space for their 1).
    const bool longOne = d.one.space > d.zero.space;
    uint32_t data = 0;
    for (int i = 0; i < 32; ++i) {
        data |= static_cast<uint32_t>(bits.at(i) == longOne) << i;
    }
    auto byte = [&](int n) { return (data >> (8 * n)) & 0xFFu; };
    if (protocol == DecodedProtocol::kNec) {
        return 0x10000000u | byte(1) << 16 | byte(0) << 8 | byte(2);
    }
    return 0x40000000u | byte(3) << 8 | byte(2);
}

struct RemoteCase {
    const char* file;
    std::optional<DecodedProtocol> protocol;
    // Buttons for the functions the default key names leave without one (the dialog cannot
    // skip PLAY to NEXT; VOL_UP and POWER show the codes at work after it).
    std::vector<std::string> choices;
};

const RemoteCase kDecoded[] = {
    {"rc5_hauppauge_350.conf",
     DecodedProtocol::kRc5,
     {"PLAY=Play",
      "STOP=Stop",
      "PAUSE=Pause",
      "PREV=Replay/SkipBackward",
      "NEXT=SkipForward",
      "FAST_REWIND=Rewind",
      "FAST_FORWARD=Forward",
      "0=0",
      "1=1",
      "2=2",
      "3=3",
      "4=4",
      "5=5",
      "6=6",
      "7=7",
      "8=8",
      "9=9",
      "VOL_UP=Vol+",
      "VOL_DOWN=Vol-",
      "REPEAT=Prev.Ch",
      "DIMMER=Menu/i",
      "PITCH_UP=Up",
      "PITCH_DOWN=Down",
      "BAL_LEFT=Left",
      "BAL_RIGHT=Right",
      "MUTE=Mute",
      "BASS_BOOST=Record",
      "POWER=Power"}},
    // 14 bits after the start bit: the decoder keeps 13, so buttons two apart in the last bit are
    // one to it (KEY_PAUSE and KEY_STOP, KEY_PREVIOUS and KEY_NEXT, ...); the first five
    // functions on buttons that differ.
    {"rc5_streamzap.conf",
     DecodedProtocol::kRc5,
     {"PAUSE=KEY_OK", "NEXT=KEY_MENU", "POWER=KEY_RED"}},
    {"nec_leadtek_rm0010.conf", DecodedProtocol::kNec, {"PAUSE=TIMESHIFT", "PREV=KEY_BACK"}},
    {"nec_avermedia.conf",
     DecodedProtocol::kNec,
     {"PLAY=KEY_ENTER", "STOP=KEY_EXIT", "PAUSE=FREEZE", "NEXT=KEY_CHANNELUP", "POWER=KEY_TV"}},
    {"nec_packard_bell.conf",
     DecodedProtocol::kNec,
     {"PLAY=KEY_ENTER", "STOP=KEY_MENU", "PAUSE=Display", "PREV=KEY_CHANNELDOWN",
      "NEXT=KEY_CHANNELUP", "POWER=KEY_HELP"}},
    {"nec_generic.conf", DecodedProtocol::kNec, {}},
    {"short_header_samsung.conf", DecodedProtocol::kShortHeader, {}},
};

class LircRemoteTest : public ::testing::TestWithParam<RemoteCase> {
protected:
    // A fresh program folder without settings: the learning dialog runs.
    void SetUp() override {
        disk_ = std::make_unique<TempFolder>();
        LayProgramFolder(disk_->Path());
    }

    board::LircRemoteSpec Remote(const RemoteCase& c) {
        board::LircRemoteSpec remote;
        std::vector<std::string> notes;
        std::string error;
        std::vector<std::string> choices;
        for (const std::string& choice : c.choices) {
            if (!choice.empty()) {
                choices.push_back(choice);
            }
        }
        EXPECT_TRUE(board::LoadLircRemote(kFixtures + c.file, choices, &remote, &notes, &error))
            << error;
        return remote;
    }

    // A run with the remote in hand and a script; the glass's text is kept at each of `looks`.
    sim::RunResult Run(const board::LircRemoteSpec& remote, const std::string& script,
                       const std::vector<board::Time>& looks = {}) {
        sim::RunOptions options = SystemRun::Options({{'A', disk_->Path()}}, 60);
        options.board.remote = board::LircRemoteDefinition(remote);
        SystemRun::Script(options, script);
        glass_.clear();
        auto look = [this, looks](board::Board& b) {
            for (board::Time t : looks) {
                b.Events().At(t, "look", [this, &b] { glass_.push_back(sim::LcdText(b)); });
            }
        };
        return run_.Run(options, {look});
    }

    std::unique_ptr<TempFolder> disk_;
    SystemRun run_;
    std::vector<std::string> glass_;
};

} // namespace

// Every function through the learning dialog, then VOL_UP and POWER pressed: the volume went up
// and the jukebox switched itself off. A function without a button is skipped with NEXT, and so
// is one whose button the decoders take for one learnt before (a remote whose frames differ
// only in bits the jukebox does not keep).
using LircLearntRemote = LircRemoteTest;
TEST_P(LircLearntRemote, TheJukeboxLearnsAndObeysIt) {
    const RemoteCase& c = GetParam();
    const board::LircRemoteSpec remote = Remote(c);
    const LircDefinition& d = remote.definition;
    // The presses in turn, the toggles as they go, and the code each one teaches.
    board::LircEncoder encoder(d);
    std::vector<std::string> want(board::kRemoteButtons, "0x0");
    std::set<uint32_t> learnt;
    std::string script = "wait 0.5\n";
    board::Time pause = board::Seconds(0.4), end = board::Seconds(0.5);
    for (int f = 0; f < board::kRemoteButtons; ++f) {
        const char* function = board::kRemoteButtonNames[f];
        std::optional<uint32_t> code;
        if (remote.keys[f] >= 0) {
            code = DecodedCode(d, encoder.Value(d.buttons[remote.keys[f]]), *c.protocol);
        }
        if (code && learnt.insert(*code).second) {
            char text[16];
            std::snprintf(text, sizeof text, "0x%x", *code);
            want[f] = text;
        } else {
            ASSERT_GE(f, board::RemoteButton("FAST_REWIND"))
                << function << " must be learnt: NEXT skips from step 6 on";
            function = "NEXT";
        }
        // Each press in full (its frame and min_repeat repeats) and a pause after it.
        board::Time length = 0;
        for (const board::IrFrame& frame :
             encoder.Press(d.buttons[remote.keys[board::RemoteButton(function)]])) {
            length += frame.period;
        }
        pause = std::max(pause, length + board::Seconds(0.3));
        script += std::string("press ") + function + "\nwait " +
                  std::to_string(board::ToSeconds(pause)) + "\n";
        end += pause;
    }
    script += "press VOL_UP\nwait 1\npress POWER\nwait 5\nkey x\n";
    const sim::RunResult result = Run(remote, script);
    EXPECT_EQ(result.stop, board::StopReason::kReturned);

    const std::string ini = disk_->Read("QARVO.INI");
    const auto keys = RcKeys(ini);
    ASSERT_EQ(keys.size(), 28u) << ini;
    for (int f = 0; f < board::kRemoteButtons; ++f) {
        EXPECT_EQ(keys.at(board::kRemoteButtonNames[f]), want[f]) << board::kRemoteButtonNames[f];
    }
    EXPECT_NE(ini.find("VOLUME=80\r\n"), std::string::npos) << ini;
    // POWER ended the run, long before the console key at the end.
    EXPECT_LT(result.endTime, end + board::Seconds(1 + 5));
}

// Remotes the firmware has no decoder for: every function held in turn while the dialog's first
// step waits; it still waits at the end (nothing learnt), the console key leaves it with nothing
// stored, and the run ends as it should.
using LircUndecodedRemote = LircRemoteTest;
TEST_P(LircUndecodedRemote, NothingIsLearntFromIt) {
    const RemoteCase& c = GetParam();
    const board::LircRemoteSpec remote = Remote(c);
    EXPECT_NE(sim::LircRemoteNotes(remote)[0].find("none of the jukebox's protocols"),
              std::string::npos);
    std::string script = "wait 0.5\n";
    int held = 0;
    for (int f = 0; f < board::kRemoteButtons; ++f) {
        if (remote.keys[f] >= 0) {
            script += std::string("hold ") + board::kRemoteButtonNames[f] + " 0.3\nwait 0.5\n";
            ++held;
        }
    }
    EXPECT_GE(held, 5);
    script += "wait 0.5\nkey x\n";
    const board::Time end = board::Seconds(0.5 + 0.5 * held + 0.4); // before the key
    EXPECT_EQ(Run(remote, script, {board::Seconds(0.4), end}).stop, board::StopReason::kReturned);
    ASSERT_EQ(glass_.size(), 2u);
    EXPECT_EQ(glass_[1], glass_[0]); // "Press on remote control:" and "[ > ] (Play)"
    EXPECT_EQ(RcKeys(disk_->Read("QARVO.INI")).size(), 0u) << disk_->Read("QARVO.INI");
}

// One test of each remote, named by its file.
std::string FileName(const ::testing::TestParamInfo<RemoteCase>& info) {
    std::string name = info.param.file;
    name = name.substr(0, name.find('.'));
    for (char& ch : name) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Database, LircLearntRemote, ::testing::ValuesIn(kDecoded), FileName);

const RemoteCase kUndecoded[] = {
    {"rc6_mceusb.conf", std::nullopt, {}},
    {"sony_sirc12.conf", std::nullopt, {}},
    {"jvc.conf", std::nullopt, {}},
    {"kaseikyo_panasonic.conf", std::nullopt, {}},
    {"short_header_animax.conf", std::nullopt, {}},
    {"nec_creative_infra_dvd.conf", std::nullopt, {}},
};
INSTANTIATE_TEST_SUITE_P(Database, LircUndecodedRemote, ::testing::ValuesIn(kUndecoded), FileName);
