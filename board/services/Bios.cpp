#include "Bios.h"

#include "../Board.h"
#include "../BoardConfig.h"
#include "FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace board {

namespace {

// Longest section or key name read from far memory; longer strings are cut there.
constexpr size_t kMaxName = 255;
// The part of chip.ini that is read: far more than a real one holds, and a bound for a huge
// host file.
constexpr size_t kMaxChipIni = 64 * 1024;

using dos::Upper;

std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

Bios::Bios(Board& board, const BoardConfig& config)
    : board_(board), chipId_(config.chipId), biosVersion_(config.biosVersion),
      loaderVersion_(config.loaderVersion), featuresAx_(config.featuresAx),
      featuresBx_(config.featuresBx), featuresDx_(config.featuresDx) {}

void Bios::Install() {
    board_.SetService(kInterrupt, [this](CPU_REGS& r) { Service(r); });
    board_.SetService(kChipIdInterrupt, [this](CPU_REGS& r) { ChipId(r); });
}

void Bios::ChipId(CPU_REGS& regs) {
    regs.ax = chipId_;
}

void Bios::Service(CPU_REGS& regs) {
    regs.flags &= ~CPU_FLAG_CF;
    switch (CPU_HighByte(regs.ax)) {
    case 0x11: // start-up / shutdown notice: no effect on this board
        break;
    case 0x12:
        regs.ax = loaderVersion_;
        break;
    case 0x13:
        regs.ax = biosVersion_;
        break;
    case 0x16:
        regs.ax = featuresAx_;
        regs.bx = featuresBx_;
        regs.dx = featuresDx_;
        break;
    case 0x24:
        ChipIniEntry(regs);
        break;
    default:
        board_.ServiceNotModelled("BIOS", regs);
        break;
    }
}

std::string Bios::ReadFarString(FARPTR p) const {
    std::string s;
    uint32_t linear = FP_Linear(p);
    while (s.size() < kMaxName) {
        uint32_t at = (linear + static_cast<uint32_t>(s.size())) & (Memory::kSize - 1);
        if (!board_.Ram().InsideBlock(at, 1)) {
            board_.Fault("chip.ini read: the string at %04X:%04X runs outside allocated memory",
                         FP_Seg(p), FP_Off(p));
            break;
        }
        char c = static_cast<char>(board_.Ram().Read8(at));
        if (c == '\0') {
            break;
        }
        s += c;
    }
    return s;
}

void Bios::ChipIniEntry(CPU_REGS& regs) {
    std::string section = ReadFarString(FP_Make(regs.bx, regs.si));
    std::string key = ReadFarString(FP_Make(regs.es, regs.di));
    uint16_t size = regs.cx;
    if (size == 0) {
        return;
    }
    std::string value = ReadChipIni(section, key).value_or("");
    size_t n = std::min<size_t>(value.size(), size - 1u);
    uint8_t* to = board_.FarBytes(FP_Make(regs.ds, regs.dx), static_cast<uint32_t>(n + 1));
    std::memcpy(to, value.data(), n);
    to[n] = 0;
}

std::optional<std::string> Bios::ReadChipIni(const std::string& section,
                                             const std::string& key) const {
    // The file system's own lookup: the name in any case, inside drive A:'s folder only.
    FileSystem* files = board_.Find<FileSystem>(kFileSystemName);
    std::optional<std::string> text =
        files != nullptr ? files->ReadFile("A:\\CHIP.INI", kMaxChipIni) : std::nullopt;
    if (!text) {
        return std::nullopt;
    }
    std::istringstream in(*text);
    const std::string wantSection = Upper(TrimBlanks(section));
    const std::string wantKey = Upper(TrimBlanks(key));
    bool inSection = false;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        std::string t = TrimBlanks(line);
        if (t.empty() || t[0] == ';') {
            continue;
        }
        if (t[0] == '[') {
            size_t close = t.find(']');
            inSection = close != std::string::npos &&
                        Upper(TrimBlanks(t.substr(1, close - 1))) == wantSection;
            continue;
        }
        if (!inSection) {
            continue;
        }
        size_t eq = line.find('=');
        if (eq != std::string::npos && Upper(TrimBlanks(line.substr(0, eq))) == wantKey) {
            return line.substr(eq + 1);
        }
    }
    return std::nullopt;
}

} // namespace board
