// The firmware's boundary: every file under src/ includes only other files under src/ and the C
// library's headers, so that a port to the chip replaces board/ and nothing in src/ changes. The
// build refuses most breaches already (the firmware sees neither the repository root nor the C++
// library); this also catches a relative path that climbs out of src/. Inside, the modules are
// layered and no include reaches up a layer. And what the firmware's objects take from outside
// is the doorway (answered by the board) and a few C library functions: no host call such as
// time() or getenv(), no host heap, no C++ run-time support (exceptions, RTTI, static guards).
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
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

// The firmware's modules in layers: a file may include files of its own module and of modules
// in lower layers only, so no module reaches up and none form a cycle. A new folder under src/
// needs a row here.
struct Module {
    const char* folder;
    int layer;
};
const Module kModules[] = {
    {"platform", 0},   // the doorway to the chip and its services
    {"lib/helper", 1}, // diagnostics
    {"lib/keys", 1},   // key codes and the key event queue
    {"lib/audio", 2},  // the decoder, the stream buffer, frame headers and tags
    {"lib/video", 2},  // the LCD and its drawing
    {"settings", 3},   // the settings file
    {"remote", 3},     // the infrared capture and its protocol decoders
    {"app", 4},        // the application and its user interface
};

// The module a file under src/ belongs to (the longest folder of the table it lies in), or null.
const Module* ModuleOf(const fs::path& relative) {
    const Module* best = nullptr;
    const std::string path = relative.generic_string();
    for (const Module& m : kModules) {
        const std::string folder = std::string(m.folder) + "/";
        if (path.compare(0, folder.size(), folder) == 0 &&
            (best == nullptr || folder.size() > std::string(best->folder).size() + 1)) {
            best = &m;
        }
    }
    return best;
}

// "file:line: #include ..." for every include under root that reaches a module of the same or a
// higher layer than its own, and "file: in no module" for files outside the table.
std::vector<std::string> IncludesUpward(const fs::path& root) {
    const fs::path base = fs::weakly_canonical(root);
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(base)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) {
            continue;
        }
        const fs::path file = fs::relative(entry.path(), base);
        const Module* from = ModuleOf(file);
        if (from == nullptr) {
            found.push_back(file.generic_string() + ": in no module");
            continue;
        }
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::string quote, name;
            if (!ParseInclude(line, quote, name) || quote != "\"") {
                continue;
            }
            const fs::path target =
                fs::weakly_canonical(entry.path().parent_path() / name).lexically_relative(base);
            const Module* to = ModuleOf(target);
            if (to == from) {
                continue;
            }
            if (to == nullptr || to->layer >= from->layer) {
                found.push_back(file.generic_string() + ":" + std::to_string(number) + ": " + line);
            }
        }
    }
    return found;
}

TEST(FirmwareBoundary, NoIncludeUnderSrcLeavesIt) {
    EXPECT_EQ(IncludesLeaving(fs::path(QARVO_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

TEST(FirmwareBoundary, NoModuleIncludesAModuleOfItsOwnLayerOrAbove) {
    EXPECT_EQ(IncludesUpward(fs::path(QARVO_SOURCE_DIR) / "src"), std::vector<std::string>{});
}

// The doorway: the firmware's halves of these headers are answered by the board.
const char* const kDoorwayHeaders[] = {"platform/cpu.h", "platform/console.h", "platform/dos.h",
                                       "platform/heap.h"};
// The C library functions the firmware calls, all of them in an embedded run-time library too
// (the __ctype_ helpers are how the host's <ctype.h> macros look their tables up).
const std::set<std::string> kRuntime = {"memcpy",
                                        "memmove",
                                        "memset",
                                        "memcmp",
                                        "strcat",
                                        "strchr",
                                        "strcmp",
                                        "strcpy",
                                        "strlen",
                                        "strncmp",
                                        "strrchr",
                                        "strstr",
                                        "strtol",
                                        "snprintf",
                                        "vsnprintf",
                                        "fclose",
                                        "feof",
                                        "ferror",
                                        "clearerr",
                                        "fflush",
                                        "fgetc",
                                        "fgets",
                                        "fputc",
                                        "fread",
                                        "fseek",
                                        "ftell",
                                        "fwrite",
                                        "getc",
                                        "rewind",
                                        "setvbuf",
                                        "__ctype_b_loc",
                                        "__ctype_tolower_loc",
                                        "__ctype_toupper_loc"};
// What the sanitizer and fuzzer builds add to every object.
const char* const kInstrumentation[] = {"__asan_", "__ubsan_", "__sanitizer_"};

// The function names the doorway's headers declare (an identifier followed by '(').
std::set<std::string> DoorwayFunctions(const fs::path& src) {
    std::set<std::string> names;
    for (const char* header : kDoorwayHeaders) {
        std::ifstream in(src / header);
        std::stringstream text;
        text << in.rdbuf();
        const std::string t = text.str();
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] != '(') {
                continue;
            }
            size_t start = i;
            while (start > 0 && (std::isalnum(static_cast<unsigned char>(t[start - 1])) ||
                                 t[start - 1] == '_')) {
                --start;
            }
            if (start < i) {
                names.insert(t.substr(start, i - start));
            }
        }
    }
    return names;
}

// A symbol's function name: demangled, without its parameters.
std::string FunctionName(const std::string& symbol) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && demangled ? demangled.get() : symbol;
    return name.substr(0, name.find('('));
}

// Whether the firmware may take the symbol from outside itself.
bool AllowedFromOutside(const std::string& symbol, const std::set<std::string>& doorway) {
    for (const char* prefix : kInstrumentation) {
        if (symbol.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    if (kRuntime.count(symbol) != 0) {
        return true;
    }
    return symbol.rfind("_Z", 0) == 0 && doorway.count(FunctionName(symbol)) != 0;
}

// The symbols the archive's objects need that none of them defines.
std::vector<std::string> ExternalSymbols(const std::string& archive) {
    const std::string command = "nm --format=posix '" + archive + "' 2>/dev/null";
    FILE* nm = popen(command.c_str(), "r");
    std::set<std::string> undefined, defined;
    char line[1024];
    while (nm != nullptr && std::fgets(line, sizeof line, nm) != nullptr) {
        std::istringstream words(line);
        std::string name, type;
        if (!(words >> name >> type) || name.back() == ':') {
            continue; // a member's heading
        }
        (type == "U" || type == "w" || type == "v" ? undefined : defined).insert(name);
    }
    if (nm != nullptr) {
        pclose(nm);
    }
    std::vector<std::string> out;
    for (const std::string& name : undefined) {
        if (defined.count(name) == 0) {
            out.push_back(name);
        }
    }
    return out;
}

TEST(FirmwareBoundary, TheFirmwareTakesOnlyTheDoorwayAndAFewCLibraryFunctionsFromOutside) {
    const std::vector<std::string> external =
        ExternalSymbols(QARVO_BINARY_DIR "/libqarvo_firmware.a");
    ASSERT_GT(external.size(), 20u) << "nm listed nothing";
    const std::set<std::string> doorway = DoorwayFunctions(fs::path(QARVO_SOURCE_DIR) / "src");
    std::vector<std::string> found;
    for (const std::string& symbol : external) {
        if (!AllowedFromOutside(symbol, doorway)) {
            found.push_back(FunctionName(symbol));
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(FirmwareBoundary, HostCallsHeapAndCxxRuntimeAreRefusedAndTheDoorwayTaken) {
    const std::set<std::string> doorway = DoorwayFunctions(fs::path(QARVO_SOURCE_DIR) / "src");
    ASSERT_TRUE(doorway.count("CPU_InWord") && doorway.count("CON_Printf") &&
                doorway.count("DOS_Open") && doorway.count("HEAP_Alloc"));
    struct Case {
        const char* symbol;
        bool allowed;
    };
    const Case cases[] = {
        {"_Z10CPU_InWordt", true},    // CPU_InWord(unsigned short)
        {"_Z10CON_PrintfPKcz", true}, // CON_Printf(const char*, ...)
        {"memcpy", true},
        {"__asan_report_load4", true},
        {"__ubsan_handle_add_overflow_abort", true},
        {"__sanitizer_cov_trace_pc_guard", true},
        {"time", false},
        {"getenv", false},
        {"fopen", false}, // files only through the DOS doorway
        {"malloc", false},
        {"free", false},
        {"_Znwm", false},  // operator new
        {"_ZdlPv", false}, // operator delete
        {"_Unwind_Resume", false},
        {"__gxx_personality_v0", false},
        {"__cxa_guard_acquire", false},
        {"_ZTVN10__cxxabiv117__class_type_infoE", false}, // RTTI
        {"_Z9CPU_Bogusv", false}, // named like the doorway, declared nowhere
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllowedFromOutside(c.symbol, doorway), c.allowed) << c.symbol;
    }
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

TEST(FirmwareBoundary, AnIncludeUpOrAcrossALayerIsFound) {
    TempFolder folder;
    const fs::path src = fs::path(folder.Path()) / "src";
    for (const char* dir :
         {"platform", "lib/keys", "lib/audio", "remote", "settings", "app", "extra"}) {
        fs::create_directories(src / dir);
    }
    std::ofstream(src / "platform/cpu.h") << "\n";
    std::ofstream(src / "lib/keys/keyqueue.h") << "#include \"../../platform/cpu.h\"\n";
    std::ofstream(src / "lib/audio/mpbuf.h") << "#include \"../keys/keyqueue.h\"\n";
    std::ofstream(src / "settings/settings.h") << "\n";
    std::ofstream(src / "app/player.h") << "#include \"../remote/ircapture.h\"\n";
    std::ofstream(src / "remote/ircapture.h") << "#include \"../lib/keys/keyqueue.h\"\n"
                                                 "#include \"irdecode.h\"\n"
                                                 "#include \"../app/player.h\"\n"
                                                 "#include \"../settings/settings.h\"\n";
    std::ofstream(src / "remote/irdecode.h") << "\n";
    std::ofstream(src / "extra/stray.h") << "\n";
    std::vector<std::string> found = IncludesUpward(src);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"extra/stray.h: in no module",
                                               "remote/ircapture.h:3: #include \"../app/player.h\"",
                                               "remote/ircapture.h:4: #include "
                                               "\"../settings/settings.h\""}));
}

} // namespace
