#include "Beneath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace board {

void Fd::Reset(int fd) {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    fd_ = fd;
}

Fd Fd::Dup() const {
    return Fd(fd_ >= 0 ? ::fcntl(fd_, F_DUPFD_CLOEXEC, 0) : -1);
}

Place Place::Copy() const {
    Place p;
    for (const Fd& f : folders) {
        p.folders.push_back(f.Dup());
    }
    p.name = name;
    p.exists = exists;
    p.st = st;
    p.path = path;
    return p;
}

int DriveFolder::Open(const std::string& hostFolder) {
    char real[PATH_MAX];
    if (::realpath(hostFolder.c_str(), real) == nullptr) {
        return errno;
    }
    int fd = ::open(hostFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    fd_.Reset(fd);
    real_ = real;
    given_ = hostFolder;
    return 0;
}

Place DriveFolder::Top() const {
    Place p;
    p.folders.push_back(fd_.Dup());
    p.exists = true;
    ::fstat(p.Folder(), &p.st);
    p.path = given_;
    return p;
}

int DriveFolder::Descend(Place& p, const std::string& name) const {
    int links = 0;
    return Step(p, name, &links);
}

int DriveFolder::Step(Place& p, const std::string& name, int* links) const {
    p.name = name;
    p.exists = false;
    struct stat st;
    if (::fstatat(p.Folder(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? 0 : errno;
    }
    if (!S_ISLNK(st.st_mode)) {
        p.exists = true;
        p.st = st;
        return 0;
    }
    char target[PATH_MAX];
    ssize_t n = ::readlinkat(p.Folder(), name.c_str(), target, sizeof target - 1);
    if (n < 0) {
        return errno == ENOENT ? 0 : errno; // gone meanwhile: as if it had never been there
    }
    target[n] = '\0';
    int r = Follow(p, target, links);
    return r == 0 && !p.exists ? ENOENT : r;
}

int DriveFolder::Follow(Place& p, const std::string& target, int* links) const {
    if (++*links > Place::kMaxLinks) {
        return ELOOP;
    }
    std::string rest = target;
    if (!target.empty() && target[0] == '/') {
        if (real_ != "/") {
            if (target.compare(0, real_.size(), real_) != 0 ||
                (target.size() > real_.size() && target[real_.size()] != '/')) {
                return EXDEV;
            }
            rest = target.substr(real_.size());
        }
        p.folders.resize(1);
        p.path = given_;
    }
    p.name.clear();
    p.exists = true;
    std::vector<std::string> parts;
    for (size_t at = 0; at <= rest.size();) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) {
            end = rest.size();
        }
        std::string part = rest.substr(at, end - at);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    if (target.empty()) {
        return ENOENT;
    }
    for (size_t k = 0; k < parts.size(); ++k) {
        if (parts[k] == "..") {
            if (p.folders.size() == 1) {
                return EXDEV;
            }
            p.folders.pop_back();
            p.path.erase(p.path.rfind('/'));
            p.name.clear();
            p.exists = true;
            continue;
        }
        if (int r = Step(p, parts[k], links); r != 0) {
            return r;
        }
        if (k + 1 < parts.size()) {
            if (!p.exists) {
                return ENOENT;
            }
            if (int r = Enter(p); r != 0) {
                return r;
            }
        }
    }
    if (p.name.empty() && ::fstat(p.Folder(), &p.st) != 0) {
        return errno;
    }
    return 0;
}

int DriveFolder::Enter(Place& p) const {
    if (p.name.empty()) {
        return 0;
    }
    if (!p.exists) {
        return ENOENT;
    }
    if (!S_ISDIR(p.st.st_mode)) {
        return ENOTDIR;
    }
    Fd fd(::openat(p.Folder(), p.name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid()) {
        return errno;
    }
    // What was opened must be the folder that was found: a name swapped meanwhile is not.
    struct stat st;
    if (::fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != p.st.st_dev ||
        st.st_ino != p.st.st_ino) {
        return ENOENT;
    }
    p.folders.push_back(std::move(fd));
    p.path += "/" + p.name;
    p.name.clear();
    p.st = st;
    return 0;
}

int OpenEntry(const Place& p, int flags) {
    if (p.name.empty()) {
        errno = EISDIR;
        return -1;
    }
    // Non-blocking, so that a pipe swapped in cannot hold the open; O_NOCTTY for a terminal.
    int fd = ::openat(p.Folder(), p.name.c_str(),
                      flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

int CreateEntry(const Place& p, int flags) {
    return ::openat(p.Folder(), p.name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    0666);
}

DIR* OpenListing(const Place& p) {
    if (!p.name.empty()) {
        errno = ENOTDIR;
        return nullptr;
    }
    int fd = ::openat(p.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
    }
    return dir;
}

int SyncFolder(int folder) {
    Fd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.Valid()) {
        return -1;
    }
    return ::fsync(fd.Get());
}

} // namespace board
