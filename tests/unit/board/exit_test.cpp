// The firmware's exit: the run stops at once with the status, and the program exits with it.
#include "support/BoardTest.h"

#include "src/platform/cpu.h"

TEST_F(BoardTest, ExitStopsTheRunWithItsStatus) {
    bool after = false;
    EXPECT_EQ(Fw([&] {
                  CPU_Exit(1);
                  after = true;
              }),
              board::StopReason::kExited);
    EXPECT_FALSE(after);
    EXPECT_EQ(B().ExitStatus(), 1);
}
