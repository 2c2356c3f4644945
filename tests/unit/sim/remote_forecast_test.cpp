// What the program tells of a lircd.conf remote before anything is pressed, held to what the
// firmware really makes of the same frames on the board: light through the receiver (with its
// distortion), DMA stamps, the timer-1 handler and the decoders.
#include "support/BoardTest.h"

#include "board/devices/IrReceiver.h"
#include "board/remote/lirc/LircEncoder.h"
#include "board/remote/lirc/LircRemote.h"
#include "sim/run/RemoteForecast.h"
#include "src/platform/services.h"
#include "src/remote/ircapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using board::kMillisecond;
using board::LircDefinition;
using board::Time;

namespace {

const std::string kFixtures = std::string(QARVO_SOURCE_DIR) + "/tests/fixtures/lirc/";

LircDefinition Load(const std::string& path) {
    std::vector<LircDefinition> remotes;
    std::string error;
    EXPECT_TRUE(board::LoadLircConf(path, &remotes, &error)) << error;
    return remotes.empty() ? LircDefinition{} : remotes.front();
}

board::LircRemoteSpec Remote(const std::string& file, const std::vector<std::string>& choices) {
    board::LircRemoteSpec remote;
    std::vector<std::string> notes;
    std::string error;
    EXPECT_TRUE(board::LoadLircRemote(kFixtures + file, choices, &remote, &notes, &error)) << error;
    return remote;
}

} // namespace

class RemoteForecastTest : public BoardTest {
protected:
    // The code the firmware's capture keeps for learning after the frame shone on the board's
    // receiver (0: none), from a capture started afresh.
    IrCode OnTheBoard(const std::vector<Time>& light) {
        auto* receiver = B().Find<board::IrReceiver>(board::kIrReceiverName);
        Time length = 0;
        for (Time d : light) {
            length += d;
        }
        receiver->Send(B().Now() + 20 * kMillisecond, light);
        IrCode code = 0;
        Fw([&] {
            IR_CaptureStart();
            RTOS_Sleep(static_cast<uint32_t>((length + 80 * kMillisecond) / kMillisecond));
            code = lastUnmatchedCode;
            IR_CaptureStop();
        });
        return code;
    }
};

// Every button of every fixture, its first press: where the forecast is not near a tolerance's
// edge, the firmware on the board learns exactly the code forecast (or nothing, as forecast).
// And the protocol each fixture's remote speaks to the firmware's decoders, as it is sent.
TEST_F(RemoteForecastTest, EveryFixtureButtonIsForecastAsTheFirmwareDecodesItOnTheBoard) {
    struct Protocol {
        const char* title;         // none: no decoder of the firmware's takes its frames
        const char* odd = nullptr; // a button whose code the firmware's decoder refuses
    };
    const std::map<std::string, Protocol> protocols = {
        {"rc5_hauppauge_350.conf", {"RC-5"}},
        {"rc5_streamzap.conf", {"RC-5"}},
        // KEY_AGAIN's command 0x88 is followed by 0x4B, not its complement.
        {"nec_leadtek_rm0010.conf", {"NEC", "KEY_AGAIN"}},
        {"nec_packard_bell.conf", {"NEC"}},
        {"nec_avermedia.conf", {"NEC"}},
        {"nec_dvico_ultraview.conf", {"NEC"}},
        {"nec_generic.conf", {"NEC"}},
        {"raw_leadtek.conf", {"NEC"}},
        {"short_header_samsung.conf", {"4.5 ms header"}},
        // 24 bits after the 4.5 ms header: the firmware wants 32.
        {"short_header_animax.conf", {nullptr}},
        // A NEC remote as a receiver measured it: a 9.3 ms header and 771 us pulses are beyond
        // what the firmware's decoder takes.
        {"nec_creative_infra_dvd.conf", {nullptr}},
        {"rc6_mceusb.conf", {nullptr}},
        {"sony_sirc12.conf", {nullptr}},
        {"jvc.conf", {nullptr}},
        {"kaseikyo_panasonic.conf", {nullptr}},
    };
    sim::FirmwareIrDecoder decoder;
    int compared = 0, files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures)) {
        const std::string file = entry.path().filename().string();
        SCOPED_TRACE(file);
        const LircDefinition d = Load(entry.path().string());
        if (!board::LircEncoder::Unsendable(d).empty()) {
            continue;
        }
        ++files;
        const auto known = protocols.find(file);
        for (const board::LircButton& button : d.buttons) {
            SCOPED_TRACE(button.name);
            const std::vector<Time> light = board::LircEncoder(d).Press(button)[0].light;
            const std::optional<uint32_t> forecast = decoder.Code(light);
            bool marginal = false;
            for (Time stretch : {board::IrReceiver::kMinStretch - board::IrReceiver::kStartJitter,
                                 board::IrReceiver::kMaxStretch}) {
                marginal = marginal || decoder.Code(sim::Stretched(light, stretch)) != forecast;
            }
            const IrCode heard = OnTheBoard(light);
            if (!marginal) {
                EXPECT_EQ(heard, forecast.value_or(0));
                ++compared;
            }
            if (known != protocols.end()) {
                const Protocol& p = known->second;
                const char* want = p.odd != nullptr && button.name == p.odd ? nullptr : p.title;
                EXPECT_STREQ(forecast ? sim::ProtocolTitle(*forecast) : nullptr, want);
            }
        }
    }
    EXPECT_GE(files, 18);
    EXPECT_GT(compared, 400);
}

// What a user is told at start about the remote in hand.
TEST(RemoteForecast, NotesSayTheProtocolTheUndecodableButtonsAndTheFunctionsWithoutOne) {
    std::vector<std::string> notes =
        sim::LircRemoteNotes(Remote("nec_leadtek_rm0010.conf", {"REPEAT=KEY_AGAIN"}));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "remote RM-0010: NEC, as the jukebox decodes it");
    EXPECT_EQ(notes[1],
              "remote RM-0010: the jukebox cannot decode the frames of KEY_AGAIN (REPEAT)");
    EXPECT_EQ(notes[2], "remote RM-0010: no button for PAUSE, PREV, DIMMER, BAL_LEFT, BAL_RIGHT, "
                        "BASS_BOOST "
                        "(--bind FUNCTION=BUTTON gives one): they cannot be pressed");

    notes = sim::LircRemoteNotes(Remote("rc6_mceusb.conf", {}));
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0], "remote mceusb: its frames are none of the jukebox's protocols (RC-5, NEC, "
                        "4.5 ms header); it is sent all the same, and the jukebox learns nothing "
                        "from it");

    // A remote recorded with 500 us pulses and 1500 us spaces for a 1: the receiver's stretch
    // of a pulse by up to 140 us takes the space below the decoder's 1400 us.
    notes = sim::LircRemoteNotes(Remote("nec_dvico_ultraview.conf", {"PLAY=play", "STOP=stop"}));
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[1], "remote DViCO_Utraview: the frames of all its buttons lie so near the edge "
                        "of the decoder's tolerance that the receiver's stretch of each pulse can "
                        "take them beyond it: they may be missed");

    // 14 bits after the start bit: the decoder keeps 13, so buttons two apart in the last bit
    // are one to it.
    notes = sim::LircRemoteNotes(Remote("rc5_streamzap.conf", {}));
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[0], "remote Streamzap_PC_Remote: RC-5, as the jukebox decodes it");
    EXPECT_NE(notes[1].find(": one button to it, learnt once (skip the second with NEXT)"),
              std::string::npos)
        << notes[1];
}
