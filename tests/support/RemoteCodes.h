// The built-in remotes as the tests name them, and the code the jukebox learns from each of
// their buttons, worked out from the protocols' published layouts (not from the firmware's
// decoders, which the tests check against these).
#pragma once

#include "board/remote/BuiltInRemotes.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

inline constexpr const char* kRemoteNames[] = {"rc5", "nec", "short"};

// RC-5: tag, address and command; NEC: tag, the address's complement, the address, the command;
// the 4.5 ms header protocol: tag, the command's complement and the command.
inline uint32_t LearntCode(std::string_view remote, int button) {
    const board::BuiltInRemote* row = board::FindBuiltInRemote(remote);
    const uint32_t a = row->address, c = row->commands[button];
    if (remote == "rc5") {
        return 0x08000000u | (a << 6) | c;
    }
    if (remote == "nec") {
        return 0x10000000u | ((~a & 0xFFu) << 16) | (a << 8) | c;
    }
    return 0x40000000u | ((~c & 0xFFu) << 8) | c;
}

// As the settings file holds it ("0x%lx").
inline std::string LearntCodeText(std::string_view remote, int button) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(LearntCode(remote, button)));
    return text;
}
