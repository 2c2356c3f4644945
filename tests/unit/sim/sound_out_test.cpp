// The sound outputs: the WAV file of everything the decoder played (as long as the virtual time
// it covers, 44.1 kHz streams sample for sample, others resampled, mono on both channels), and
// the live queue's policy against drift.
#include "support/BoardTest.h"
#include "support/Mp3Clip.h"
#include "support/SdiFeed.h"
#include "support/TempFolder.h"

#include "board/devices/Vs1001.h"
#include "sim/sound/LiveSound.h"
#include "sim/sound/Resample44k.h"
#include "sim/sound/WavSink.h"

#include <sndfile.h>
#include <soxr.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using board::kMillisecond;
using board::kSecond;
using board::Time;
using sim::Resample44k;

namespace {

struct Wav {
    int rate = 0, channels = 0;
    std::vector<int16_t> samples;
};

Wav ReadWav(const std::string& path) {
    Wav w;
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (f == nullptr) {
        return w;
    }
    w.rate = info.samplerate;
    w.channels = info.channels;
    w.samples.resize(static_cast<size_t>(info.frames * info.channels));
    sf_readf_short(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

} // namespace

class SoundOutTest : public BoardTest {
protected:
    // Plays the pieces (clip bytes, then a pause) through the decoder into a WAV file, up to
    // virtual time `end`; returns the file and the time each piece's first frame started.
    Wav Record(const std::vector<std::pair<std::vector<uint8_t>, Time>>& pieces, Time end,
               std::vector<Time>* starts = nullptr) {
        auto* vs = B().Find<board::Vs1001>(board::kVs1001Name);
        sim::WavSink wav;
        std::string error;
        EXPECT_TRUE(wav.Open(folder_.Path() + "/out.wav", &error)) << error;
        vs->AddSink(&wav);
        EnableDecoderPort(B());
        Fw([&] {
            B().Advance(100 * kMillisecond); // silence first
            for (const auto& [bytes, pause] : pieces) {
                const uint64_t before = vs->FramesDecoded();
                StreamToDecoder(B(), bytes);
                while (vs->FramesDecoded() == before) {
                    B().Idle();
                }
                if (starts != nullptr) {
                    starts->push_back(B().Now());
                }
                B().Advance(pause);
            }
            B().RunUntil(end);
        });
        vs->FinishSound();
        vs->RemoveSink(&wav);
        EXPECT_TRUE(wav.Close(&error)) << error;
        return ReadWav(folder_.Path() + "/out.wav");
    }

    TempFolder folder_;
};

TEST_F(SoundOutTest, A44kStreamAtFullVolumeIsWrittenSampleForSample) {
    const std::vector<uint8_t> clip = ReadClip("mpeg1_128k.mp3");
    const ReferencePcm ref = DecodeDirectly(clip);
    const Time end = board::Seconds(2.5);
    std::vector<Time> starts;
    const Wav wav = Record({{clip, 0}}, end, &starts);
    ASSERT_EQ(wav.rate, 44100);
    ASSERT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.samples.size() / 2, Resample44k::FrameAt(end)) << "as long as the run";
    const size_t at = 2 * Resample44k::FrameAt(starts[0]);
    ASSERT_LE(at + ref.stereo.size(), wav.samples.size());
    for (size_t i = 0; i < wav.samples.size(); ++i) {
        const int16_t want =
            i >= at && i < at + ref.stereo.size() ? ref.stereo[i - at] : int16_t{0};
        ASSERT_EQ(wav.samples[i], want) << "sample " << i;
    }
}

TEST_F(SoundOutTest, OtherRatesAreResampledAndTheGapsKeptAsSilence) {
    struct Case {
        const char* clip;
        bool mono;
    };
    for (const Case c : {Case{"mpeg2_22k.mp3", false}, Case{"mpeg25_8k.mp3", true}}) {
        SCOPED_TRACE(c.clip);
        SetUp();
        const std::vector<uint8_t> clip = ReadClip(c.clip);
        const ReferencePcm ref = DecodeDirectly(clip);
        const double seconds = static_cast<double>(ref.stereo.size() / 2) / ref.rate;
        // The clip, a second of nothing, the clip again, and a tail of nothing.
        std::vector<Time> starts;
        const Time end = board::Seconds(2 * seconds + 2.5);
        const Wav wav = Record({{clip, board::Seconds(seconds + 1.0)}, {clip, 0}}, end, &starts);
        ASSERT_EQ(wav.rate, 44100);
        EXPECT_EQ(wav.samples.size() / 2, Resample44k::FrameAt(end));
        // Sound where the clip played, silence around it; mono alike on both channels.
        auto energy = [&](Time from, Time to) {
            double sum = 0;
            const uint64_t last =
                std::min<uint64_t>(Resample44k::FrameAt(to), wav.samples.size() / 2);
            for (uint64_t f = Resample44k::FrameAt(from); f < last; ++f) {
                sum += std::abs(wav.samples[2 * f]) + std::abs(wav.samples[2 * f + 1]);
            }
            return sum;
        };
        EXPECT_EQ(energy(0, starts[0]), 0);
        for (Time start : starts) {
            EXPECT_GT(energy(start + 100 * kMillisecond,
                             start + board::Seconds(seconds) - 100 * kMillisecond),
                      0);
            // Nothing beyond the clip but the resampler's short ring.
            EXPECT_EQ(energy(start + board::Seconds(seconds) + 20 * kMillisecond,
                             start + board::Seconds(seconds + 0.9)),
                      0);
        }
        if (c.mono) {
            for (size_t f = 0; f < wav.samples.size() / 2; ++f) {
                ASSERT_EQ(wav.samples[2 * f], wav.samples[2 * f + 1]) << f;
            }
        }
    }
}

// The WAV file is written where each block belongs, each stream by a writer of its own and in any
// order: it holds exactly the stream Resample44k makes of the same blocks in order, also over a
// longer file of garbage that was there before (its silences written, its tail cut). The blocks:
// a 44.1 kHz stream cut by a starved gap, a 32 kHz stream whose end reaches past the time the
// next stream starts (that one then begins where it ends), a 22.05 kHz stream, and a 44.1 kHz
// block that starts within the frame before it ends.
TEST(WavSinkTest, StreamsWrittenInAnyOrderLieWhereTheInOrderStreamPutsThem) {
    struct Piece {
        int stream, rate;
        size_t frames;
        board::Time start;
        bool follows;
    };
    std::vector<Piece> pieces;
    board::Time t = 7 * kMillisecond;
    auto run = [&](int stream, int rate, int blocks, size_t frames, bool gapAfter) {
        for (int k = 0; k < blocks; ++k) {
            pieces.push_back({stream, rate, frames, t, k > 0});
            t += board::Seconds(static_cast<double>(frames) / rate);
        }
        if (gapAfter) {
            t += 30 * kMillisecond;
        }
    };
    run(0, 44100, 6, 1152, true);
    run(0, 44100, 4, 1152, false); // starved between: a run of its own in the same stream
    run(1, 32000, 7, 1152, false);
    t -= 300 * board::kMicrosecond; // the next stream starts within its last frame
    run(2, 44100, 3, 1152, true);
    run(3, 22050, 9, 576, false);
    t -= 300 * board::kMicrosecond; // within the frame before
    run(4, 44100, 2, 1000, false);
    const board::Time end = t + 50 * kMillisecond;

    std::vector<std::vector<int16_t>> samples;
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::vector<int16_t> s(2 * pieces[i].frames);
        for (size_t k = 0; k < s.size(); ++k) {
            s[k] = static_cast<int16_t>(8000 * std::sin(0.01 * static_cast<double>(k + 977 * i)));
        }
        samples.push_back(std::move(s));
    }
    auto block = [&](size_t i) {
        board::SoundBlock b;
        b.start = pieces[i].start;
        b.rate = pieces[i].rate;
        b.samples = samples[i].data();
        b.frames = pieces[i].frames;
        b.follows = pieces[i].follows;
        return b;
    };

    std::vector<int16_t> want;
    Resample44k stream(
        [&](const int16_t* s, size_t n, bool) { want.insert(want.end(), s, s + 2 * n); });
    for (size_t i = 0; i < pieces.size(); ++i) {
        stream.Play(block(i));
    }
    stream.SilenceUntil(end);

    TempFolder folder;
    const std::string path = folder.Path() + "/laid.wav";
    std::ofstream(path, std::ios::binary) << std::string(3 * 2 * want.size() + 7, '\xAB');
    sim::WavSink wav;
    std::string error;
    ASSERT_TRUE(wav.Open(path, &error)) << error;
    std::vector<board::LaidSink::Place> places;
    for (size_t i = 0; i < pieces.size(); ++i) {
        places.push_back(wav.Lay(block(i)));
    }
    for (int s = 4; s >= 0; --s) { // the last stream first
        auto writer = wav.NewWriter();
        for (size_t i = 0; i < pieces.size(); ++i) {
            if (pieces[i].stream == s) {
                writer->Write(block(i), places[i]);
            }
        }
        writer->End();
    }
    wav.Finish(end);
    ASSERT_TRUE(wav.Close(&error)) << error;
    const Wav got = ReadWav(path);
    EXPECT_EQ(got.rate, 44100);
    ASSERT_EQ(got.samples.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got.samples[i], want[i]) << "frame " << i / 2;
    }
    // Both streams that start early begin where the one before ends.
    int late = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        late += places[i].fresh && places[i].at > Resample44k::FrameAt(pieces[i].start) ? 1 : 0;
    }
    EXPECT_EQ(late, 2);
}

// A writer let go in the middle of a resampled run (a pipeline stopped before the end) stops its
// converting thread at once (no hang, nothing written after), and the file still closes.
TEST(WavSinkTest, AWriterLetGoInTheMiddleOfARunStopsAtOnce) {
    TempFolder folder;
    sim::WavSink wav;
    std::string error;
    ASSERT_TRUE(wav.Open(folder.Path() + "/cut.wav", &error)) << error;
    std::vector<int16_t> tone(2 * 1152, 3000);
    board::SoundBlock block;
    block.rate = 32000;
    block.samples = tone.data();
    block.frames = 1152;
    {
        auto writer = wav.NewWriter();
        for (int k = 0; k < 200; ++k) {
            block.start = k * board::Seconds(1152.0 / 32000);
            block.follows = k > 0;
            writer->Write(block, wav.Lay(block));
        }
    }
    EXPECT_TRUE(wav.Close(&error)) << error;
}

// Where a run ends is laid out from its length alone, before its samples exist: the length is
// what libsoxr itself gives for the run, drained, at every rate and in pieces of any size; and
// a file that cannot be sought is refused at once (a device that can, /dev/null, is taken).
TEST(WavSinkTest, ARunIsAsLongAsLibsoxrMakesItAndAFileThatCannotBeSoughtIsRefused) {
    std::vector<int16_t> in(2 * 123457, 1000);
    for (int rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 48000}) {
        for (size_t frames : {size_t{1}, size_t{100}, size_t{576}, size_t{4000}, in.size() / 2}) {
            soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
            io.flags |= SOXR_NO_DITHER;
            const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
            soxr_t soxr = soxr_create(rate, 44100, 2, nullptr, &io, &quality, nullptr);
            ASSERT_NE(soxr, nullptr);
            std::vector<int16_t> out(2 * 8192);
            size_t given = 0, taken = 0, done = 0;
            while (taken < frames) {
                size_t used = 0;
                soxr_process(soxr, in.data() + 2 * taken, std::min<size_t>(frames - taken, 333),
                             &used, out.data(), 8192, &done);
                taken += used;
                given += done;
            }
            do {
                soxr_process(soxr, nullptr, 0, nullptr, out.data(), 8192, &done);
                given += done;
            } while (done > 0);
            soxr_delete(soxr);
            EXPECT_EQ(given, sim::Run44k::Length(rate, frames)) << rate << " Hz, " << frames;
        }
    }
    std::string error;
    {
        sim::WavSink null; // a device that can be sought takes it, uncut
        ASSERT_TRUE(null.Open("/dev/null", &error)) << error;
        null.Finish(board::kSecond);
        EXPECT_TRUE(null.Close(&error)) << error;
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    sim::WavSink wav;
    EXPECT_FALSE(wav.Open("/dev/fd/" + std::to_string(fds[1]), &error));
    EXPECT_NE(error.find("Illegal seek"), std::string::npos) << error;
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(LiveSoundTest, QueueStaysWithinItsBoundsWhateverTheDeviceDoes) {
    using sim::LiveSound;
    struct Case {
        size_t queued, frames;
        bool silence;
        size_t preroll, take;
    };
    const Case cases[] = {
        {5000, 1152, false, 0, 1152},               // steady: all of it
        {0, 1152, false, LiveSound::kTarget, 1152}, // ran dry: primed first
        // The edge of running dry, a frame either side: below kLow it is primed to kTarget.
        {LiveSound::kLow - 1, 1152, false, LiveSound::kTarget - LiveSound::kLow + 1, 1152},
        {LiveSound::kLow, 1152, false, 0, 1152},
        {LiveSound::kMaxQueued - 100, 1152, false, 0, 100}, // overrun: the excess goes
        {LiveSound::kMaxQueued + 5, 1152, false, 0, 0},
        {0, 44100 * 60, true, 0, LiveSound::kTarget}, // a minute's gap: 100 ms
        {LiveSound::kTarget, 4096, true, 0, 0},
    };
    for (const Case& c : cases) {
        const LiveSound::Plan p = LiveSound::PlanQueue(c.queued, c.frames, c.silence);
        EXPECT_EQ(p.preroll, c.preroll) << c.queued << " " << c.frames;
        EXPECT_EQ(p.take, c.take) << c.queued << " " << c.frames;
    }
    // A device a little slower than the producer for an hour: the latency never passes the
    // ceiling, so the drift does not grow.
    size_t queued = 0, most = 0;
    for (int block = 0; block < 3600 * 44100 / 1152; ++block) {
        const LiveSound::Plan p = LiveSound::PlanQueue(queued, 1152, false);
        queued += p.preroll + p.take;
        most = std::max(most, queued);
        queued -= std::min<size_t>(queued, 1150); // the device plays 1150 per block
    }
    EXPECT_LE(most, LiveSound::kMaxQueued);
}

// SDL's own drivers stand in for a sound card: the dummy device takes the stream; a driver that
// does not exist is refused with SDL's reason, which the program prints once before going on.
TEST(LiveSoundTest, OpensADeviceOrSaysWhyNot) {
    std::vector<int16_t> tone(2 * 1152);
    for (size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<int16_t>((i % 64) * 256);
    }
    {
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        sim::LiveSound sound;
        std::string error;
        ASSERT_TRUE(sound.Open(&error)) << error;
        board::SoundBlock block;
        block.rate = 44100;
        block.samples = tone.data();
        block.frames = 1152;
        for (int k = 0; k < 5; ++k) { // with the priming, within the ceiling
            block.start = k * board::Seconds(1152.0 / 44100);
            block.follows = k > 0;
            sound.Play(block);
        }
        EXPECT_EQ(sound.Dropped(), 0u);
        // SDL's event loop comes with the sound; its signal handlers must not: a SIGTERM
        // taken for a quit event nobody reads would leave the program running.
        struct sigaction term {};
        sigaction(SIGTERM, nullptr, &term);
        EXPECT_EQ(term.sa_handler, SIG_DFL) << "kill would not end the program";
    }
    {
        ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
        sim::LiveSound sound;
        std::string error;
        EXPECT_FALSE(sound.Open(&error));
        EXPECT_FALSE(error.empty());
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

namespace {

// Waits (at most 20 s of wall clock) until the sound's status reads `want`.
bool StatusBecomes(const sim::LiveSound& sound, const std::string& want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (sound.Status() != want) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace

// SDL's disk driver writes the device's sound to the file SDL_DISKAUDIOFILE names, and takes a
// failed write for a device that went away, as an unplugged card. The name is a link the test
// turns: to /dev/full (the device opens, then is lost at its first write), into a folder that is
// not there (no device opens), to a file (the device works). Each time the sound comes back by
// itself, opened again, and the status says what happens meanwhile.
TEST(LiveSoundTest, ALostOrMissingDeviceIsOpenedAgain) {
    TempFolder dir;
    const std::filesystem::path link = std::filesystem::path(dir.Path()) / "device.raw";
    const std::filesystem::path good = std::filesystem::path(dir.Path()) / "good.raw";
    auto point = [&](const std::filesystem::path& to) {
        const std::filesystem::path next = link.string() + ".next";
        std::filesystem::create_symlink(to, next);
        std::filesystem::rename(next, link); // at once: an open sees the old or the new
    };
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", link.c_str(), 1);
    std::vector<int16_t> tone(2 * 1152, 1000);
    board::SoundBlock block;
    block.rate = 44100;
    block.samples = tone.data();
    block.frames = 1152;
    {
        point("/dev/full");
        sim::LiveSound sound(std::chrono::milliseconds(50));
        std::string error;
        ASSERT_TRUE(sound.Open(&error)) << error;
        EXPECT_TRUE(StatusBecomes(sound, "sound: device lost, retrying")) << sound.Status();
        EXPECT_TRUE(sound.Retrying());
        sound.Play(block); // dropped without a device, and nothing breaks
        point(good);
        EXPECT_TRUE(StatusBecomes(sound, "sound: disk")) << sound.Status();
        EXPECT_EQ(sound.Reopened(), 1u);
        EXPECT_FALSE(sound.Retrying());
        block.start = board::Seconds(1);
        sound.Play(block);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::filesystem::file_size(good) == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_GT(std::filesystem::file_size(good), 0u) << "the device plays again";
    }
    {
        point(std::filesystem::path(dir.Path()) / "later" / "device.raw");
        sim::LiveSound sound(std::chrono::milliseconds(50));
        std::string error;
        EXPECT_FALSE(sound.Open(&error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(sound.Retrying()) << "a failed open is tried again";
        EXPECT_EQ(sound.Status(), "no sound device (" + error + "), retrying");
        std::filesystem::create_directory(std::filesystem::path(dir.Path()) / "later");
        EXPECT_TRUE(StatusBecomes(sound, "sound: disk")) << sound.Status();
        EXPECT_EQ(sound.Reopened(), 1u);
    }
    ::unsetenv("SDL_DISKAUDIOFILE");
    ::unsetenv("SDL_AUDIODRIVER");
}
