/*
 * Lays two small drives in a work folder, runs a scripted simulation on them and folds what the
 * board recorded into one 64-bit hash, returned as hex. Digest does this in strict order: files
 * first, then script and run, then hashing, since the run reads the drives from disk. Hash keeps
 * the running state, so the order of feeding is part of the result, and changing it invalidates
 * stored digests.
 */
#include "Timeline.h"

#include "sim/run/Runner.h"
#include "tests/support/ChipIni.h"

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace timeline {

namespace {

namespace fs = std::filesystem;

// FNV-1a over 64 bits, fed field by field in a fixed byte order.
class Hash {
public:
    void Bytes(const void* data, size_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < n; ++i) {
            h_ = (h_ ^ p[i]) * 0x100000001b3ull;
        }
    }
    // Shifts take the low byte first whatever the host's byte order, and each value fills eight
    // bytes: 0x0102 feeds 02, 01, then six zeros.
    void Number(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            const auto b = static_cast<uint8_t>(v >> (8 * i));
            Bytes(&b, 1);
        }
    }
    void Regs(const CPU_REGS& r) {
        for (uint16_t v : {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.flags}) {
            Number(v);
        }
    }
    std::string Hex() const {
        // Sixteen zero-padded digits plus the terminating null.
        char text[17];
        std::snprintf(text, sizeof text, "%016" PRIx64, h_);
        return text;
    }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

// Binary mode keeps the \r\n in the INI text as written on every host.
bool Write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

} // namespace

std::string Digest(const std::string& font, const std::string& clips, const std::string& folder,
                   std::string* error) {
    const fs::path root(folder), a = root / "A", music = root / "C" / "MUSIC";
    std::error_code ec;
    // Deletes everything already under folder, so it must name a directory that holds nothing
    // else.
    fs::remove_all(root, ec);
    fs::create_directories(a, ec);
    fs::create_directories(music, ec);
    // The chain stops at the first failure; when Write is what failed, ec is clear and the message
    // carries no system reason.
    if (ec || !Write(a / "CHIP.INI", kSuitableChipIni) ||
        !Write(a / "QARVO.INI", "[SETTINGS]\r\nROOT=C:\\MUSIC\r\n[RC_KEYS]\r\nPLAY="
                                "0x10ff0043\r\nNEXT=0x10ff0040\r\n") ||
        !fs::copy_file(font, a / "fntd170.fnt", ec) ||
        !fs::copy_file(fs::path(clips) / "mpeg1_128k.mp3", music / "FIRST.MP3", ec) ||
        !fs::copy_file(fs::path(clips) / "mpeg1_32k.mp3", music / "SECOND.MP3", ec)) {
        *error = "cannot lay the drives in " + folder + (ec ? ": " + ec.message() : "");
        return "";
    }
    sim::RunOptions options;
    options.board.drives['A'] = a.string();
    // Mounted one level above MUSIC, so that ROOT=C:\MUSIC resolves.
    options.board.drives['C'] = (root / "C").string();
    options.untilSeconds = 6;
    options.traceBus = true;
    options.recordServices = true;
    std::string scriptError;
    if (!sim::ParseScript("wait 1\npress NEXT\npress PLAY\nwait 4\n", &options.script, &scriptError,
                          "")) {
        *error = "the script: " + scriptError;
        return "";
    }
    sim::Runner runner(options);
    const sim::RunResult result = runner.Run();
    board::Board& b = runner.Board();

    // The three records are hashed one after another, not merged by time; their interleaving shows
    // only through the time stamps.
    Hash h;
    for (const board::ServiceCall& call : b.ServiceCalls()) {
        h.Number(static_cast<uint64_t>(call.time));
        h.Number(call.number);
        h.Regs(call.in);
        h.Regs(call.out);
    }
    for (const board::PortAccess& access : b.Io().Trace()) {
        h.Number(static_cast<uint64_t>(access.time));
        h.Number(access.port);
        h.Number(access.value);
        h.Number(access.write ? 1 : 0);
    }
    for (const board::Console::Piece& piece : b.Con().Pieces()) {
        h.Number(static_cast<uint64_t>(piece.time));
        h.Number(static_cast<uint64_t>(piece.stream));
        h.Bytes(piece.text.data(), piece.text.size());
    }
    h.Number(static_cast<uint64_t>(result.endTime));
    h.Number(static_cast<uint64_t>(result.stop));
    // Only the count of faults enters the digest, not their details.
    h.Number(b.Faults().size());
    fs::remove_all(root, ec);
    return h.Hex();
}

} // namespace timeline
