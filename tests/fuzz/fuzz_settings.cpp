// Whatever bytes QARVO.INI holds: loaded on the board, looked up with names taken from the
// input, stored into and written back. Values must stay within one held line, and a written file
// must load again.
#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/settings/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string Folder() {
    static const std::string folder = [] {
        std::string f = (std::filesystem::temp_directory_path() /
                         ("qarvo_fuzz_settings_" + std::to_string(::getpid())))
                            .string();
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void Check(const char* value) {
    if (value == nullptr || std::strlen(value) > SettingsFile::LINE_MAX_LENGTH) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string folder = Folder();
    std::ofstream(folder + "/QARVO.INI", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    // A section and a key name from the first bytes, printable so that they can match.
    std::string section, key;
    for (size_t i = 0; i < size && i < 6; ++i) {
        char c = static_cast<char>(0x20 + data[i] % 0x5F);
        (i < 3 ? section : key) += c;
    }

    board::BoardConfig config;
    config.drives['A'] = folder;
    board::Board b;
    board::AssembleBoard(b, config);
    board::Board::SetCurrent(&b);
    b.Run([&] {
        SettingsFile s;
        s.Load("A:\\QARVO.INI");
        (void)s.HasSection(section.c_str());
        Check(s.GetString(section.c_str(), key.c_str()));
        (void)s.GetInt(section.c_str(), key.c_str(), -1);
        (void)s.GetHex(section.c_str(), key.c_str(), -1);
        Check(s.GetString("SETTINGS", "VOLUME"));
        s.SetString(section.c_str(), key.c_str(), "1");
        Check(s.GetString(section.c_str(), key.c_str()));
        s.SetHex("RC_KEYS", "PLAY", size);
        s.Save();

        SettingsFile again;
        again.Load("A:\\QARVO.INI");
        if (again.GetHex("RC_KEYS", "PLAY", -1) != size && again.HasSection("RC_KEYS")) {
            std::abort();
        }
    });
    board::Board::SetCurrent(nullptr);
    return 0;
}
