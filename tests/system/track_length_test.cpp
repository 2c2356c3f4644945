// The total time and the progress bar of tracks timed by their encoder's header: lame's Xing
// header (-V 0 and -V 9) and a VBRI header show their true length, as libmpg123 decodes them, on
// every picture of the player, and a constant rate (with lame's Info header, and without a
// header) is timed by its bit rate as before. As the sound ends the elapsed time has reached the
// total and the bar is full. A track of ten minutes, made here from a fixture's frames, is
// timed as truly, and the same track cut short of what its header counts shows what it holds.
#include "board/devices/LcdModule.h"
#include "board/devices/Vs1001.h"
#include "sim/frontend/core/Pictures.h"
#include "src/lib/audio/mpeg.h"
#include "support/DemoDisk.h"
#include "support/Mp3Clip.h"
#include "support/PcmCapture.h"
#include "support/PlayerLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using board::kMillisecond;
using board::Time;
using board::ToSeconds;

const fs::path kClips = fs::path(QARVO_SOURCE_DIR) / "tests/fixtures/mp3";

// A track's true length: the samples libmpg123 decodes of it.
double TrueSeconds(const std::vector<uint8_t>& track) {
    const ReferencePcm ref = DecodeDirectly(track);
    EXPECT_GT(ref.rate, 0);
    return ref.rate > 0 ? double(ref.stereo.size() / 2) / double(ref.rate) : 0;
}

struct Picture {
    Time at;
    PlayerLine line;
};

// The demo disk with one track in C:\MUSIC\LENGTH, played at start; every picture the glass
// shows is kept with its time, and the decoder's sound is captured.
class OneTrack : public DemoDisk {
public:
    explicit OneTrack(const std::vector<uint8_t>& track) {
        const fs::path folder = *this / "C/MUSIC/LENGTH";
        fs::create_directories(folder);
        std::ofstream(folder / "TRACK.MP3", std::ios::binary)
            .write(reinterpret_cast<const char*>(track.data()), std::streamsize(track.size()));
        AddSettings("AUTOPLAY=C:\\MUSIC\\LENGTH\r\n");
    }
    ~OneTrack() {
        if (decoder_ != nullptr) {
            decoder_->RemoveSink(&capture_);
        }
    }
    void Play(const std::string& script, double until) {
        Run(script, until, {}, [this](board::Board& b) {
            decoder_ = b.Find<board::Vs1001>(board::kVs1001Name);
            decoder_->AddSink(&capture_);
            lcd_ = b.Find<board::LcdModule>(board::kLcdModuleName);
            board_ = &b;
            Look();
        });
    }
    // The pictures of the player from the first sound to a little after the last.
    std::vector<Picture> PlayerPictures() const {
        std::vector<Picture> out;
        if (capture_.blocks.empty()) {
            return out;
        }
        for (const auto& [at, glass] : glass_) {
            const PlayerLine line = ReadPlayerLine(glass);
            if (at >= SoundStart() && line.total >= 0) {
                out.push_back({at, line});
            }
        }
        return out;
    }
    Time SoundStart() const { return capture_.blocks.front().start; }
    Time SoundEnd() const {
        const PcmCapture::Block& b = capture_.blocks.back();
        return b.start + Time(b.frames) * board::kSecond / b.rate;
    }

private:
    // Every 5 ms: the glass when it changed, once it has stood for 5 ms (a look in the middle of
    // the LCD's update would see the upper bands of one picture over the lower of the last).
    void Look() {
        const uint64_t changes = lcd_->Changes();
        if (changes == lastLook_ && changes != kept_) {
            kept_ = changes;
            glass_[board_->Now()] = sim::LcdText(*lcd_);
        }
        lastLook_ = changes;
        board_->Events().At(board_->Now() + 5 * kMillisecond, [this] { Look(); });
    }

    PcmCapture capture_;
    board::Vs1001* decoder_ = nullptr;
    const board::LcdModule* lcd_ = nullptr;
    board::Board* board_ = nullptr;
    uint64_t lastLook_ = ~0ull, kept_ = ~0ull;
    std::map<Time, std::string> glass_;
};

std::vector<uint8_t> Clip(const std::string& name) {
    std::ifstream in(kClips / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// What the pictures of a track show: every total, and the last picture as the sound ends.
struct Shown {
    std::set<int> totals;
    Picture last{};
};

Shown Check(OneTrack& disk, double trueSeconds) {
    Shown shown;
    const std::vector<Picture> pictures = disk.PlayerPictures();
    EXPECT_FALSE(pictures.empty()) << "no picture of the player with a time";
    if (pictures.empty()) {
        return shown;
    }
    for (const Picture& p : pictures) {
        shown.totals.insert(p.line.total);
        EXPECT_LE(p.line.elapsed, p.line.total) << p.line.text << " at " << ToSeconds(p.at);
    }
    shown.last = pictures.front();
    for (const Picture& p : pictures) {
        if (p.at < disk.SoundEnd() + 150 * kMillisecond) {
            shown.last = p;
        }
    }
    // A total shown is cut to whole seconds: the middle of the second it names lies within a
    // second of the true length.
    for (int total : shown.totals) {
        EXPECT_LE(std::abs(total + 0.5 - trueSeconds), 1.0) << "a total of " << total << " s";
    }
    // The glass as the sound goes out, up to a pass of the player after it (a pass is some
    // 0.12 s): the elapsed time at the total, and the bar full but for the sound still to come
    // when the picture was drawn, less than a pixel of it.
    const Picture& last = shown.last;
    EXPECT_EQ(last.line.elapsed, last.line.total) << last.line.text;
    EXPECT_GE(last.line.filled, 117) << last.line.text;
    return shown;
}

std::string Totals(const std::set<int>& totals) {
    std::string out;
    for (int t : totals) {
        out += (out.empty() ? "" : " ") + std::to_string(t / 60) + ":" + (t % 60 < 10 ? "0" : "") +
               std::to_string(t % 60);
    }
    return out;
}

} // namespace

namespace {

// A clip's first frame: its length from its header.
size_t FirstFrame(const std::vector<uint8_t>& clip) {
    MPEG_INFO info;
    const uint32_t word =
        uint32_t(clip[0]) << 24 | uint32_t(clip[1]) << 16 | uint32_t(clip[2]) << 8 | clip[3];
    EXPECT_TRUE(MPEG_Parse(word, info));
    return info.framesize;
}

} // namespace

TEST(TrackLength, TracksWithHeadersShowTheirTrueLengthAndEndFull) {
    struct Case {
        const char* name;
        std::vector<uint8_t> track;
    };
    std::vector<Case> cases;
    for (const char* file :
         {"vbr_v0_xing.mp3", "vbr_v9_xing.mp3", "vbr_v9_vbri.mp3", "cbr_info.mp3"}) {
        cases.push_back({file, Clip(file)});
    }
    // lame's constant rate without its Info frame: a stream without a header.
    const std::vector<uint8_t> info = Clip("cbr_info.mp3");
    cases.push_back({"cbr, no header", {info.begin() + long(FirstFrame(info)), info.end()}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double seconds = TrueSeconds(c.track);
        OneTrack disk(c.track);
        disk.Play("wait " + std::to_string(seconds + 2) + "\nkey x\n", seconds + 4);
        const Shown shown = Check(disk, seconds);
        std::printf("%-16s true %.2f s, totals shown %s\n", c.name, seconds,
                    Totals(shown.totals).c_str());
    }
}

namespace {

// A track of ten minutes: the frames of vbr_v0_xing.mp3 after its Xing frame, over and over,
// behind its Xing frame with the counts made to match.
std::vector<uint8_t> TenMinutes() {
    const std::vector<uint8_t> clip = Clip("vbr_v0_xing.mp3");
    const size_t first = FirstFrame(clip);
    const std::string head(clip.begin(), clip.begin() + long(first));
    const size_t xing = head.find("Xing");
    EXPECT_NE(xing, std::string::npos);
    auto get = [&](size_t at) {
        return uint32_t(clip[at]) << 24 | uint32_t(clip[at + 1]) << 16 |
               uint32_t(clip[at + 2]) << 8 | clip[at + 3];
    };
    const uint32_t flags = get(xing + 4), frames = get(xing + 8);
    EXPECT_EQ(flags & 3, 3u) << "the Xing header counts no frames or no bytes";
    const int copies = int(600 / TrueSeconds(clip)) + 1;
    std::vector<uint8_t> track(clip.begin(), clip.begin() + long(first));
    for (int i = 0; i < copies; ++i) {
        track.insert(track.end(), clip.begin() + long(first), clip.end());
    }
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            track[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
        }
    };
    put(xing + 8, frames * uint32_t(copies));
    put(xing + 12, uint32_t(track.size()));
    return track;
}

// Nineteen twentieths on, then the rest plays out.
void PlayToTheEnd(OneTrack& disk) {
    std::string script = "wait 2\n";
    for (int i = 0; i < 19; ++i) {
        script += "press FAST_FORWARD\nwait 0.4\n";
    }
    disk.Play(script + "wait 45\nkey x\n", 70);
}

} // namespace

TEST(TrackLength, ATenMinuteTrackShowsItsLengthAndEndsFull) {
    const std::vector<uint8_t> track = TenMinutes();
    const double seconds = TrueSeconds(track);
    OneTrack disk(track);
    PlayToTheEnd(disk);
    const Shown shown = Check(disk, seconds);
    std::printf("ten minutes: true %.2f s, totals shown %s\n", seconds,
                Totals(shown.totals).c_str());
}

// The same track cut to two fifths (a copy that broke off): its header still counts ten
// minutes, but it shows what it holds and ends full.
TEST(TrackLength, ATrackCutShortOfItsHeaderShowsWhatItHolds) {
    std::vector<uint8_t> track = TenMinutes();
    track.resize(track.size() * 2 / 5);
    const double seconds = TrueSeconds(track);
    OneTrack disk(track);
    PlayToTheEnd(disk);
    const Shown shown = Check(disk, seconds);
    std::printf("cut to two fifths: true %.2f s, totals shown %s\n", seconds,
                Totals(shown.totals).c_str());
}
