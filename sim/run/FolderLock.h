// One program per program folder: the folder of drive A: is locked (flock on the folder itself,
// so that nothing is written into it and a read-only folder locks too) for as long as the
// program runs. The kernel lets go of the lock when the program ends in any way, so a lock of a
// program that died never blocks; the holder of a lock is found in the kernel's list of locks
// (/proc/locks) to name it.
#pragma once

#include <string>

namespace sim {

class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock of the folder; false with the reason (naming the folder and, when it is
    // known, the other program's pid) when another program holds it.
    bool Take(const std::string& folder, std::string* error);

private:
    int fd_ = -1;
};

} // namespace sim
