// A board for the fuzz targets that read a file through the firmware: drive A: on a host folder of
// its own, the bus trace off, the display open. Targets make it anew now and then, since the
// console keeps every line the firmware printed.
#pragma once

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/coldstart.h"
#include "src/lib/video/gfxlcd.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

struct FuzzBoard {
    std::filesystem::path folder;
    std::unique_ptr<board::Board> board;

    explicit FuzzBoard(const std::string& name) {
        folder = std::filesystem::temp_directory_path() /
                 ("qarvo_fuzz_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        board = std::make_unique<board::Board>();
        board::BoardConfig config;
        config.drives['A'] = folder.string();
        board::AssembleBoard(*board, config);
        board->Io().SetTracing(false);
        board::Board::SetCurrent(board.get());
        board->Run([] {
            APP_ColdStart();
            GFX_Open();
        });
    }
    ~FuzzBoard() { std::filesystem::remove_all(folder); }
    FuzzBoard(const FuzzBoard&) = delete;
    FuzzBoard& operator=(const FuzzBoard&) = delete;

    // Writes the bytes as a file of drive A:'s folder; a host failure ends the run.
    void Write(const std::string& name, const uint8_t* data, size_t size) const {
        std::FILE* f = std::fopen((folder / name).c_str(), "wb");
        if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size)) {
            std::abort();
        }
        std::fclose(f);
    }
};
