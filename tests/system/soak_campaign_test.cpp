// The soak campaign (tools/soak_campaign.sh) over GNU parallel: a seed that fails is reported
// with the command that replays it, the summary counts the seeds, hours and faults, and a
// campaign resumed from its job log runs only the seeds it had not run.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <sys/wait.h>

namespace {

int Shell(const std::string& command) {
    const int w = std::system(command.c_str());
    return WIFEXITED(w) ? WEXITSTATUS(w) : -1;
}

} // namespace

TEST(SoakCampaign, AFailingSeedIsReportedWithItsReplayAndAResumeRunsOnlyWhatIsLeft) {
    TempFolder work;
    // A stand-in for the soak that fails seed 2 with a board fault, and counts its runs.
    work.Write("soak", "#!/bin/sh\n"
                       "echo run >> \"$(dirname \"$0\")/runs.$2\"\n"
                       "echo \"exit status: 0, board faults: $(( $2 == 2 ))\"\n"
                       "[ \"$2\" != 2 ]\n");
    const std::string soak = (work / "soak").string();
    ASSERT_EQ(Shell("chmod +x '" + soak + "'"), 0);
    const std::string campaign = "'" QARVO_SOURCE_DIR "/tools/soak_campaign.sh' --hours 0.5 "
                                 "--jobs 2 --soak '" +
                                 soak + "' --out '" + (work / "c").string() + "' ";
    EXPECT_EQ(Shell(campaign + "--seeds 1-3 > '" + (work / "first").string() + "'"), 1);
    const std::string said = work.Read("first");
    EXPECT_EQ(said.substr(0, said.find('\n') + 1),
              "seed 2 FAILED (status 1, signal 0); replay: " + soak +
                  " --seed 2 --hours 0.5 --tracks 200 (log: " +
                  (work / "c/logs/seed-2.log").string() + ")\n");
    EXPECT_NE(said.find("\nseeds run: 3 of 3, failed: 1, board faults: 1, virtual hours: 1.5, "),
              std::string::npos)
        << said;
    // Resumed with two more seeds: only those run.
    EXPECT_EQ(Shell(campaign + "--seeds 1-5 --resume > /dev/null"), 1);
    for (int seed = 1; seed <= 5; ++seed) {
        EXPECT_EQ(work.Read("runs." + std::to_string(seed)), "run\n") << seed;
    }
    EXPECT_NE(work.Read("c/summary").find("seeds run: 5 of 5, failed: 1"), std::string::npos)
        << work.Read("c/summary");
}
