// The whole program run as the system tests run it: the run's options from the drives and a
// time limit, a script from its text, then the run through sim::Runner, every board fault of
// it a test failure. The golden LCD pictures the runs are compared with are in Golden.h.
#pragma once

#include "Golden.h"

#include "sim/run/Runner.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class SystemRun {
public:
    using BootHook = std::function<void(board::Board&)>;

    // Options for a run with these drive folders ('A' is the program's) and a time limit
    // (negative: none). The record of service calls stays on, as the runner's default.
    static sim::RunOptions Options(const std::vector<std::pair<char, std::string>>& drives,
                                   double untilSeconds = -1) {
        sim::RunOptions options;
        for (const auto& [letter, folder] : drives) {
            options.board.drives[letter] = folder;
        }
        options.untilSeconds = untilSeconds;
        return options;
    }

    // The script of the run from its text; a relative capture file is found from folder.
    static void Script(sim::RunOptions& options, const std::string& text,
                       const std::string& folder = "") {
        std::string error;
        EXPECT_TRUE(sim::ParseScript(text, &options.script, &error, folder)) << error;
    }

    // Builds the board from the options, calls each hook on it before the firmware starts, and
    // runs it. Every fault the board reported fails the test.
    sim::RunResult Run(const sim::RunOptions& options, const std::vector<BootHook>& onBoot = {}) {
        runner_ = std::make_unique<sim::Runner>(options);
        for (const BootHook& hook : onBoot) {
            if (hook) {
                runner_->OnBoot(hook);
            }
        }
        const sim::RunResult result = runner_->Run();
        for (const std::string& fault : runner_->Board().Faults()) {
            ADD_FAILURE() << "board fault: " << fault;
        }
        return result;
    }

    // The runner of the last run.
    sim::Runner& Runner() const { return *runner_; }
    sim::Runner* operator->() const { return runner_.get(); }

private:
    std::unique_ptr<sim::Runner> runner_;
};
