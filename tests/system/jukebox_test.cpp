// The jukebox on the demo disk, driven by scripts of remote presses and console keys: what the
// LCD shows (golden pictures), which tracks play in which order, and what the console prints.
#include "board/devices/Vs1001.h"
#include "support/DemoDisk.h"
#include "support/Mp3Clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Tracks = std::vector<std::string>;

const char kStart[] = "\nQarvo (Version 1.09)\n";
const char kNight[] = "AUTOPLAY=C:\\MUSIC\\AMBIENT\\NIGHT\r\n";

} // namespace

// The folder list, a playlist under its display name, and the player screen with each of its
// overlays, as a listener steps through the demo disk.
TEST(Jukebox, PicturesOfTheDemoDisk) {
    DemoDisk disk;
    const std::string script =
        "wait 1.5\nshot browser_root\n"
        "press FAST_REWIND\nwait 0.5\nshot browser_root_top\n"
        // The playlist below the two folders: PLAY opens it and plays its first track, STOP shows
        // its list; then its second track, with an artist.
        "press NEXT\npress NEXT\npress PLAY\nwait 2\npress STOP\nwait 0.5\nshot browser_playlist\n"
        "press NEXT\npress PLAY\nwait 2.5\nshot player_start\n"
        "press VOL_UP\nwait 0.5\nshot player_volume\npress BAL_LEFT\nwait 0.5\n"
        "shot player_balance\n"
        "press PAUSE\npress REPEAT\nwait 3.5\nshot player_pause_repeat_one\n"
        "press PAUSE\npress REPEAT\nwait 0.5\nshot player_repeat_all\n"
        "press REPEAT\nwait 0.5\nshot player_single\n"
        "press STOP\nwait 0.5\nkey x\n";
    EXPECT_EQ(disk.Run(script, 40).stop, board::StopReason::kReturned);
    for (const char* shot :
         {"browser_root", "browser_root_top", "browser_playlist", "player_start", "player_volume",
          "player_balance", "player_pause_repeat_one", "player_repeat_all", "player_single"}) {
        EXPECT_EQ(disk.Golden(shot), "") << shot;
    }
}

// A digit typed in the player of a folder of twelve tracks waits for a second one under
// "Jump to:"; a long title scrolls.
TEST(Jukebox, PicturesOfJumpToAndAScrollingTitle) {
    DemoDisk disk;
    const auto many = disk / "C/MUSIC/MANY";
    std::filesystem::create_directories(many);
    for (int i = 1; i <= 12; ++i) {
        const std::string name =
            std::string("T") + char('0' + i / 10) + char('0' + i % 10) + ".MP3";
        std::filesystem::copy_file(disk / "C/MUSIC/MORNING.MP3", many / name);
    }
    // The first one's title in wide capitals, so that it does not fit on the glass: its
    // ID3v1 title field (30 bytes, 3 after the tag's start) rewritten in place.
    std::string first = disk.Folder().Read("C/MUSIC/MANY/T01.MP3");
    ASSERT_EQ(first.compare(first.size() - 128, 3, "TAG"), 0);
    first.replace(first.size() - 125, 30, "MAMMOTH WOMBAT WARMTH MEMORIAL");
    disk.Folder().Write("C/MUSIC/MANY/T01.MP3", first);
    // PLAY on a folder enters it and plays its first track.
    EXPECT_EQ(disk.Run("wait 1.5\npress FAST_REWIND\npress NEXT\npress NEXT\npress PLAY\n"
                       "wait 4\nshot player_scrolled\npress 1\nwait 0.5\nshot player_jump_to\n"
                       "press STOP\nwait 0.5\nkey x\n",
                       20)
                  .stop,
              board::StopReason::kReturned);
    for (const char* shot : {"player_scrolled", "player_jump_to"}) {
        EXPECT_EQ(disk.Golden(shot), "") << shot;
    }
    EXPECT_EQ(disk.Tracks(), Tracks{"MANY\\T01.MP3"});
}

// A plain start and a console key in the browser: every line of start-up and shutdown, in order.
// A track tagged only with ID3v2 (version 2.4 in UTF-8, from mid3v2) lists by its whole title
// and plays under its artist with that title scrolling.
TEST(Jukebox, PicturesOfAnId3v2OnlyTrack) {
    DemoDisk disk;
    const auto v2 = disk / "C/MUSIC/V2";
    std::filesystem::create_directories(v2);
    std::filesystem::copy_file(std::filesystem::path(QARVO_SOURCE_DIR) /
                                   "tests/fixtures/mp3/v24_mid3v2.mp3",
                               v2 / "V24ONLY.MP3");
    std::string track = disk.Folder().Read("C/MUSIC/MORNING.MP3");
    // The demo track's sound, long enough to scroll, behind the tag (cut before its ID3v1 tag).
    std::string tagged = disk.Folder().Read("C/MUSIC/V2/V24ONLY.MP3");
    const size_t tagEnd =
        10 + ((tagged[6] << 21) | (tagged[7] << 14) | (tagged[8] << 7) | tagged[9]);
    disk.Folder().Write("C/MUSIC/V2/V24ONLY.MP3",
                        tagged.substr(0, tagEnd) + track.substr(0, track.size() - 128));
    EXPECT_EQ(disk.Run("wait 1.5\npress FAST_REWIND\npress NEXT\npress NEXT\n"
                       "press PLAY\nwait 1.5\npress STOP\nwait 0.5\nshot browser_id3v2\n"
                       "press PLAY\nwait 3\nshot player_id3v2\npress STOP\nwait 0.5\nkey x\n",
                       20)
                  .stop,
              board::StopReason::kReturned);
    for (const char* shot : {"browser_id3v2", "player_id3v2"}) {
        EXPECT_EQ(disk.Golden(shot), "") << shot;
    }
}

TEST(Jukebox, NormalStartAndEndPrintTheirLinesInOrder) {
    DemoDisk disk;
    const sim::RunResult result = disk.Run("wait 2\nkey x\n", 10);
    EXPECT_EQ(result.stop, board::StopReason::kReturned);
    EXPECT_EQ(result.firmwareReturn, 0);
    const std::string out = disk.Runner().ConsoleOut();
    const std::vector<std::string> lines = {
        kStart,
        "Initializing VS1001...\n",
        "BUF_Init: allocated 64kb at ",
        "initializing SED1520 LCD...\n",
        "loading A:\\fntd170.fnt... 224 chars, 32 offset, 1566 bytes\n",
        "Initializing RC ...\n",
        "\nClosing application...\n",
        "VS1001 closed.\n",
        "LCD-Display closed.\n",
        "Write A:\\QARVO.INI\n",
        "RC closed.\n",
    };
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = out.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
        at = found + line.size();
    }
    EXPECT_EQ(at, out.size()) << out;
    EXPECT_EQ(out.find("Reset VS1001"), std::string::npos);
}

// Settings the jukebox cannot use as they stand still let it start: a ROOT that names no
// folder is said on the console, and a ROOT of a megabyte leaves the file as it was.
TEST(Jukebox, StartsWithARootItCannotUse) {
    const std::string huge = "C:\\" + std::string(1 << 20, 'M');
    struct Case {
        const char* what;
        std::string root;
        std::vector<std::string> said;
        bool kept; // the file is not written back
    };
    const Case cases[] = {
        {"no such folder",
         "C:\\NOPE",
         {"ROOT=C:\\NOPE names no folder: the browser starts in C:\\\n"},
         false},
        {"a megabyte",
         huge,
         {"\"A:\\QARVO.INI\": line 2 is longer than 3808 characters: the rest of it is not "
          "read, the file is kept as it is.\n",
          "ROOT=" + huge.substr(0, 114) + " names no folder: the browser starts in C:\\\n",
          "\"A:\\QARVO.INI\" could not be read completely and is not written back.\n"},
         true},
    };
    for (const Case& c : cases) {
        DemoDisk disk;
        disk.AddSettings("ROOT=" + c.root + "\r\n");
        const std::string before = disk.Folder().Read("A/QARVO.INI");
        const sim::RunResult result = disk.Run("wait 2\npress VOL_UP\nwait 1\nkey x\n", 10);
        EXPECT_EQ(result.stop, board::StopReason::kReturned) << c.what;
        EXPECT_EQ(result.firmwareReturn, 0) << c.what;
        const std::string out = disk.Runner().ConsoleOut();
        size_t at = 0;
        for (const std::string& line : c.said) {
            const size_t found = out.find(line, at);
            ASSERT_NE(found, std::string::npos) << c.what << ": " << line << "\n" << out;
            at = found + line.size();
        }
        EXPECT_EQ(disk.Folder().Read("A/QARVO.INI") == before, c.kept) << c.what;
    }
}

// Seeking past either end of a track. A fast rewind before the start plays the track again from
// its first byte: the decoder takes the track's first frames a second time. A fast forward
// beyond the end ends the track as if it had played to its end: the next one starts long
// before the first would have ended.
TEST(Jukebox, SeeksPastEitherEndOfATrack) {
    {
        // A long track and a 16 KB ring: a twentieth of the file is more than has been read.
        DemoDisk disk;
        const std::string moon = disk.Folder().Read("C/MUSIC/AMBIENT/NIGHT/MOON.MP3");
        std::filesystem::create_directories(disk / "C/MUSIC/LONG");
        std::string eight;
        for (int i = 0; i < 8; ++i) {
            eight += moon;
        }
        disk.Folder().Write("C/MUSIC/LONG/LONG.MP3", eight);
        disk.AddSettings("AUTOPLAY=C:\\MUSIC\\LONG\r\n");
        const board::Vs1001* decoder = nullptr;
        const sim::RunResult result = disk.Run(
            "wait 2.5\npress FAST_REWIND\nwait 3\nkey ESC\n", 30,
            [](sim::RunOptions& o) { o.board.ramBytes = 24 * 1024; },
            [&](board::Board& b) {
                auto* vs = b.Find<board::Vs1001>(board::kVs1001Name);
                vs->SetFrameRecording(true);
                decoder = vs;
            });
        EXPECT_EQ(result.stop, board::StopReason::kReturned);
        EXPECT_NE(disk.Runner().ConsoleOut().find("BUF_Init: allocated 16kb"), std::string::npos);
        // Bytes from near the track's start, taken by the decoder twice.
        const std::string frames(decoder->FrameBytes().begin(), decoder->FrameBytes().end());
        const std::string start = moon.substr(4096, 256);
        const size_t first = frames.find(start);
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(frames.find(start, first + 1), std::string::npos);
    }
    DemoDisk disk;
    disk.AddSettings(kNight); // MOON (about 9 s), then STARS
    std::string script = "wait 2.5\n";
    for (int i = 0; i < 25; ++i) {
        script += "press FAST_FORWARD\nwait 0.3\n";
    }
    EXPECT_EQ(disk.Run(script + "wait 0.5\nkey x\n", 30).stop, board::StopReason::kReturned);
    EXPECT_EQ(disk.Tracks(), (Tracks{"AMBIENT\\NIGHT\\MOON.MP3", "AMBIENT\\NIGHT\\STARS.MP3"}));
}

// What ends a run while a track plays: POWER from the remote and Escape on the console both stop
// the track and shut down in full; a console key other than Escape is ignored while playing.
TEST(Jukebox, PowerAndEscapeWhilePlayingShutDown) {
    for (const char* step : {"press POWER", "key ESC"}) {
        DemoDisk disk;
        disk.AddSettings(kNight);
        const sim::RunResult result =
            disk.Run(std::string("wait 3\nkey x\nwait 1\n") + step + "\n", 30);
        EXPECT_EQ(result.stop, board::StopReason::kReturned) << step;
        EXPECT_EQ(result.firmwareReturn, 0);
        EXPECT_LT(board::ToSeconds(result.endTime), 5.5) << step;
        EXPECT_EQ(disk.Tracks(), Tracks{"AMBIENT\\NIGHT\\MOON.MP3"}) << step;
        const std::string out = disk.Runner().ConsoleOut();
        EXPECT_NE(out.find("\nClosing application...\nVS1001 closed.\nLCD-Display closed.\n"),
                  std::string::npos)
            << step << "\n"
            << out;
        EXPECT_EQ(out.substr(out.size() - 11), "RC closed.\n");
    }
}

// Where a folder of two tracks goes when the last one ends, by repeat mode: REPEAT_OFF stops
// with the first track selected (PLAY then plays it), REPEAT_ALL goes on with it, REPEAT_ONE
// plays the same track again, REPEAT_SINGLE stops after it.
TEST(Jukebox, RepeatModesAtTheEndOfTheList) {
    const std::string moon = "AMBIENT\\NIGHT\\MOON.MP3", stars = "AMBIENT\\NIGHT\\STARS.MP3";
    struct Case {
        const char* name;
        int presses;
        Tracks tracks;
        bool goesOn; // playing goes on: the tracks repeat in this cycle until PLAY restarts one
    } cases[] = {
        {"off", 0, {moon, stars, moon}, false},
        {"one", 1, {moon}, true},
        {"all", 2, {moon, stars}, true},
        {"single", 3, {moon, moon}, false},
    };
    for (const Case& c : cases) {
        DemoDisk disk;
        disk.AddSettings(kNight);
        std::string script = "wait 3\n";
        for (int i = 0; i < c.presses; ++i) {
            script += "press REPEAT\n";
        }
        // Long after an ending that stops playing, PLAY plays the selected track.
        script += "wait 30\npress PLAY\nwait 1\npress STOP\nwait 1\nkey x\n";
        EXPECT_EQ(disk.Run(script, 40).stop, board::StopReason::kReturned) << c.name;
        const Tracks played = disk.Tracks();
        if (!c.goesOn) {
            EXPECT_EQ(played, c.tracks) << c.name;
            continue;
        }
        // 30 seconds hold three tracks of 8 or 9 seconds; the last is played again by PLAY.
        ASSERT_GE(played.size(), 4u) << c.name;
        for (size_t i = 0; i + 1 < played.size(); ++i) {
            EXPECT_EQ(played[i], c.tracks[i % c.tracks.size()]) << c.name << " " << i;
        }
        EXPECT_EQ(played.back(), played[played.size() - 2]) << c.name;
    }
}

// PLAY_PREV on the first track wraps to the last, PLAY_NEXT on the last wraps to the first
// (over the folder entry ".."), and two NEXT presses in quick succession step twice: the second
// waits in the queue for the next track's player, which takes it on its first pass.
TEST(Jukebox, NextAndPrevWrapAndAQueuedNextIsKept) {
    const std::string moon = "AMBIENT\\NIGHT\\MOON.MP3", stars = "AMBIENT\\NIGHT\\STARS.MP3";
    DemoDisk disk;
    disk.AddSettings(kNight);
    disk.Run("wait 3\npress PREV\nwait 3\npress NEXT\nwait 3\npress NEXT\npress NEXT\nwait 3\n"
             "press STOP\nwait 1\nkey x\n",
             30);
    EXPECT_EQ(disk.Tracks(), (Tracks{moon, stars, moon, stars, moon}));
}

// A typed number: one that names a track plays it; one above the last track selects nothing and
// plays nothing.
TEST(Jukebox, TypedNumbersInTheBrowser) {
    for (const bool beyond : {false, true}) {
        DemoDisk disk; // the root: seven tracks, so numbers up to 8 are taken
        disk.Run(std::string("wait 2\npress ") + (beyond ? "8" : "3") +
                     "\nwait 3\npress STOP\nwait 1\nkey x\n",
                 20);
        EXPECT_EQ(disk.Tracks(), beyond ? Tracks{} : Tracks{"MORNING.MP3"});
    }
}

// A file of random bytes among the tracks: the decoder finds no frames and swallows the data as
// fast as it comes, so once past the first two buffers' worth the watchdog resets it for the
// high data rate, every second, with its reason and the position on the console.
TEST(Jukebox, AGarbageFileResetsTheDecoderForItsHighDataRate) {
    DemoDisk disk;
    std::string garbage(600000, '\0');
    uint32_t x = 12345;
    for (char& c : garbage) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
        if (c == '\xFF') {
            c = 0; // no frame sync anywhere
        }
    }
    std::filesystem::create_directories(disk / "C/MUSIC/JUNK");
    disk.Folder().Write("C/MUSIC/JUNK/GARBAGE.MP3", garbage);
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\JUNK\r\n");
    disk.Run("wait 12\nkey ESC\n", 20);
    const std::string out = disk.Runner().ConsoleOut();
    // Each reset: its reason with the rate, then the position and the printed threshold.
    const std::string head = "Reset VS1001: HIGH Datarate (>70000, current ";
    int resets = 0;
    for (size_t at = out.find("Reset VS1001: "); at != std::string::npos;
         at = out.find("Reset VS1001: ", at + 1)) {
        ++resets;
        ASSERT_EQ(out.compare(at, head.size(), head), 0) << out.substr(at, 120);
        size_t end = 0;
        const long rate = std::stol(out.substr(at + head.size()), &end);
        EXPECT_GT(rate, 70000);
        const size_t line = at + head.size() + end;
        const std::string position = ")\nPosition=";
        ASSERT_EQ(out.compare(line, position.size(), position), 0) << out.substr(at, 120);
        const long pos = std::stol(out.substr(line + position.size()), &end);
        EXPECT_GT(pos, 131072); // never within the first two buffers
        const std::string threshold = ", Schwellwert:262144\n";
        EXPECT_EQ(out.compare(line + position.size() + end, threshold.size(), threshold), 0)
            << out.substr(at, 120);
    }
    EXPECT_GE(resets, 2) << out;
    EXPECT_EQ(out.find("low Datarate"), std::string::npos) << out;
}

// Paused past the first two buffers of a track, the data stop flowing but the watchdog makes no
// reset; once resumed, the track plays to its end and the next one follows.
TEST(Jukebox, NoResetWhilePaused) {
    DemoDisk disk;
    disk.AddSettings(kNight);
    disk.Run("wait 6\npress PAUSE\nwait 8\npress PAUSE\nwait 12\npress STOP\nwait 1\nkey x\n", 40);
    const std::string out = disk.Runner().ConsoleOut();
    EXPECT_EQ(out.find("Reset VS1001"), std::string::npos) << out;
    EXPECT_EQ(disk.Tracks(), (Tracks{"AMBIENT\\NIGHT\\MOON.MP3", "AMBIENT\\NIGHT\\STARS.MP3"}));
}

// STOP in the browser goes up a folder, and out of a playlist, and shows the list there: it
// starts nothing. PLAY on a folder enters it and plays its first track.
TEST(Jukebox, StopGoesUpAndPlaysNothing) {
    DemoDisk disk; // the root: AMBIENT, CHORDS, then the playlists and tracks
    disk.Run("wait 1.5\npress FAST_REWIND\npress PLAY\nwait 2\npress STOP\nwait 1\npress STOP\n"
             "wait 2\npress STOP\nwait 2\npress FAST_REWIND\npress NEXT\npress NEXT\npress PLAY\n"
             "wait 2\npress STOP\nwait 1\npress STOP\nwait 3\nkey x\n",
             30);
    EXPECT_EQ(disk.Tracks(), (Tracks{"AMBIENT\\DRONE_A.MP3", "BRIGHT.MP3"}));
}

// A folder played through to a WAV file: every track's sound appears in the file in the
// folder's order, each once, with silence between them. For the 44.1 kHz tracks the samples
// are exactly those libmpg123 makes of the file; the others are resampled, so only their length
// is compared.
TEST(Jukebox, AFolderPlayedToAWavHoldsEveryTrackInOrderWithSilencesBetween) {
    DemoDisk disk;
    disk.AddSettings("AUTOPLAY=C:\\MUSIC\\CHORDS\r\n");
    // At full volume the decoder passes the samples on as they are decoded.
    std::string ini = disk.Folder().Read("A/QARVO.INI");
    ini.replace(ini.find("VOLUME=75"), 9, "VOLUME=100");
    disk.Folder().Write("A/QARVO.INI", ini);
    const std::string wav = (disk / "out.wav").string();
    disk.Run("wait 45\nkey x\n", 60, [&](sim::RunOptions& o) { o.wavFile = wav; });
    const Tracks order = {"CHORDS\\A_MINOR.MP3", "CHORDS\\C_MAJOR.MP3", "CHORDS\\D_MAJOR.MP3",
                          "CHORDS\\E_MINOR.MP3"};
    ASSERT_EQ(disk.Tracks(), order);

    std::ifstream in(wav, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    std::vector<int16_t> pcm((bytes.size() - data - 8) / 2);
    std::memcpy(pcm.data(), bytes.data() + data + 8, pcm.size() * 2);

    // The stretches of sound: runs of frames between at least 50 ms of digital silence.
    struct Run {
        size_t begin, end; // frames
    };
    std::vector<Run> sound;
    const size_t frames = pcm.size() / 2, gap = 44100 / 20;
    size_t quiet = gap;
    for (size_t f = 0; f < frames; ++f) {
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
    ASSERT_EQ(sound.size(), order.size());
    for (size_t t = 0; t < order.size(); ++t) {
        const std::string name = order[t].substr(order[t].find('\\') + 1);
        std::ifstream mp3((disk / ("C/MUSIC/CHORDS/" + name)).string(), std::ios::binary);
        const std::vector<uint8_t> file((std::istreambuf_iterator<char>(mp3)), {});
        const ReferencePcm ref = DecodeDirectly(file);
        ASSERT_GT(ref.rate, 0) << name;
        // The reference's own sound, from its first to its last sample that is not zero.
        size_t firstFrame = 0, lastFrame = 0;
        for (size_t f = 0; f < ref.stereo.size() / 2; ++f) {
            if (ref.stereo[2 * f] != 0 || ref.stereo[2 * f + 1] != 0) {
                firstFrame = firstFrame == 0 && lastFrame == 0 ? f : firstFrame;
                lastFrame = f;
            }
        }
        const double want = static_cast<double>(lastFrame + 1 - firstFrame) * 44100 / ref.rate;
        const double got = static_cast<double>(sound[t].end - sound[t].begin);
        // The player ends a track only once the decoder has played all of it, so the next
        // track's decoder reset cuts nothing.
        EXPECT_LE(got, want + 0.01 * 44100) << name;
        EXPECT_GE(got, want - 0.01 * 44100) << name;
        if (ref.rate == 44100) {
            // The reference's first sound, found in this stretch and in no other.
            auto first = std::find_if(ref.stereo.begin(), ref.stereo.end(),
                                      [](int16_t s) { return s != 0; });
            first -= (first - ref.stereo.begin()) % 2;
            const std::vector<int16_t> head(first, first + 2 * 4096);
            for (size_t u = 0; u < sound.size(); ++u) {
                const auto from = pcm.begin() + 2 * sound[u].begin;
                const auto to = pcm.begin() + 2 * sound[u].end;
                const bool found = std::search(from, to, head.begin(), head.end()) != to;
                EXPECT_EQ(found, u == t) << name << " in stretch " << u;
            }
        }
    }
}

// The far heap over a whole session (start-up, browsing, a playlist, playing, shutdown) peaks
// at the stream buffer and the lists, well inside 80 KiB.
TEST(Jukebox, FarHeapPeakOfASession) {
    DemoDisk disk;
    disk.Run("wait 2\npress FAST_REWIND\npress NEXT\npress NEXT\npress PLAY\nwait 1\npress PLAY\n"
             "wait 4\npress STOP\nwait 1\npress STOP\nwait 1\npress PLAY\nwait 1\npress PLAY\n"
             "wait 3\npress POWER\n",
             30);
    const uint32_t peak = disk.Runner().Board().Ram().HeapPeak();
    EXPECT_GE(peak, 65536u);
    EXPECT_LE(peak, 80u * 1024);
    std::printf("far heap peak: %u bytes\n", peak);
}
