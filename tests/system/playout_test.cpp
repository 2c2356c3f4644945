// Every sample of every track: an album of mixed rates, modes and tags played through, sample
// for sample against libmpg123 decoding each file itself, with the silences between the tracks
// measured; seeks at many moments of CBR and VBR tracks; files that are not music left within
// seconds; big cover art that costs no time; a card that fails in the middle of a track.
#include "board/devices/Vs1001.h"
#include "support/DemoDisk.h"
#include "support/Mp3Clip.h"
#include "support/PcmCapture.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using board::kSecond;
using board::Time;
using board::ToSeconds;

// A folder laid once per test process by a tool of the repository (tools/make_*.sh), with
// the environment given before the command.
fs::path LaidOnce(const std::string& name, const std::string& command) {
    const fs::path dir =
        fs::path(::testing::TempDir()) / ("qarvo." + name + "." + std::to_string(::getpid()));
    if (!fs::exists(dir)) {
        const std::string line = command + " '" + dir.string() + "' >/dev/null";
        if (std::system(line.c_str()) != 0) {
            ADD_FAILURE() << line << " failed";
        }
        static std::vector<fs::path> laid;
        if (laid.empty()) {
            std::atexit([] {
                std::error_code ec;
                for (const fs::path& p : laid) {
                    fs::remove_all(p, ec);
                }
            });
        }
        laid.push_back(dir);
    }
    return dir;
}

const fs::path& Album() {
    static const fs::path dir =
        LaidOnce("album", "'" QARVO_SOURCE_DIR "/tools/make_test_album.sh'");
    return dir;
}

std::vector<uint8_t> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// An unbroken stretch of sound as the decoder handed it on: from one decoder reset (or
// starvation) to the next.
struct Stretch {
    Time start = 0, end = 0;
    int rate = 0;
    std::vector<int16_t> pcm; // stereo
};

std::vector<Stretch> Stretches(const PcmCapture& capture) {
    std::vector<Stretch> out;
    size_t at = 0;
    for (const PcmCapture::Block& b : capture.blocks) {
        if (out.empty() || !b.follows || b.rate != out.back().rate) {
            out.push_back(Stretch{b.start, b.start, b.rate, {}});
        }
        Stretch& s = out.back();
        s.pcm.insert(s.pcm.end(), capture.samples.begin() + static_cast<ptrdiff_t>(at),
                     capture.samples.begin() + static_cast<ptrdiff_t>(at + 2 * b.frames));
        at += 2 * b.frames;
        s.end = b.start + static_cast<Time>(b.frames) * kSecond / b.rate;
    }
    return out;
}

// The demo disk with full volume (the decoder then hands the samples on as decoded), a sound
// capture on the decoder and the given folder of music as C:\MUSIC\<name>.
class PlayoutDisk : public DemoDisk {
public:
    PlayoutDisk() {
        std::string ini = Folder().Read("A/QARVO.INI");
        ini.replace(ini.find("VOLUME=75"), 9, "VOLUME=100");
        Folder().Write("A/QARVO.INI", ini);
    }
    fs::path Music(const std::string& name) const { return *this / ("C/MUSIC/" + name); }
    void CopyIn(const fs::path& from, const std::string& name) const {
        fs::create_directories(Music(name));
        fs::copy(from, Music(name), fs::copy_options::recursive);
    }
    // The board (and its decoder) lives on in the base after the capture here is gone.
    ~PlayoutDisk() {
        if (decoder_ != nullptr) {
            decoder_->RemoveSink(&capture);
        }
    }
    sim::RunResult Play(const std::string& script, double until,
                        const std::function<void(sim::RunOptions&)>& setUp = {}) {
        return Run(script, until, setUp, [this](board::Board& b) {
            decoder_ = b.Find<board::Vs1001>(board::kVs1001Name);
            decoder_->AddSink(&capture);
        });
    }
    size_t Count(const std::string& text) {
        const std::string out = Runner().ConsoleOut();
        size_t n = 0;
        for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
            ++n;
        }
        return n;
    }
    PcmCapture capture;

private:
    board::Vs1001* decoder_ = nullptr;
};

} // namespace

// The album played from its folder to the end: each track is one unbroken stretch of sound
// that holds exactly the samples libmpg123 makes of the file, down to the last frame, in the
// folder's order, each once; the silence between two tracks is short. The 44.1 kHz tracks lie
// in the WAV file sample for sample.
TEST(Playout, AnAlbumPlaysEveryTrackWholeSampleForSample) {
    PlayoutDisk disk;
    disk.CopyIn(Album(), "ALBUM");
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\ALBUM\r\n");
    const std::string wav = (disk / "out.wav").string();
    disk.Play("wait 30\nkey x\n", 40, [&](sim::RunOptions& o) { o.wavFile = wav; });
    const std::vector<std::string> names = {"01CBR.MP3",  "02COVER.MP3",  "03MONO22.MP3",
                                            "04LOW8.MP3", "05TWOTAG.MP3", "06S48.MP3"};
    EXPECT_EQ(disk.Count("Reset VS1001"), 0u) << disk.Runner().ConsoleOut();

    const std::vector<Stretch> sound = Stretches(disk.capture);
    ASSERT_EQ(sound.size(), names.size());
    double longestGap = 0;
    std::vector<std::vector<int16_t>> at44k;
    for (size_t t = 0; t < names.size(); ++t) {
        SCOPED_TRACE(names[t]);
        const ReferencePcm ref = DecodeDirectly(FileBytes(Album() / names[t]));
        ASSERT_GT(ref.rate, 0);
        EXPECT_EQ(sound[t].rate, ref.rate);
        EXPECT_EQ(sound[t].pcm.size(), ref.stereo.size())
            << (static_cast<double>(ref.stereo.size()) - static_cast<double>(sound[t].pcm.size())) /
                   2 / ref.rate
            << " s missing";
        EXPECT_TRUE(sound[t].pcm == ref.stereo);
        if (ref.rate == 44100) {
            at44k.push_back(ref.stereo);
        }
        if (t > 0) {
            const double gap = ToSeconds(sound[t].start - sound[t - 1].end);
            EXPECT_GE(gap, 0);
            longestGap = std::max(longestGap, gap);
        }
    }
    EXPECT_LT(longestGap, 0.25);
    std::printf("longest silence between two tracks: %.3f s\n", longestGap);

    SF_INFO info{};
    SNDFILE* f = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr);
    std::vector<int16_t> file(static_cast<size_t>(info.frames * 2));
    sf_readf_short(f, file.data(), info.frames);
    sf_close(f);
    auto from = file.begin();
    for (const std::vector<int16_t>& track : at44k) {
        const auto found = std::search(from, file.end(), track.begin(), track.end());
        ASSERT_NE(found, file.end()) << "a 44.1 kHz track is not in the WAV file whole";
        EXPECT_EQ(std::search(found + 1, file.end(), track.begin(), track.end()), file.end());
        from = found + static_cast<ptrdiff_t>(track.size());
    }
}

namespace {

const fs::path& SeekTracks() {
    static const fs::path dir =
        LaidOnce("seek", "'" QARVO_SOURCE_DIR "/tools/make_seek_tracks.sh'");
    return dir;
}

// Where a stretch of sound lies in the reference, in frames: a piece of it a few MPEG frames
// in (by then the decoder's bit reservoir and filters are refilled after a seek) found in the
// reference's samples; -1 when it is not there. After a seek libmpg123's synthesis runs on its
// buffers in another order than when it decodes the file from its start, so a sample may
// differ from the reference's in its last bit.
long WhereInReference(const Stretch& s, const ReferencePcm& ref) {
    const size_t skip = 9216, piece = 2048; // frames
    if (s.pcm.size() < 2 * (skip + piece) || ref.stereo.size() < 2 * piece) {
        return -1;
    }
    const int16_t* want = s.pcm.data() + 2 * skip;
    const auto near = [](int16_t a, int16_t b) { return std::abs(a - b) <= 2; };
    for (size_t at = 0; at + 2 * piece <= ref.stereo.size(); at += 2) {
        const int16_t* have = ref.stereo.data() + at;
        size_t i = 0;
        while (i < 2 * piece && near(have[i], want[i])) {
            ++i;
        }
        if (i == 2 * piece) {
            return static_cast<long>(at / 2) - static_cast<long>(skip);
        }
    }
    return -1;
}

} // namespace

// FAST_FORWARD and FAST_REWIND at many moments of a long track, at a constant rate, VBR and a
// low rate: after each the sound comes back within a fraction of a second with no decoder
// reset, and it goes on from where the sound was when the key came, a twentieth of the track
// on or back (a rewind never goes forward).
TEST(Playout, SeeksAtManyMomentsResumeTheSoundAtOnceFromThePositionHeard) {
    struct Case {
        const char* file;
        double seconds; // the track's length
        bool cbr;       // a twentieth of its bytes is a twentieth of its time
    } cases[] = {{"CBR128.MP3", 60, true}, {"VBR.MP3", 60, false}, {"MONO22.MP3", 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PlayoutDisk disk;
        fs::create_directories(disk.Music("SEEK"));
        fs::copy_file(SeekTracks() / c.file, disk.Music("SEEK") / c.file);
        disk.AddSettings("AUTOPLAY=C:\\MUSIC\\SEEK\r\n");
        // Presses 1.1 to 1.9 s apart, so that they fall at every phase of the player's
        // second; forward, back, back, forward keeps the sound within the track.
        const double waits[] = {1.13, 1.37, 1.71, 1.29, 1.89, 1.53};
        const char* keys[] = {"FAST_FORWARD", "FAST_REWIND", "FAST_REWIND", "FAST_FORWARD"};
        std::string script = "wait 4\n";
        std::vector<double> at;
        std::vector<int> direction;
        double t = 4;
        for (int i = 0; t + 3 < c.seconds; ++i) {
            script += std::string("press ") + keys[i % 4] + "\nwait " +
                      std::to_string(waits[i % 6]) + "\n";
            at.push_back(t);
            direction.push_back(i % 4 == 0 || i % 4 == 3 ? 1 : -1);
            t += waits[i % 6];
        }
        disk.Play(script + "key ESC\n", t + 5);
        EXPECT_EQ(disk.Count("Reset VS1001"), 0u) << disk.Runner().ConsoleOut();

        const ReferencePcm ref = DecodeDirectly(FileBytes(SeekTracks() / c.file));
        const std::vector<Stretch> sound = Stretches(disk.capture);
        ASSERT_EQ(sound.size(), at.size() + 1) << "one stretch of sound per seek";
        long where = 0; // the first stretch is the track from its start
        double slowest = 0;
        for (size_t i = 0; i < at.size(); ++i) {
            SCOPED_TRACE("press " + std::to_string(i) + " at " + std::to_string(at[i]) + " s");
            const Stretch &before = sound[i], &after = sound[i + 1];
            const double resumed = ToSeconds(after.start) - at[i];
            EXPECT_GT(resumed, 0);
            EXPECT_LT(resumed, 0.25);
            slowest = std::max(slowest, resumed);
            const long next = WhereInReference(after, ref);
            ASSERT_GE(next, 0) << "the sound after the seek is not the track's";
            const double heard =
                static_cast<double>(where) / ref.rate + at[i] - ToSeconds(before.start);
            const double moved = static_cast<double>(next) / ref.rate - heard;
            EXPECT_EQ(moved > 0, direction[i] > 0) << moved;
            if (c.cbr) {
                // The key takes a remote's frame and a pass of the player to arrive.
                EXPECT_GT(moved, direction[i] * c.seconds / 20 - 0.15);
                EXPECT_LT(moved, direction[i] * c.seconds / 20 + 0.35);
            }
            where = next;
        }
        std::printf("%s: %zu seeks, sound back within %.3f s of the press\n", c.file, at.size(),
                    slowest);
    }
}

// A 200 MB file of zeros and a track followed by a 200 MB hole (sparse files, made here): the
// decoder finds no frames in the zeros and takes them as fast as they come; each file is left
// as unplayable within seconds, the track before the hole heard whole, and the next one plays.
TEST(Playout, FilesOfZerosAreLeftWithinSeconds) {
    PlayoutDisk disk;
    const fs::path junk = disk.Music("JUNK");
    fs::create_directories(junk);
    const uintmax_t big = 200u * 1024 * 1024;
    std::ofstream(junk / "01ZEROS.MP3").close();
    fs::resize_file(junk / "01ZEROS.MP3", big);
    fs::copy_file(Album() / "01CBR.MP3", junk / "02HOLE.MP3");
    fs::resize_file(junk / "02HOLE.MP3", big);
    fs::copy_file(Album() / "06S48.MP3", junk / "03GOOD.MP3");
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\JUNK\r\n");
    disk.Play("wait 25\nkey x\n", 30);
    EXPECT_EQ(disk.Count("no MPEG audio found, track ended\n"), 2u) << disk.Runner().ConsoleOut();

    const std::vector<Stretch> sound = Stretches(disk.capture);
    ASSERT_EQ(sound.size(), 2u);
    std::vector<uint8_t> hole = FileBytes(Album() / "01CBR.MP3");
    EXPECT_TRUE(sound[0].pcm == DecodeDirectly(hole).stereo) << "the track before the hole";
    EXPECT_TRUE(sound[1].pcm == DecodeDirectly(FileBytes(Album() / "06S48.MP3")).stereo);
    const double zeros = ToSeconds(sound[0].start),
                 afterHole = ToSeconds(sound[1].start - sound[0].end);
    EXPECT_LT(zeros, 6);
    EXPECT_LT(afterHole, 6);
    std::printf("200 MB of zeros left after %.2f s; a 200 MB hole after a track, %.2f s\n", zeros,
                afterHole);
}

// A track behind a megabyte of cover art: PLAY pressed while it plays starts it again, and its
// first sample comes within half a second of the press, as for a track without a tag.
TEST(Playout, AMegabyteOfCoverArtCostsNoTimeAtTheStart) {
    static const fs::path bigCover =
        LaidOnce("bigcover", "COVER_BYTES=1048576 '" QARVO_SOURCE_DIR "/tools/make_test_album.sh'");
    PlayoutDisk disk;
    fs::create_directories(disk.Music("COVER"));
    fs::copy_file(bigCover / "02COVER.MP3", disk.Music("COVER") / "02COVER.MP3");
    ASSERT_GT(fs::file_size(disk.Music("COVER") / "02COVER.MP3"), 1048576u);
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\COVER\r\n");
    disk.Play("wait 2\npress PLAY\nwait 4.5\nkey x\n", 10);
    EXPECT_EQ(disk.Count("Reset VS1001"), 0u) << disk.Runner().ConsoleOut();
    const std::vector<Stretch> sound = Stretches(disk.capture);
    ASSERT_EQ(sound.size(), 2u);
    const std::vector<int16_t> whole = DecodeDirectly(FileBytes(bigCover / "02COVER.MP3")).stereo;
    EXPECT_TRUE(sound[1].pcm == whole) << "the track from its first frame to its last";
    const double first = ToSeconds(sound[1].start) - 2;
    EXPECT_LT(first, 0.5);
    std::printf("PLAY to the first sample behind 1 MB of cover art: %.3f s\n", first);
}

// The card fails in the middle of a track: what was read before plays out to its last sample,
// then the track ends with the system's error text.
TEST(Playout, AReadErrorPlaysOutWhatWasReadThenSaysSo) {
    PlayoutDisk disk;
    fs::create_directories(disk.Music("SEEK"));
    fs::copy_file(SeekTracks() / "CBR128.MP3", disk.Music("SEEK") / "CBR128.MP3");
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\SEEK\r\n");
    disk.Play("wait 25\nkey x\n", 30, [](sim::RunOptions& o) {
        o.board.faults.push_back({board::InjectedFault::Kind::kReadError, 12 * kSecond});
    });
    EXPECT_EQ(disk.Runner().ConsoleText().find("Read fault\n"),
              disk.Runner().ConsoleText().rfind("Read fault\n"));
    EXPECT_NE(disk.Runner().ConsoleText().find("Read fault\n"), std::string::npos);
    const std::vector<Stretch> sound = Stretches(disk.capture);
    ASSERT_EQ(sound.size(), 1u);
    const std::vector<int16_t> whole =
        DecodeDirectly(FileBytes(SeekTracks() / "CBR128.MP3")).stereo;
    // Sound goes on for the ring's 64 KB (4 s at 128 kbit/s) after the last read.
    EXPECT_GT(ToSeconds(sound[0].end), 15.5);
    ASSERT_LT(sound[0].pcm.size(), whole.size());
    EXPECT_TRUE(std::equal(sound[0].pcm.begin(), sound[0].pcm.end(), whole.begin()));
}

// The progress bar follows the sound heard, not the file read ahead of it: pictures of the
// glass four times a second through a track show the bar as far along as the sound is, and
// full as the sound ends.
TEST(Playout, TheProgressBarFollowsTheSoundHeard) {
    PlayoutDisk disk;
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\AMBIENT\\NIGHT\r\n"); // MOON, 9 s at 160 kbit/s
    std::string script;
    std::vector<double> at;
    for (double t = 0.25; t < 10; t += 0.25) {
        script += "wait 0.25\nshot bar" + std::to_string(at.size()) + "\n";
        at.push_back(t);
    }
    disk.Play(script + "key ESC\n", 15);
    const std::vector<Stretch> sound = Stretches(disk.capture);
    ASSERT_GE(sound.size(), 1u);
    const double start = ToSeconds(sound[0].start), end = ToSeconds(sound[0].end);
    int last = -1;
    for (size_t i = 0; i < at.size(); ++i) {
        // Pictures while MOON sounds, from its second frame on.
        if (at[i] < start + 0.1 || at[i] >= end) {
            continue;
        }
        SCOPED_TRACE("at " + std::to_string(at[i]) + " s");
        const std::string glass = disk.Folder().Read("shots/bar" + std::to_string(i) + ".txt");
        // Row 23 holds the bar's filling from x = 1 to 2 + its length (of 118).
        const size_t row = 23 * 123;
        ASSERT_GT(glass.size(), row + 122);
        const size_t gap = glass.find('.', row + 1);
        ASSERT_LT(gap, row + 122);
        const int filled = static_cast<int>(gap - row) - 3;
        const double heard = (at[i] - start) / (end - start);
        EXPECT_NEAR(filled, heard * 118, 4);
        last = filled;
        fprintf(stderr, "DBG at %f heard %f filled %d end %f\n", at[i], heard * 118, filled, end);
    }
    // The last picture falls within a quarter of a second of the end, and the bar it shows was
    // drawn up to one pass of the player's loop before it.
    EXPECT_GE(last, 112) << "the bar as the sound ends";
}
