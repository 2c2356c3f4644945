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
