// One script, one timeline, on every build: the digest of a scripted run's service calls, port
// accesses and console text is the one committed in tests/fixtures/timeline.digest, in the
// sanitizer build and the release build alike (make test checks the clang build with
// qarvo_timeline). A change to what the firmware does or costs changes it: with
// QARVO_UPDATE_GOLDEN set the digest shown is written as the committed one instead.
#include "support/ProgramFolder.h"
#include "support/TempFolder.h"

#include "tools/timeline/Timeline.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

TEST(Timeline, TheSameOnEveryBuild) {
    TempFolder work;
    std::string error;
    const std::string digest = timeline::Digest(
        kBuiltFont.string(), QARVO_SOURCE_DIR "/tests/fixtures/mp3", work.Path() + "/run", &error);
    ASSERT_FALSE(digest.empty()) << error;
    // The same run twice in one process: nothing carries over from the first.
    EXPECT_EQ(timeline::Digest(kBuiltFont.string(), QARVO_SOURCE_DIR "/tests/fixtures/mp3",
                               work.Path() + "/again", &error),
              digest);
    const std::string committed = QARVO_SOURCE_DIR "/tests/fixtures/timeline.digest";
    if (std::getenv("QARVO_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(committed) << digest << "\n";
        return;
    }
    std::ifstream in(committed);
    std::string wanted;
    in >> wanted;
    EXPECT_EQ(digest, wanted)
        << "the timeline changed; if on purpose, run with QARVO_UPDATE_GOLDEN "
           "set (and check the debug and release builds agree)";
}
