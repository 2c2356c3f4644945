// The stream layer of the file system: one opened file as a real stdio stream (glibc
// fopencookie over the host file), so that every read, write and seek the firmware's run-time
// library makes comes through the model, which charges virtual time for the flash and can fail
// on purpose.
//
// - Text mode (the run-time library's default, or "t"): writes turn LF into CR LF; reads turn
//   CR LF into LF, also when the pair is split between two reads; a lone CR stays. Seeks are on
//   the raw bytes. Ctrl-Z is not taken as the end of a text file.
// - Read limits: a file opened after FileSystem::InjectReadError fails every read that starts at
//   or beyond the limit ("Read fault"); a read that would cross it is cut there. After
//   FileSystem::FailReadsFrom every read from that virtual time on fails, in any open file.
// - Close: a stream opened for writing is synced to the disk first (fsync); a failed sync fails
//   the close.
// - Free space: with FileSystem::SetFreeSpace only what grows a file takes space (overwriting
//   takes none); a write that does not fit is written part-way and sets "No space left on
//   device". A write into a write-protected folder writes nothing.
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace board {

struct FileSystem::Stream {
    FileSystem* fs = nullptr;
    FILE* file = nullptr;
    int fd = -1;
    int drive = 0;
    bool text = false;
    bool append = false;
    bool writes = false;             // synced to the disk as it is closed
    uint64_t readLimit = UINT64_MAX; // reads fail at this raw offset
    std::string dosPath;
    uint64_t bytesRead = 0; // for the close watcher
};

} // namespace board
