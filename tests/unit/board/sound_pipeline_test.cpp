// The decoder's sound path on threads: whatever the number of decoding threads and however few
// frames it may hold, the sinks get the blocks and samples that decoding on the board's own thread
// gives, in the same order, a WAV file written by the threads is the same byte for byte, with or
// without an ordered sink beside it (one that comes and goes within streams among them), and the
// frames held stay within the bound.
#include "support/Mp3Clip.h"
#include "support/PcmCapture.h"
#include "support/TempFolder.h"

#include "board/devices/MpegFrame.h"
#include "board/sound/SoundPipeline.h"
#include "sim/sound/WavSink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

using board::SoundPipeline;
using board::Time;

namespace {

struct ClipFrame {
    size_t at;
    board::MpegFrame frame;
};

// The frames of a clip, past its ID3v2 tag, as the decoder's sync search finds them.
std::vector<ClipFrame> FramesOf(const std::vector<uint8_t>& file) {
    std::vector<ClipFrame> frames;
    size_t at = 0;
    if (file.size() > 10 && std::memcmp(file.data(), "ID3", 3) == 0) {
        at = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
    }
    while (at + 4 <= file.size()) {
        const auto f =
            board::ParseMpegHeader((uint32_t{file[at]} << 24) | (uint32_t{file[at + 1]} << 16) |
                                   (uint32_t{file[at + 2]} << 8) | file[at + 3]);
        if (!f || at + static_cast<size_t>(f->length) > file.size()) {
            ++at;
            continue;
        }
        frames.push_back({at, *f});
        at += static_cast<size_t>(f->length);
    }
    return frames;
}

// Drives a pipeline as the VS1001 model does: tracks with resets between them, the volume and
// the bass changed mid-track, a frame cut by a reset, the test sine, rates that change.
class Session {
public:
    explicit Session(SoundPipeline& p) : p_(p) {}

    void Track(const char* name, int repeat, uint16_t vol, bool bass) {
        const std::vector<uint8_t> file = ReadClip(name);
        ASSERT_FALSE(file.empty()) << name;
        const std::vector<ClipFrame> frames = FramesOf(file);
        p_.Restart();
        bool follows = false;
        for (int r = 0; r < repeat; ++r) {
            for (size_t k = 0; k < frames.size(); ++k) {
                const board::MpegFrame& f = frames[k].frame;
                const bool change = r == repeat / 2 && k == frames.size() / 2;
                p_.Frame(file.data() + frames[k].at, f, change ? vol ^ 0x0A0A : vol,
                         change ? !bass : bass);
                Play(f.rate, f.samples, follows);
                follows = true;
            }
        }
    }
    // A frame of which only a part plays before the decoder is reset.
    void CutFrame(const char* name) {
        const std::vector<uint8_t> file = ReadClip(name);
        const std::vector<ClipFrame> frames = FramesOf(file);
        ASSERT_GT(frames.size(), 3u);
        p_.Restart();
        const board::MpegFrame& f = frames[3].frame;
        p_.Frame(file.data() + frames[3].at, f, 0, false);
        p_.Play(t_, f.rate, 0, 100, false);
        p_.Play(t_ + 1, f.rate, 100, 200, true);
        t_ += 2 * board::kSecond;
    }
    void Sine(int rate, bool bass) {
        for (int k = 0; k < 4; ++k) {
            p_.Sine(static_cast<uint64_t>(k) * 1024, 1024, 16, rate, 0x0400, bass);
            Play(rate, 1024, k > 0);
        }
    }
    void Finish() { p_.Finish(t_ + board::kSecond); }

private:
    void Play(int rate, int samples, bool follows) {
        p_.Play(t_, rate, 0, samples, follows);
        t_ += static_cast<Time>(samples) * board::kSecond / rate;
    }
    SoundPipeline& p_;
    Time t_ = 0;
};

struct Heard {
    std::vector<PcmCapture::Block> blocks;
    std::vector<int16_t> samples;
    Time finished = -1;
    int peakHeld = 0;
    std::string wav;
};

// The recorder (an ordered sink beside the WAV file): none, from start to end, or added within
// the first stream, removed within the second and added again within the fourth.
enum class Recorder { kNone, kThroughout, kComesAndGoes };

Heard Hear(int threads, int maxHeld, Recorder recorder = Recorder::kThroughout) {
    PcmCapture pcm;
    Heard heard;
    TempFolder folder;
    const std::string path = folder.Path() + "/out.wav";
    {
        sim::WavSink wav;
        std::string error;
        EXPECT_TRUE(wav.Open(path, &error)) << error;
        SoundPipeline p(threads, maxHeld);
        if (recorder == Recorder::kThroughout) {
            p.AddSink(&pcm);
        }
        p.AddSink(&wav);
        const bool comes = recorder == Recorder::kComesAndGoes;
        Session s(p);
        s.Track("mpeg1_128k.mp3", 3, 0x0000, false);
        if (comes) {
            p.AddSink(&pcm);
        }
        s.Track("vbr.mp3", 2, 0x0810, true);
        if (comes) {
            p.RemoveSink(&pcm);
        }
        s.CutFrame("mpeg1_128k.mp3");
        s.Sine(16000, true);
        if (comes) {
            p.AddSink(&pcm);
        }
        s.Track("mpeg2_22k.mp3", 2, 0x2020, false);
        s.Track("mpeg25_8k.mp3", 3, 0x0000, true);
        s.Track("layer2_44k.mp3", 3, 0x0000, false);
        s.Finish();
        heard.peakHeld = p.PeakFramesHeld();
        p.RemoveSink(&pcm);
        p.RemoveSink(&wav);
        EXPECT_TRUE(wav.Close(&error)) << error;
    }
    std::ifstream in(path, std::ios::binary);
    heard.wav.assign(std::istreambuf_iterator<char>(in), {});
    heard.blocks = pcm.blocks;
    heard.samples = pcm.samples;
    heard.finished = pcm.finishedAt;
    return heard;
}

} // namespace

TEST(SoundPipelineTest, SameSoundWhateverTheThreadsAndTheBound) {
    const Heard one = Hear(0, SoundPipeline::kMaxHeld);
    const Heard oneComing = Hear(0, SoundPipeline::kMaxHeld, Recorder::kComesAndGoes);
    ASSERT_GT(one.samples.size(), 100000u);
    ASSERT_GT(one.finished, 0);
    ASSERT_GT(one.wav.size(), 44u + 4 * 100000u);
    ASSERT_GT(oneComing.samples.size(), 0u);
    ASSERT_LT(oneComing.samples.size(), one.samples.size());
    struct Case {
        const char* what;
        int threads;
        int maxHeld;
        Recorder recorder = Recorder::kThroughout;
    };
    const Case cases[] = {
        {"one thread", 1, SoundPipeline::kMaxHeld},
        {"two threads", 2, SoundPipeline::kMaxHeld},
        {"many threads", 7, SoundPipeline::kMaxHeld},
        // The board waits for the workers every few frames, within a stream and across.
        {"many threads, a few frames held", 7, 5},
        {"one thread, one frame held", 1, 1},
        {"many threads, the WAV file alone", 7, SoundPipeline::kMaxHeld, Recorder::kNone},
        {"many threads, the WAV file alone, a few frames held", 7, 5, Recorder::kNone},
        {"one thread, the WAV file alone, one frame held", 1, 1, Recorder::kNone},
        // The recorder's blocks in order from where it came, across streams decoded side by side.
        {"many threads, the recorder comes and goes", 7, SoundPipeline::kMaxHeld,
         Recorder::kComesAndGoes},
        {"two threads, the recorder comes and goes, a few frames held", 2, 5,
         Recorder::kComesAndGoes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Heard h = Hear(c.threads, c.maxHeld, c.recorder);
        EXPECT_TRUE(h.wav == one.wav);
        EXPECT_LE(h.peakHeld, c.maxHeld);
        if (c.recorder == Recorder::kNone) {
            continue;
        }
        const Heard& want = c.recorder == Recorder::kComesAndGoes ? oneComing : one;
        ASSERT_EQ(h.blocks.size(), want.blocks.size());
        for (size_t i = 0; i < h.blocks.size(); ++i) {
            ASSERT_EQ(h.blocks[i].start, want.blocks[i].start) << i;
            ASSERT_EQ(h.blocks[i].rate, want.blocks[i].rate) << i;
            ASSERT_EQ(h.blocks[i].frames, want.blocks[i].frames) << i;
            ASSERT_EQ(h.blocks[i].follows, want.blocks[i].follows) << i;
        }
        EXPECT_TRUE(h.samples == want.samples);
        EXPECT_EQ(h.finished, want.finished);
    }
}
