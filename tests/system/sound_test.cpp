// The whole jukebox playing a track into the WAV file: a lame clip at 44.1 kHz, at full volume,
// comes out sample for sample as libmpg123 decodes the file itself, in a file as long as the run;
// the demo disk's tracks played with presses between them give the same file byte for byte
// whatever the number of threads that decode the sound.
#include "support/DemoDisk.h"
#include "support/Mp3Clip.h"
#include "support/ProgramFolder.h"
#include "support/SystemRun.h"
#include "support/TempFolder.h"

#include "sim/run/Runner.h"
#include "sim/sound/Resample44k.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

TEST(SoundTest, AutoplayedTrackReachesTheWavFileSampleForSample) {
    TempFolder a, c;
    LayProgramFolder(a.Path());
    std::ofstream(std::filesystem::path(a.Path()) / "QARVO.INI", std::ios::binary)
        << "[SETTINGS]\r\nVOLUME=100\r\nAUTOPLAY=C:\\CLIP.MP3\r\n"
        << kLearntRemote;
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    std::ofstream(std::filesystem::path(c.Path()) / "CLIP.MP3", std::ios::binary)
        .write(reinterpret_cast<const char*>(clip.data()),
               static_cast<std::streamsize>(clip.size()));

    sim::RunOptions options;
    options.board.drives = {{'A', a.Path()}, {'C', c.Path()}};
    options.untilSeconds = 6;
    options.wavFile = a.Path() + "/out.wav";
    options.recordServices = false;
    SystemRun run;
    const sim::RunResult result = run.Run(options);
    EXPECT_EQ(result.stop, board::StopReason::kTimeLimit) << run->ConsoleText();

    SF_INFO info{};
    SNDFILE* f = sf_open(options.wavFile.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> wav(static_cast<size_t>(info.frames * 2));
    sf_readf_short(f, wav.data(), info.frames);
    sf_close(f);
    EXPECT_EQ(static_cast<uint64_t>(info.frames), sim::Resample44k::FrameAt(result.endTime));

    // The clip's sound lies in the file whole, at the offset its first sound has there.
    const ReferencePcm ref = DecodeDirectly(clip);
    auto firstSound = [](const std::vector<int16_t>& s) {
        return std::find_if(s.begin(), s.end(), [](int16_t v) { return v != 0; }) - s.begin();
    };
    const ptrdiff_t r0 = firstSound(ref.stereo), w0 = firstSound(wav);
    ASSERT_LT(w0, static_cast<ptrdiff_t>(wav.size())) << "no sound in the file";
    const ptrdiff_t offset = w0 - r0;
    ASSERT_GE(offset, 0);
    ASSERT_EQ(offset % 2, 0);
    ASSERT_LE(static_cast<size_t>(offset) + ref.stereo.size(), wav.size());
    EXPECT_TRUE(std::equal(ref.stereo.begin(), ref.stereo.end(), wav.begin() + offset));
    EXPECT_TRUE(std::all_of(wav.begin() + offset + static_cast<ptrdiff_t>(ref.stereo.size()),
                            wav.end(), [](int16_t v) { return v == 0; }))
        << "silence after the track";
}

// Tracks of 44.1, 32 and 22.05 kHz (stereo, joint stereo, mono) in a row, with the volume turned
// down in the middle of one, the bass enhancer switched on, a seek and a skip to the next track
// (each a reset of the decoder): the WAV file is the same, byte for byte, decoded on the board's
// thread or on one, two or many threads of its own.
TEST(SoundTest, TheWavFileIsTheSameWhateverTheDecodingThreads) {
    auto play = [](int threads) {
        DemoDisk disk;
        disk.AddSettings("AUTOPLAY=C:\\MUSIC\r\n");
        const std::string wav = (disk / "out.wav").string();
        disk.Run("wait 1.5\npress VOL_DOWN\nwait 1\npress BASS_BOOST\nwait 4\npress FAST_FORWARD\n"
                 "wait 3\npress NEXT\nwait 12\npress VOL_UP\nwait 4\nkey x\n",
                 40, [&](sim::RunOptions& o) {
                     o.wavFile = wav;
                     o.soundThreads = threads;
                 });
        EXPECT_GE(disk.Tracks().size(), 4u);
        std::ifstream in(wav, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string alone = play(0);
    ASSERT_GT(alone.size(), 44u + 20 * 44100 * 4) << "20 s of sound";
    EXPECT_NE(alone.find_first_not_of('\0', 44), std::string::npos);
    for (int threads : {1, 2, 9}) {
        SCOPED_TRACE(threads);
        const std::string heard = play(threads);
        ASSERT_EQ(heard.size(), alone.size());
        EXPECT_TRUE(heard == alone);
    }
}
