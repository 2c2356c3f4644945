#include "sim/run/FolderLock.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace sim {

namespace {

// The pid of the process holding a lock on the file st names, or 0 when the list has none.
long LockHolder(const struct stat& st) {
    FILE* locks = std::fopen("/proc/locks", "re");
    if (locks == nullptr) {
        return 0;
    }
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"; blocked waiters are marked "->".
        long pid = 0;
        unsigned major = 0, minor = 0;
        uintmax_t inode = 0;
        char kind[16];
        if (std::strstr(line, "->") == nullptr &&
            std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%" SCNuMAX, kind, &pid, &major, &minor,
                        &inode) == 5 &&
            std::strcmp(kind, "FLOCK") == 0 && major == ::major(st.st_dev) &&
            minor == ::minor(st.st_dev) && inode == st.st_ino && pid > 0) {
            holder = pid;
        }
    }
    std::fclose(locks);
    return holder;
}

} // namespace

FolderLock::~FolderLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool FolderLock::Take(const std::string& folder, std::string* error) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return true; // the drive's own checks say what is wrong with the folder
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        fd_ = fd;
        return true;
    }
    const int err = errno;
    struct stat st;
    long holder = ::fstat(fd, &st) == 0 ? LockHolder(st) : 0;
    ::close(fd);
    if (err != EWOULDBLOCK) {
        return true; // a file system without locks: nothing to keep two programs apart with
    }
    *error = "the program folder " + folder + " (drive A:) is in use by another qarvo";
    if (holder > 0) {
        *error += " (pid " + std::to_string(holder) + ")";
    }
    return false;
}

} // namespace sim
