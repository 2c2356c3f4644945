// Whatever paths the firmware hands the file system (playlist lines are outside input): a run of
// operations on a small disk, each taking a path from the input. The file system must never
// touch a file outside its drive's folder, never report a current folder longer than its
// buffers, and never crash.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "board/services/FileSystem.h"
#include "src/platform/dos.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

fs::path g_base;

void Layout() {
    fs::remove_all(g_base / "a");
    fs::create_directories(g_base / "a/Music/Rock");
    fs::create_directories(g_base / "outside");
    std::ofstream(g_base / "a/Music/Rock/song.mp3") << "song";
    std::ofstream(g_base / "a/readme.txt") << "readme";
    std::ofstream(g_base / "outside/secret.txt") << "secret";
    fs::create_symlink(g_base / "outside", g_base / "a/out");
}

bool OutsideIntact() {
    int count = 0;
    for (const auto& e : fs::directory_iterator(g_base / "outside")) {
        (void)e;
        ++count;
    }
    std::ifstream in(g_base / "outside/secret.txt");
    std::string text;
    std::getline(in, text);
    return count == 1 && text == "secret";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_base.empty()) {
        char tmpl[] = "/tmp/qarvo-fuzz-dos-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            std::abort();
        }
        g_base = tmpl;
        std::atexit([] { fs::remove_all(g_base); });
    }
    Layout();
    board::Board b;
    board::BoardConfig config;
    config.drives['A'] = (g_base / "a").string();
    board::AssembleBoard(b, config);
    board::FileSystem* files = b.Find<board::FileSystem>(board::kFileSystemName);
    const std::string rootReal = fs::canonical(g_base / "a").string();

    // Operations: one byte of kind, then a path up to the next NUL.
    std::string input(reinterpret_cast<const char*>(data), size);
    b.Run([&] {
        size_t at = 0;
        while (at < input.size()) {
            uint8_t op = static_cast<uint8_t>(input[at++]);
            size_t end = input.find('\0', at);
            if (end == std::string::npos) {
                end = input.size();
            }
            std::string path = input.substr(at, end - at);
            at = end + 1;
            switch (op % 7) {
            case 0:
                DOS_ChDir(path.c_str());
                break;
            case 1:
            case 2: {
                FILE* f = DOS_Open(path.c_str(), op % 7 == 1 ? "rt" : "w+b");
                if (f != nullptr) {
                    char buf[64];
                    fputs("x\n", f);
                    fseek(f, 0, SEEK_SET);
                    while (fread(buf, 1, sizeof buf, f) > 0) {
                    }
                    fclose(f);
                }
                break;
            }
            case 3: {
                DOS_FIND found;
                for (int r = DOS_FindFirst(path.c_str(), op, &found); r == 0;
                     r = DOS_FindNext(&found)) {
                    if (std::strlen(found.name) >= sizeof found.name) {
                        std::abort();
                    }
                }
                break;
            }
            case 4: {
                auto host = files->HostPath(path);
                if (host) {
                    std::string real = fs::weakly_canonical(*host).string();
                    if (real.compare(0, rootReal.size(), rootReal) != 0) {
                        std::abort();
                    }
                }
                break;
            }
            case 5:
                DOS_Rename(path.c_str(), "MOVED.TXT");
                DOS_Rename("MOVED.TXT", path.c_str());
                break;
            case 6:
                DOS_Remove(path.c_str());
                break;
            }
            char cwd[80];
            char folder[64];
            if (DOS_GetCurDir(0, folder) != 0 || std::strlen(folder) > 63 ||
                DOS_GetCwd(cwd, sizeof cwd) == nullptr) {
                std::abort();
            }
        }
    });
    if (!OutsideIntact() || files->OpenFiles() != 0) {
        std::abort();
    }
    return 0;
}
