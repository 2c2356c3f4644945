// The drive's folder as a jail while the host changes it: a thread of the test swaps links and
// folders in a tight loop while the firmware saves its settings and lists folders, and nothing
// outside the drive is opened, listed or written (inotify watches the folder outside).
#include "support/BoardTest.h"
#include "support/TempFolder.h"

#include "board/services/FileSystem.h"
#include "src/platform/dos.h"
#include "src/settings/settings.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kTries = 1000;

// Everything that happens to the files of a host folder: opened, read, listed, changed.
class Watch {
public:
    explicit Watch(const std::string& folder) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(fd_, folder.c_str(), IN_ALL_EVENTS);
    }
    ~Watch() { ::close(fd_); }
    // The number of events since the watch began.
    int Events() {
        int count = 0;
        alignas(struct inotify_event) char buf[4096];
        for (;;) {
            ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) {
                return count;
            }
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<struct inotify_event*>(p);
                ++count;
                p += sizeof(struct inotify_event) + e->len;
            }
        }
    }

private:
    int fd_ = -1;
};

// Runs a host action over and over on a thread until it is stopped.
class Swapper {
public:
    template <class F>
    explicit Swapper(F action)
        : thread_([this, action] {
              while (!stop_.load(std::memory_order_relaxed)) {
                  action();
              }
          }) {}
    ~Swapper() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace

class DosJailTest : public BoardTest {
protected:
    void SetUp() override {
        fs::create_directories(outside_ / "music");
        outside_.Write("secret.txt", "secret");
        outside_.Write("music/OUT.MP3", "outside");
        board::BoardConfig config;
        config.drives['A'] = drive_.Path();
        Build(config);
    }

    TempFolder drive_;
    TempFolder outside_;
};

TEST_F(DosJailTest, SavesNeverWriteThroughLinksSwappedIn) {
    const std::string secret = (outside_ / "secret.txt").string();
    const std::string temp = (drive_ / "QARVO.$$$").string();
    const std::string ini = (drive_ / "QARVO.INI").string();
    Watch watch(outside_.Path());
    {
        // The temporary file and the settings file turn into links to the outside file and back.
        Swapper swapper([&] {
            ::symlink(secret.c_str(), temp.c_str());
            ::unlink(temp.c_str());
            ::symlink(secret.c_str(), (ini + ".link").c_str());
            ::rename((ini + ".link").c_str(), ini.c_str());
            ::unlink(ini.c_str());
        });
        for (int i = 0; i < kTries; ++i) {
            Fw([&] {
                SettingsFile s;
                s.Load("A:\\QARVO.INI");
                s.SetInt("SETTINGS", "VOLUME", static_cast<int16_t>(i));
            });
        }
    }
    EXPECT_EQ(watch.Events(), 0) << "the outside folder was reached";
    EXPECT_EQ(outside_.Read("secret.txt"), "secret");
}

TEST_F(DosJailTest, ListingsNeverShowAFolderSwappedForALinkOut) {
    drive_.Write("IN.MP3", "inside");
    fs::create_directories(drive_ / "MUSIC");
    drive_.Write("MUSIC/IN.MP3", "inside");
    fs::create_directory_symlink(outside_ / "music", drive_ / ".swap");
    const std::string music = (drive_ / "MUSIC").string();
    const std::string swap = (drive_ / ".swap").string();
    Watch watch(outside_.Path());
    Watch watchMusic((outside_ / "music").string());
    int seen = 0;
    int escaped = 0;
    {
        // MUSIC is the folder one moment and a link to the folder outside the next.
        Swapper swapper(
            [&] { ::renameat2(AT_FDCWD, music.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE); });
        for (int i = 0; i < kTries; ++i) {
            Fw([&] {
                for (const char* pattern : {"A:\\MUSIC\\*.*", "A:\\*.*"}) {
                    DOS_FIND f;
                    for (int r = DOS_FindFirst(pattern, 0, &f); r == 0; r = DOS_FindNext(&f)) {
                        if (std::string(f.name) == "OUT.MP3") {
                            ++escaped;
                        }
                    }
                }
                FILE* file = DOS_Open("A:\\MUSIC\\OUT.MP3", "rb");
                if (file != nullptr) {
                    ++escaped;
                    fclose(file);
                }
                file = DOS_Open("A:\\MUSIC\\IN.MP3", "rb");
                if (file != nullptr) {
                    char bytes[16] = {};
                    if (fread(bytes, 1, sizeof bytes - 1, file) > 0 &&
                        std::string(bytes) != "inside") {
                        ++escaped;
                    }
                    ++seen;
                    fclose(file);
                }
            });
        }
    }
    EXPECT_EQ(escaped, 0);
    EXPECT_GT(seen, 0); // the folder was there for some of the tries
    EXPECT_EQ(watch.Events() + watchMusic.Events(), 0) << "the outside folder was reached";
}

TEST_F(DosJailTest, AStaleTemporaryFileLinkedOutsideIsReplacedNotWritten) {
    drive_.Write("QARVO.INI", "[SETTINGS]\r\nVOLUME=10\r\n");
    fs::create_hard_link(outside_ / "secret.txt", drive_ / "QARVO.$$$");
    Fw([] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        s.SetInt("SETTINGS", "VOLUME", 20);
    });
    EXPECT_EQ(outside_.Read("secret.txt"), "secret");
    EXPECT_EQ(drive_.Read("QARVO.INI"), "[SETTINGS]\r\nVOLUME=20\r\n");
    EXPECT_FALSE(drive_.Exists("QARVO.$$$"));
}

// Links are followed by the same steps as the names typed: inside the drive by any road, never
// out of it, and never through more than 40 links.
TEST_F(DosJailTest, LinksLeadWhereTheirTargetsLieOnlyInsideTheDrive) {
    fs::create_directories(drive_ / "in/deep");
    drive_.Write("in/deep/file.txt", "inside");
    const std::string top = drive_.Path();
    struct Case {
        const char* link;
        std::string target;
        bool reached;
    } cases[] = {
        {"rel", "in/deep/file.txt", true},
        {"updown", "in/../in/./deep/file.txt", true},
        {"absolute", top + "/in/deep/file.txt", true},
        {"absolutedots", top + "/in/../in/deep/file.txt", true},
        {"outrel", "../" + fs::path(outside_.Path()).filename().string() + "/secret.txt", false},
        {"outabsolute", (outside_ / "secret.txt").string(), false},
        {"outdots", top + "/../" + fs::path(outside_.Path()).filename().string() + "/secret.txt",
         false},
        {"prefix", top + "x/secret.txt", false}, // a sibling whose name begins with the drive's
        {"chain", "rel", true},
        {"folder", "in/deep", true}, // read through as FOLDER\FILE.TXT below
    };
    fs::create_directories(top + "x");
    std::ofstream(top + "x/secret.txt") << "secret";
    for (const Case& c : cases) {
        fs::create_symlink(c.target, drive_ / c.link);
    }
    // 41 links in a row, the last to the file: one too many.
    fs::create_symlink("in/deep/file.txt", drive_ / "l0");
    for (int i = 1; i <= 40; ++i) {
        fs::create_symlink("l" + std::to_string(i - 1), drive_ / ("l" + std::to_string(i)));
    }
    auto read = [&](const std::string& path) {
        std::string text = "<fail>";
        Fw([&] {
            if (FILE* f = DOS_Open(path.c_str(), "rb")) {
                char bytes[16] = {};
                text = std::string(bytes, fread(bytes, 1, sizeof bytes, f));
                fclose(f);
            }
        });
        return text;
    };
    for (const Case& c : cases) {
        const std::string path =
            std::string("A:\\") + c.link + (std::string(c.link) == "folder" ? "\\FILE.TXT" : "");
        EXPECT_EQ(read(path), c.reached ? "inside" : "<fail>") << c.link << " -> " << c.target;
    }
    EXPECT_EQ(read("A:\\L39"), "inside"); // 40 links
    EXPECT_EQ(read("A:\\L40"), "<fail>"); // 41
    fs::remove_all(top + "x");
}

// Remove and rename change the entry as named: a link inside the drive goes or moves, the file
// it leads to stays where it is.
TEST_F(DosJailTest, RemoveAndRenameOfALinkChangeTheLinkNotItsTarget) {
    fs::create_directories(drive_ / "in");
    drive_.Write("in/file.txt", "inside");
    fs::create_symlink("in/file.txt", drive_ / "gone.txt");
    fs::create_symlink("in/file.txt", drive_ / "moved.txt");
    int removed = -1, renamed = -1;
    Fw([&] {
        removed = DOS_Remove("A:\\GONE.TXT");
        renamed = DOS_Rename("A:\\MOVED.TXT", "A:\\NEW.TXT");
    });
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(renamed, 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(drive_ / "gone.txt")));
    EXPECT_TRUE(fs::is_symlink(drive_ / "NEW.TXT"));
    EXPECT_EQ(drive_.Read("in/file.txt"), "inside");
    EXPECT_EQ(drive_.Read("NEW.TXT"), "inside");
}
