// The console half of the firmware's doorway: formatted text to the console's two streams (the
// run-time library's formatting is the processor's work, COST_PRINTF_*, and then each character
// costs the console a microsecond of virtual time), the keys, and the run-time library's error
// print, answered by the running board.
#include "Current.h"

#include "../Board.h"
#include "../services/FileSystem.h"

#include "../../src/platform/console.h"
#include "../../src/platform/cost.h"

#include <cstdarg>
#include <cstdio>
#include <string>

using board::Board;
using board::FileSystem;

namespace {

Board& B() {
    return board::DoorwayBoard();
}

int Format(board::Console::Stream stream, const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    Board& b = B();
    b.Work(static_cast<board::Time>(COST_PRINTF_CALL + (n < 0 ? 0 : n) * COST_PRINTF_CHAR) *
           Board::kClock);
    b.PayDebt();
    if (n < 0) {
        return n;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        B().ConsoleWrite(stream, std::string_view(small, static_cast<size_t>(n)));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, args);
        big.resize(static_cast<size_t>(n));
        B().ConsoleWrite(stream, big);
    }
    B().Advance(static_cast<board::Time>(n) * board::kMicrosecond);
    return n;
}

} // namespace

int CON_VPrintf(const char* format, va_list args) {
    return Format(board::Console::kOut, format, args);
}

int CON_Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Format(board::Console::kOut, format, args);
    va_end(args);
    return n;
}

int CON_ErrPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = Format(board::Console::kErr, format, args);
    va_end(args);
    return n;
}

int CON_KeyHit(void) {
    Board& b = B();
    b.Advance(Board::kClockReadCost);
    return b.Con().KeyWaiting() ? 1 : 0;
}

int CON_GetKey(void) {
    Board& b = B();
    while (!b.Con().KeyWaiting()) {
        b.Idle();
    }
    return b.Con().TakeKey();
}

void CON_PrintError(const char* prefix) {
    // The run-time library's last error is the file system's: only its calls set one.
    const FileSystem* fs = B().Find<FileSystem>(board::kFileSystemName);
    const char* text =
        FileSystem::Message(fs == nullptr ? FileSystem::Error::kNone : fs->LastError());
    if (prefix != nullptr && prefix[0] != '\0') {
        CON_ErrPrintf("%s: %s\n", prefix, text);
    } else {
        CON_ErrPrintf("%s\n", text);
    }
}
