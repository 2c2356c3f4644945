// Drive A:'s program folder as a test lays it: the suitable chip.ini and the font the build
// made; a remote that is learnt already, for settings that should skip the learning dialog.
#pragma once

#include "ChipIni.h"

#include <filesystem>
#include <fstream>

// A learnt remote: with it in QARVO.INI start-up goes on without the learning dialog.
inline constexpr char kLearntRemote[] = "[RC_KEYS]\nPLAY=0x10ff00ff\n";

// The font the build made from assets/font.
inline const std::filesystem::path kBuiltFont = QARVO_BINARY_DIR "/fntd170.fnt";

// Makes the folder if need be and lays CHIP.INI and the font into it.
inline void LayProgramFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "CHIP.INI", std::ios::binary) << kSuitableChipIni;
    std::filesystem::copy_file(kBuiltFont, folder / "fntd170.fnt",
                               std::filesystem::copy_options::overwrite_existing);
}
