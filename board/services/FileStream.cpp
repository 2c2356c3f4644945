#include "FileStream.h"

#include "../Board.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace board {

namespace {

ssize_t CookieRead(void* c, char* buf, size_t size) {
    auto* s = static_cast<FileSystem::Stream*>(c);
    return s->fs->StreamRead(*s, buf, size);
}
ssize_t CookieWrite(void* c, const char* buf, size_t size) {
    auto* s = static_cast<FileSystem::Stream*>(c);
    return s->fs->StreamWrite(*s, buf, size);
}
int CookieSeek(void* c, off64_t* pos, int whence) {
    auto* s = static_cast<FileSystem::Stream*>(c);
    int64_t p = *pos;
    int r = s->fs->StreamSeek(*s, &p, whence);
    *pos = p;
    return r;
}
int CookieClose(void* c) {
    auto* s = static_cast<FileSystem::Stream*>(c);
    return s->fs->StreamClose(*s);
}

} // namespace

FILE* FileSystem::NewStream(int fd, int drive, const std::string& dosPath, char kind, bool plus,
                            bool text) {
    auto* s = new Stream;
    s->fs = this;
    s->fd = fd;
    s->drive = drive;
    s->text = text;
    s->append = kind == 'a';
    s->writes = kind != 'r' || plus;
    s->dosPath = dosPath;
    for (const auto& [where, offset] : readErrors_) {
        if (where.empty() || where == dosPath) {
            s->readLimit = std::min(s->readLimit, offset);
        }
    }
    char hostMode[3] = {kind, plus ? '+' : '\0', '\0'};
    cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
    s->file = ::fopencookie(s, hostMode, io);
    if (s->file == nullptr) {
        delete s;
        return nullptr;
    }
    open_.insert(s);
    return s->file;
}

ssize_t FileSystem::StreamRead(Stream& s, char* buf, size_t size) {
    Charge(costs_.readCall);
    ++counters_.reads;
    off_t at = ::lseek(s.fd, 0, SEEK_CUR);
    if (at < 0) {
        lastError_ = Error::kReadFault;
        return -1;
    }
    uint64_t pos = static_cast<uint64_t>(at);
    if ((pos >= s.readLimit || board_.Now() >= readsFailFrom_) && size > 0) {
        lastError_ = Error::kReadFault;
        return -1;
    }
    size = static_cast<size_t>(std::min<uint64_t>(size, s.readLimit - pos));
    ssize_t n = ::read(s.fd, buf, size);
    if (n < 0) {
        lastError_ = Error::kReadFault;
        return -1;
    }
    counters_.bytesRead += static_cast<uint64_t>(n);
    s.bytesRead += static_cast<uint64_t>(n);
    // The flash time of the bytes actually read (a read near the end of a file is short).
    Charge(static_cast<Time>(n) * costs_.readPerKiB / 1024);
    if (!s.text || n == 0) {
        return n;
    }
    // Text mode: CR LF becomes LF. A CR at the end of the piece looks at the next byte.
    size_t out = 0;
    for (ssize_t k = 0; k < n; ++k) {
        char c = buf[k];
        if (c == '\r') {
            if (k + 1 < n) {
                if (buf[k + 1] == '\n') {
                    continue; // the LF follows
                }
            } else if (pos + static_cast<uint64_t>(n) < s.readLimit) {
                char next;
                ssize_t m = ::read(s.fd, &next, 1);
                if (m == 1 && next == '\n') {
                    counters_.bytesRead += 1;
                    c = '\n';
                } else if (m == 1) {
                    ::lseek(s.fd, -1, SEEK_CUR);
                }
            }
        }
        buf[out++] = c;
    }
    return static_cast<ssize_t>(out);
}

ssize_t FileSystem::StreamWrite(Stream& s, const char* buf, size_t size) {
    Charge(costs_.writeCall + static_cast<Time>(size) * costs_.writePerKiB / 1024);
    ++counters_.writes;
    Drive& d = drives_[s.drive];
    if (WriteProtected(s.dosPath)) {
        lastError_ = Error::kAccess;
        return 0;
    }
    // The bytes that go to the flash, and for each how many bytes of buf it completes.
    std::string raw;
    std::vector<size_t> done;
    raw.reserve(size + size / 8);
    for (size_t k = 0; k < size; ++k) {
        if (s.text && buf[k] == '\n') {
            raw += '\r';
            done.push_back(k);
        }
        raw += buf[k];
        done.push_back(k + 1);
    }
    // Only what grows the file takes free space; overwriting does not.
    struct stat st;
    off_t at = ::lseek(s.fd, 0, SEEK_CUR);
    uint64_t end = ::fstat(s.fd, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    uint64_t start = s.append || at < 0 ? end : static_cast<uint64_t>(at);
    size_t room = raw.size();
    if (d.freeSpace) {
        uint64_t limit = (start < end ? end - start : 0) + *d.freeSpace;
        if (limit < room) {
            room = static_cast<size_t>(limit);
        }
    }
    size_t written = 0;
    while (written < room) {
        ssize_t n = ::write(s.fd, raw.data() + written, room - written);
        if (n <= 0) {
            lastError_ = n < 0 ? FromHost(errno) : Error::kWriteFault;
            if (lastError_ == Error::kInvalid) {
                lastError_ = Error::kWriteFault;
            }
            break;
        }
        written += static_cast<size_t>(n);
    }
    counters_.bytesWritten += written;
    if (d.freeSpace && start + written > end) {
        *d.freeSpace -= std::min<uint64_t>(*d.freeSpace, start + written - end);
    }
    if (written < raw.size() && room < raw.size() && written == room) {
        lastError_ = Error::kNoSpace;
    }
    return static_cast<ssize_t>(written == 0 ? 0 : done[written - 1]);
}

int FileSystem::StreamSeek(Stream& s, int64_t* pos, int whence) {
    Charge(costs_.readCall);
    ++counters_.seeks;
    off_t r = ::lseek(s.fd, static_cast<off_t>(*pos), whence);
    if (r < 0) {
        lastError_ = Error::kInvalid;
        return -1;
    }
    *pos = r;
    return 0;
}

int FileSystem::StreamClose(Stream& s) {
    // What was written is on the disk before the firmware can go on to replace an older file
    // by it; a run cut short (the board going) is left as a power cut leaves it.
    bool synced = true;
    if (s.writes && !closing_) {
        HostCall("fsync", s.dosPath);
        synced = ::fsync(s.fd) == 0 || errno == EINVAL;
        if (!synced) {
            lastError_ = Error::kWriteFault;
        }
    }
    int r = ::close(s.fd);
    if (!synced) {
        r = -1;
    }
    if (closedWatcher_) {
        closedWatcher_(s.dosPath, s.bytesRead);
    }
    open_.erase(&s);
    delete &s;
    return r == 0 ? 0 : -1;
}

} // namespace board
