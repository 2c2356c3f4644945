// The firmware's boundary: every file under src/ includes only other files under src/ and the C
// library's headers, so that a port to the chip replaces board/ and nothing in src/ changes. The
// build refuses most breaches already (the firmware sees neither the repository root nor the C++
// library); this also catches a relative path that climbs out of src/. And the firmware's heap is
// the board's: no firmware object calls the host's allocator.
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The C library headers an embedded compiler's run-time library has as well.
const std::set<std::string> kCHeaders = {
    "assert.h", "ctype.h",   "errno.h",  "float.h",  "limits.h", "math.h",   "setjmp.h",
    "stdarg.h", "stdbool.h", "stddef.h", "stdint.h", "stdio.h",  "stdlib.h", "string.h",
};

// The delimiter ("<" or a double quote) and the name of a line's #include, if it has one.
bool ParseInclude(const std::string& line, std::string& quote, std::string& name) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') {
        return false;
    }
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) {
        return false;
    }
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"')) {
        return false;
    }
    const size_t end = line.find(line[i] == '<' ? '>' : '"', i + 1);
    if (end == std::string::npos) {
        return false;
    }
    quote = line.substr(i, 1);
    name = line.substr(i + 1, end - i - 1);
    return true;
}

// "file:line: #include ..." for every include under root that leaves root or is not a C header.
std::vector<std::string> IncludesLeaving(const fs::path& root) {
    const fs::path base = fs::weakly_canonical(root);
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string quote, name;
            if (!ParseInclude(line, quote, name)) {
                continue;
            }
            bool inside;
            if (quote == "<") {
                inside = kCHeaders.count(name) != 0;
            } else {
                const fs::path target = fs::weakly_canonical(entry.path().parent_path() / name);
                const auto rel = target.lexically_relative(base);
                inside = fs::is_regular_file(target) && !rel.empty() && *rel.begin() != "..";
            }
            if (!inside) {
                found.push_back(fs::relative(entry.path(), base).string() + ":" +
                                std::to_string(number) + ": " + line);
            }
        }
    }
    return found;
}

TEST(FirmwareBoundary, NoIncludeUnderSrcLeavesIt) {
    EXPECT_EQ(IncludesLeaving(fs::path(QARVO_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

TEST(FirmwareBoundary, NoFirmwareObjectUsesTheHostHeap) {
    const std::string command =
        "nm -u --format=posix " QARVO_BINARY_DIR "/libqarvo_firmware.a 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    ASSERT_NE(nm, nullptr);
    const std::set<std::string> hostHeap = {"malloc", "calloc", "realloc",
                                            "free",   "strdup", "strndup"};
    std::vector<std::string> found;
    int symbols = 0;
    char line[512];
    while (std::fgets(line, sizeof line, nm) != nullptr) {
        std::string name(line);
        name = name.substr(0, name.find(' '));
        if (name.empty() || name.back() == ':' || name.back() == '\n') {
            continue; // a member's heading
        }
        ++symbols;
        // Operators new and delete in all their forms.
        const std::string prefix = name.substr(0, 4);
        if (hostHeap.count(name) != 0 || prefix == "_Znw" || prefix == "_Zna" || prefix == "_Zdl" ||
            prefix == "_Zda") {
            found.push_back(name);
        }
    }
    pclose(nm);
    EXPECT_GT(symbols, 0) << "nm listed nothing";
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(FirmwareBoundary, EveryKindOfBreachIsFound) {
    TempFolder folder;
    const fs::path dir(folder.Path());
    fs::create_directories(dir / "src/app");
    fs::create_directories(dir / "board");
    std::ofstream(dir / "board/Board.h") << "\n";
    std::ofstream(dir / "src/app/cpu.h") << "\n";
    std::ofstream(dir / "src/app/ok.cpp") << "#include \"cpu.h\"\n"
                                             "#include \"../app/cpu.h\"\n"
                                             "  #  include <stdio.h>\n";
    std::ofstream(dir / "src/app/bad.cpp") << "#include \"../../board/Board.h\"\n"
                                              "#include <vector>\n"
                                              "#include \"missing.h\"\n"
                                              "#include <unistd.h>\n";
    EXPECT_EQ(IncludesLeaving(dir / "src"),
              (std::vector<std::string>{"app/bad.cpp:1: #include \"../../board/Board.h\"",
                                        "app/bad.cpp:2: #include <vector>",
                                        "app/bad.cpp:3: #include \"missing.h\"",
                                        "app/bad.cpp:4: #include <unistd.h>"}));
}

} // namespace
