// A listener's own folder of tracks whose host names Latin-1 cannot show: three names in CJK
// characters and two that differ in a character Latin-1 has not. Each is listed once by a name of
// its own, plays its own sound, and shows by the same name through a playlist and a .m3u8 playlist
// whose lines name the files in UTF-8 as the host does.
#include "support/DemoDisk.h"
#include "support/Golden.h"
#include "support/Mp3Clip.h"

#include "sim/frontend/core/GlassText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Tracks = std::vector<std::string>;

// The host names, each with the demo track whose sound it holds.
struct Named {
    const char* host;
    const char* shown;
    const char* source;
};
const Named kNames[] = {
    {"\xCE\xA9mega.mp3", "_MEGA~1.MP3", "CHORDS/A_MINOR.MP3"},          // Omega
    {"\xD0\x96mega.mp3", "_MEGA~2.MP3", "CHORDS/C_MAJOR.MP3"},          // Zhe
    {"\xE4\xBA\xAC\xE9\x83\xBD.mp3", "__~1.MP3", "CHORDS/D_MAJOR.MP3"}, // Kyoto
    {"\xE5\xA4\xA7\xE9\x98\xAA.mp3", "__~2.MP3", "CHORDS/E_MINOR.MP3"}, // Osaka
    {"\xE6\x9D\xB1\xE4\xBA\xAC.mp3", "__~3.MP3", "MORNING.MP3"},        // Tokyo
};

// A demo track without its tags, so that it lists by its file's name.
std::string Untagged(const std::string& mp3) {
    std::string bytes = mp3;
    if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) {
        bytes.resize(bytes.size() - 128);
    }
    if (bytes.compare(0, 3, "ID3") == 0) {
        const size_t size = 10 + ((bytes[6] & 0x7F) << 21 | (bytes[7] & 0x7F) << 14 |
                                  (bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F));
        bytes.erase(0, size);
    }
    return bytes;
}

// The "m:ss/m:ss" of a line of the glass: elapsed and total seconds, or false.
bool TimesOf(const std::string& text, int* elapsed, int* total) {
    for (size_t at = text.find('/'); at != std::string::npos; at = text.find('/', at + 1)) {
        int m1 = 0, s1 = 0, m2 = 0, s2 = 0;
        size_t begin = text.rfind(' ', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        // One word: a glyph the bar's end cuts is read as a gap, and such a reading is no time.
        const size_t end = text.find(' ', at);
        const std::string word = text.substr(begin, end == std::string::npos ? end : end - begin);
        int used = 0;
        if (std::sscanf(word.c_str(), "%d:%2d/%d:%2d%n", &m1, &s1, &m2, &s2, &used) == 4 &&
            used == static_cast<int>(word.size()) && word[word.size() - 3] == ':' &&
            word[at - begin - 3] == ':') {
            *elapsed = m1 * 60 + s1;
            *total = m2 * 60 + s2;
            return true;
        }
    }
    return false;
}

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(disk_ / "C/MUSIC/NAMES");
        std::string lines;
        for (const Named& n : kNames) {
            disk_.Folder().Write(std::string("C/MUSIC/NAMES/") + n.host,
                                 Untagged(disk_.Folder().Read(std::string("C/MUSIC/") + n.source)));
            lines += std::string(n.host) + "\r\n";
        }
        disk_.Folder().Write("C/MUSIC/NAMES/LIST.M3U", lines);
        disk_.Folder().Write("C/MUSIC/NAMES/LIST.M3U8", "\xEF\xBB\xBF" + lines);
    }
    DemoDisk disk_;
};

Tracks Shown() {
    Tracks t;
    for (const Named& n : kNames) {
        t.push_back(std::string("NAMES\\") + n.shown);
    }
    return t;
}

} // namespace

// Played through from the folder into a WAV file: five stretches of sound, each the sound of its
// own file (its first 4096 frames found in that stretch and no other).
TEST_F(Library, EveryFileOfAFolderOfLookalikeNamesPlaysItsOwnSound) {
    disk_.AddSettings("AUTOPLAY=C:\\MUSIC\\NAMES\r\n");
    std::string ini = disk_.Folder().Read("A/QARVO.INI");
    ini.replace(ini.find("VOLUME=75"), 9, "VOLUME=100");
    disk_.Folder().Write("A/QARVO.INI", ini);
    const std::string wav = (disk_ / "out.wav").string();
    disk_.Run("wait 80\npress FAST_FORWARD\nwait 0.5\nshot names_folder\nkey x\n", 90,
              [&](sim::RunOptions& o) { o.wavFile = wav; });
    ASSERT_EQ(disk_.Tracks(), Shown());
    EXPECT_EQ(disk_.Golden("names_folder"), "");
    const std::string out = disk_.Runner().Board().Con().Text(board::Console::kOut);
    const std::string said = "Host names that show alike, listed by short names in ";
    ASSERT_NE(out.find(said), std::string::npos) << out;
    EXPECT_EQ(out.find(said, out.find(said) + 1), std::string::npos) << out;
    EXPECT_NE(out.find("  _MEGA~2.MP3 is <U+0416>mega.mp3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  __~3.MP3 is <U+6771><U+4EAC>.mp3\n"), std::string::npos) << out;

    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<int16_t> pcm((bytes.size() - data - 8) / 2);
    std::memcpy(pcm.data(), bytes.data() + data + 8, pcm.size() * 2);
    struct Stretch {
        size_t begin, end;
    };
    std::vector<Stretch> sound;
    const size_t gap = 44100 / 20;
    size_t quiet = gap;
    for (size_t f = 0; f < pcm.size() / 2; ++f) {
        if (pcm[2 * f] != 0 || pcm[2 * f + 1] != 0) {
            if (quiet >= gap) {
                sound.push_back({f, f + 1});
            }
            sound.back().end = f + 1;
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    ASSERT_EQ(sound.size(), std::size(kNames));
    int compared = 0;
    for (size_t t = 0; t < sound.size(); ++t) {
        const std::string file =
            disk_.Folder().Read(std::string("C/MUSIC/NAMES/") + kNames[t].host);
        const ReferencePcm ref = DecodeDirectly(std::vector<uint8_t>(file.begin(), file.end()));
        ASSERT_GT(ref.rate, 0) << kNames[t].shown;
        if (ref.rate != 44100) {
            continue; // resampled on its way to the WAV file: its samples are not the file's
        }
        ++compared;
        auto first =
            std::find_if(ref.stereo.begin(), ref.stereo.end(), [](int16_t s) { return s != 0; });
        first -= (first - ref.stereo.begin()) % 2;
        const std::vector<int16_t> head(first, first + 2 * 4096);
        for (size_t u = 0; u < sound.size(); ++u) {
            const auto from = pcm.begin() + 2 * sound[u].begin;
            const auto to = pcm.begin() + 2 * sound[u].end;
            EXPECT_EQ(std::search(from, to, head.begin(), head.end()) != to, u == t)
                << kNames[t].shown << " in stretch " << u;
        }
    }
    EXPECT_GE(compared, 2);
}

// The two playlists name the files by their host names in UTF-8: their lists show what the
// folder shows (the same glass), and their tracks open the same files.
TEST_F(Library, PlaylistsInUtf8ShowTheNamesAsTheFolderDoes) {
    for (const char* list : {"LIST.M3U", "LIST.M3U8"}) {
        DemoDisk disk;
        std::filesystem::create_directories(disk / "C/MUSIC/NAMES");
        for (const auto& e : std::filesystem::directory_iterator(disk_ / "C/MUSIC/NAMES")) {
            std::filesystem::copy_file(e.path(), disk / "C/MUSIC/NAMES" / e.path().filename());
        }
        // Into NAMES (which plays its first track: stopped), then the playlist, which plays.
        const std::string to =
            std::string(list) == "LIST.M3U" ? "press NEXT\n" : "press NEXT\npress NEXT\n";
        disk.Run("wait 1.5\npress FAST_REWIND\npress NEXT\npress NEXT\npress PLAY\nwait 0.5\n"
                 "press STOP\nwait 0.5\npress FAST_REWIND\n" +
                     to +
                     "press PLAY\nwait 1.5\npress NEXT\nwait 1.5\npress NEXT\nwait 1.5\npress "
                     "NEXT\nwait 1.5\n"
                     "press NEXT\nwait 1.5\npress STOP\nwait 0.5\npress FAST_FORWARD\nwait 0.5\n"
                     "shot list\nkey x\n",
                 20);
        Tracks played = disk.Tracks();
        if (!played.empty() && played.size() > std::size(kNames)) {
            played.erase(played.begin()); // the folder's first track, stopped
        }
        EXPECT_EQ(played, Shown()) << list;
        // The last four lines: the tracks numbered and named as in the folder's list.
        EXPECT_EQ(CompareGolden("names_folder", disk.Folder().Read("shots/list.txt")), "") << list;
    }
}

// A track of a variable bit rate (lame -V 0 and -V 9, Xing; a VBRI header), its first second
// silent: the total time from its header's frame count, within a second of the sound libmpg123
// decodes of it, not from its first frame's low rate; the elapsed time runs up to it, and the bar
// is full as the sound ends.
TEST(LibraryVbr, TotalTimeFromTheEncodersHeader) {
    for (const char* fixture : {"vbr_v0_xing.mp3", "vbr_v9_xing.mp3", "vbr_v9_vbri.mp3"}) {
        DemoDisk disk;
        std::filesystem::create_directories(disk / "C/MUSIC/VBR");
        std::filesystem::copy_file(std::filesystem::path(QARVO_SOURCE_DIR) / "tests/fixtures/mp3" /
                                       fixture,
                                   disk / "C/MUSIC/VBR/T.MP3");
        disk.AddSettings("AUTOPLAY=C:\\MUSIC\\VBR\r\n");
        std::string script;
        const int kShots = 56;
        for (int i = 0; i < kShots; ++i) {
            script += "wait 0.25\nshot s" + std::to_string(i) + "\n";
        }
        disk.Run(script, 16);
        const std::string file = disk.Folder().Read("C/MUSIC/VBR/T.MP3");
        const ReferencePcm ref = DecodeDirectly(std::vector<uint8_t>(file.begin(), file.end()));
        ASSERT_GT(ref.rate, 0);
        const double seconds = static_cast<double>(ref.stereo.size() / 2) / ref.rate;
        int lastElapsed = -1, shots = 0, lastFilled = -1;
        for (int i = 0; i < kShots; ++i) {
            const std::string shot = disk.Folder().Read("shots/s" + std::to_string(i) + ".txt");
            const sim::GlassReading reading = sim::ReadGlassPixels(sim::PixelsOfText(shot));
            for (const sim::GlassLine& line : reading.lines) {
                int elapsed = 0, total = 0;
                if (!TimesOf(line.text, &elapsed, &total)) {
                    continue;
                }
                ++shots;
                EXPECT_NEAR(total, seconds, 1.0) << fixture << " shot " << i << ": " << line.text;
                EXPECT_GE(elapsed, lastElapsed) << fixture << " shot " << i;
                lastElapsed = elapsed;
                // Row 23 holds the bar's filling from x = 1 to 2 + its length (of 118).
                const size_t row = 23 * 123;
                lastFilled = static_cast<int>(shot.find('.', row + 1) - row) - 3;
            }
        }
        EXPECT_GE(shots, 10) << fixture;
        EXPECT_GE(lastElapsed, static_cast<int>(seconds) - 1) << fixture;
        // The last picture of the player falls within a quarter of a second of the end.
        EXPECT_GE(lastFilled, 112) << fixture;
    }
}

// A playlist's entry that cannot be opened (RADIO.M3U's stream line) ends the playing list with
// the console naming it.
TEST(LibraryConsole, TheEntryThatCannotBeOpenedIsNamed) {
    DemoDisk disk;
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\RADIO.M3U\r\n");
    disk.Run("wait 12\nkey x\n", 20);
    const std::string out = disk.Runner().Board().Con().All();
    EXPECT_NE(out.find("http://radio.example/live: No such file or directory\n"), std::string::npos)
        << out;
}
