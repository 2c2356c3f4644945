// Whatever text a script holds, read with its captures found in a folder of its own that holds
// one small capture (a.ir). A script read is one the runner can play: steps in time order, none
// after its end, a picture name that stays inside the shots folder, a known remote button, a
// capture of pulse, space, ..., pulse. A refused script gets a "line N: " message of printable
// characters only.
#include "board/remote/InfraredRemote.h"
#include "sim/run/Script.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

struct Folder {
    std::filesystem::path path;
    Folder() {
        path = std::filesystem::temp_directory_path() /
               ("qarvo_fuzz_script_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::FILE* f = std::fopen((path / "a.ir").c_str(), "wb");
        Check(f != nullptr);
        std::fputs("space 5000\npulse 9000\nspace 4500\npulse 560\n", f);
        std::fclose(f);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Folder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    sim::Script script;
    std::string error;
    if (!sim::ParseScript(text, &script, &error, folder.path.string())) {
        Check(error.rfind("line ", 0) == 0);
        for (char c : error) {
            Check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
        }
        return 0;
    }
    board::Time last = 0;
    for (const sim::ScriptStep& s : script.steps) {
        Check(s.at >= last && s.at <= script.end && s.line >= 1);
        last = s.at;
        switch (s.kind) {
        case sim::ScriptStep::kShot:
            Check(!s.text.empty() && s.text[0] != '.' &&
                  s.text.find_first_of("/\\") == std::string::npos);
            Check(std::filesystem::path(s.text).filename() == s.text);
            break;
        case sim::ScriptStep::kPress:
        case sim::ScriptStep::kHold:
            Check(s.button >= 0 &&
                  board::RemoteButton(board::kRemoteButtonNames[s.button]) == s.button);
            Check(s.length >= 0);
            break;
        case sim::ScriptStep::kIr:
            Check(s.timings.size() % 2 == 1);
            break;
        case sim::ScriptStep::kNoise:
            Check(s.length >= 0);
            break;
        case sim::ScriptStep::kKey:
            Check(s.key >= 0 && s.key < 256);
            break;
        }
    }
    return 0;
}
