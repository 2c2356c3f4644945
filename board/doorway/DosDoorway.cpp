// The file-system half of the firmware's doorway, answered by the running board's FileSystem.
#include "Current.h"

#include "../Board.h"
#include "../services/FileSystem.h"

#include "../../src/platform/dos.h"

using board::Board;
using board::FileSystem;

namespace {

// The file system, once the work owed is paid.
FileSystem* Fs() {
    Board& b = board::DoorwayBoard();
    b.PayDebt();
    FileSystem* files = b.Find<FileSystem>(board::kFileSystemName);
    if (files == nullptr) {
        b.Fault("a DOS service was called on a board without a file system");
    }
    return files;
}

} // namespace

int DOS_FindFirst(const char* pattern, uint8_t attrib, DOS_FIND* found) {
    FileSystem* fs = Fs();
    return fs == nullptr ? -1 : fs->FindFirst(pattern, attrib, found);
}
int DOS_FindNext(DOS_FIND* found) {
    FileSystem* fs = Fs();
    return fs == nullptr ? -1 : fs->FindNext(found);
}
int DOS_GetDrive(void) {
    FileSystem* fs = Fs();
    return fs == nullptr ? 0 : fs->GetDrive();
}
int DOS_SetDrive(int drive) {
    FileSystem* fs = Fs();
    return fs == nullptr ? 0 : fs->SetDrive(drive);
}
int DOS_ChDir(const char* path) {
    FileSystem* fs = Fs();
    return fs == nullptr ? -1 : fs->ChDir(path);
}
int DOS_GetCurDir(int drive, char* folder) {
    FileSystem* fs = Fs();
    return fs == nullptr ? -1 : fs->GetCurDir(drive, folder);
}
char* DOS_GetCwd(char* buffer, int size) {
    FileSystem* fs = Fs();
    return fs == nullptr ? nullptr : fs->GetCwd(buffer, size);
}
FILE* DOS_Open(const char* path, const char* mode) {
    FileSystem* fs = Fs();
    return fs == nullptr ? nullptr : fs->Open(path, mode);
}
int DOS_Remove(const char* path) {
    FileSystem* fs = Fs();
    return fs == nullptr ? -1 : fs->Remove(path);
}
int DOS_Rename(const char* from, const char* to) {
    FileSystem* fs = Fs();
    return fs == nullptr ? -1 : fs->Rename(from, to);
}
