// The whole program booted on the board: start-up banner and shutdown.
#include "sim/Runner.h"

#include <gtest/gtest.h>

TEST(Spine, BannerAndShutdown) {
    sim::RunOptions options;
    options.board.drives['A'] = ::testing::TempDir();
    sim::Runner runner(options);
    sim::RunResult r = runner.Run();
    EXPECT_EQ(r.stop, board::StopReason::kReturned);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(runner.ConsoleOut().rfind("\nQarvo (Version 1.09)\n", 0), 0u);
}
