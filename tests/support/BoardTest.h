// A board assembled as the program assembles it, for tests that run firmware modules on it.
#pragma once

#include "board/Board.h"
#include "board/BoardConfig.h"
#include "src/app/coldstart.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override { Build(board::BoardConfig{}); }
    void TearDown() override {
        if (expectNoFaults_) {
            EXPECT_TRUE(board_->Faults().empty()) << "first board fault: " << board_->Faults()[0];
        }
        board::Board::SetCurrent(nullptr);
    }

    // Rebuilds the board with another configuration. The firmware's memory is the process's,
    // so a new board starts it as power-on would: with the firmware's cold start, whatever an
    // earlier test (one stopped half way at a time limit among them) left in its modules.
    void Build(const board::BoardConfig& config) {
        ColdStartFirmware();
        board_ = std::make_unique<board::Board>();
        board::AssembleBoard(*board_, config);
        board::Board::SetCurrent(board_.get());
    }

    // Runs firmware code on the board until it returns or the board halts it.
    board::StopReason Fw(const std::function<void()>& code) { return board_->Run(code); }

    // Faults are expected in this test (misuse tests).
    void AllowFaults() { expectNoFaults_ = false; }

    board::Board& B() { return *board_; }

    std::unique_ptr<board::Board> board_;
    bool expectNoFaults_ = true;

private:
    // On the chip the loader brings fresh memory and no program time passes; here the cold start
    // runs on a board of its own, so that the test's board starts at time 0 with nothing done.
    static void ColdStartFirmware() {
        board::Board fresh;
        board::AssembleBoard(fresh, board::BoardConfig{});
        board::Board::SetCurrent(&fresh);
        fresh.Run([] { APP_ColdStart(); });
        board::Board::SetCurrent(nullptr);
    }
};
