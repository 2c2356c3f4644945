// The chip identity, loader version and feature words set on the qarvo command line reach the
// firmware's platform check (the BIOS version and the defaults: cli_test).
#include "support/ChipIni.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    int status = -1;
    std::string out;
};

Outcome RunQarvo(const std::string& arguments) {
    std::string command = std::string(QARVO_BINARY_DIR) + "/qarvo --headless --until 60 " +
                          arguments + " 2>/dev/null";
    Outcome o;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return o;
    }
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        o.out.append(chunk, n);
    }
    int raw = pclose(pipe);
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

} // namespace

TEST(Identity, CommandLineIdentityIsRefusedWithItsMessage) {
    TempFolder a;
    a.Write("CHIP.INI", kSuitableChipIni);
    struct Case {
        const char* option;
        const char* message;
    } cases[] = {
        {"--chip-id 0x013D", "This program only runs on an Beck IPC@Chip SC12.\n"},
        {"--loader 0x0207", "You're using an outdated Bootstrap loader (2.07).\n"
                            "Please update your Bootstrap to at least v2.08.\n"},
        {"--features 0x1,0xFFFF,0x7", "Your BIOS lacks some features that this program needs.\n"
                                      "Please use one of the medium (or better) BIOS versions.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        Outcome o = RunQarvo("--drive 'A=" + a.Path() + "' " + c.option);
        EXPECT_EQ(o.status, 255); // the firmware's -1
        EXPECT_NE(o.out.find(c.message), std::string::npos) << o.out;
    }
}
