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
    sim::RunResult Play(const std::string& script, double until,
                        const std::function<void(sim::RunOptions&)>& setUp = {}) {
        return Run(script, until, setUp, [this](board::Board& b) {
            b.Find<board::Vs1001>(board::kVs1001Name)->AddSink(&capture);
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
