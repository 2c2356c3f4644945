#include "FileSystem.h"

#include "../Board.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace board {

struct FileSystem::Stream {
    FileSystem* fs = nullptr;
    FILE* file = nullptr;
    int fd = -1;
    int drive = 0;
    bool text = false;
    bool append = false;
    uint64_t readLimit = UINT64_MAX; // reads fail at this raw offset
    std::string dosPath;
};

namespace {

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string UpperText(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        c = Upper(c);
    }
    return r;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (Upper(a[i]) != Upper(b[i])) {
            return false;
        }
    }
    return true;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A host name a DOS path can name and a DOS_FIND can hold.
bool Representable(const char* name) {
    size_t n = std::strlen(name);
    if (n == 0 || n > static_cast<size_t>(FileSystem::kMaxPath)) {
        return false;
    }
    return std::strpbrk(name, "\\:*?") == nullptr;
}

// A name the file system accepts for a new file or folder entry.
bool ValidNewName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("\"*?<>|:", c) != nullptr) {
            return false;
        }
    }
    return true;
}

bool WildMatch(const char* p, const char* s) {
    // Iterative '*' matching with one back-track point.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s != '\0') {
        if (*p == '*') {
            star = p++;
            resume = s;
        } else if (*p == '?' || (*p != '\0' && Upper(*p) == Upper(*s))) {
            ++p;
            ++s;
        } else if (star != nullptr) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') {
        ++p;
    }
    return *p == '\0';
}

bool PatternMatch(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*") {
        return true;
    }
    return WildMatch(pattern.c_str(), name.c_str());
}

std::string Join(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// Normalises a full DOS path given to a fault setting: upper case, backslashes, no trailing
// separator except at the root.
std::string NormalDosPath(const std::string& path) {
    std::string r = UpperText(path);
    std::replace(r.begin(), r.end(), '/', '\\');
    if (r.size() == 2 && r[1] == ':') {
        r += '\\';
    }
    while (r.size() > 3 && r.back() == '\\') {
        r.pop_back();
    }
    return r;
}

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

const char* FileSystem::Message(Error error) {
    switch (error) {
    case Error::kNone:
        return "Error 0";
    case Error::kNotFound:
        return "No such file or directory";
    case Error::kAccess:
        return "Permission denied";
    case Error::kNoSpace:
        return "No space left on device";
    case Error::kReadFault:
        return "Read fault";
    case Error::kWriteFault:
        return "Write fault";
    case Error::kInvalid:
        return "Invalid argument";
    case Error::kNotSameDevice:
        return "Not same device";
    }
    return "Unknown error";
}

FileSystem::FileSystem(Board& board) : board_(board) {}

FileSystem::~FileSystem() {
    // Streams the firmware left open (a run halted in the middle) are closed with the board.
    closing_ = true;
    std::vector<Stream*> left(open_.begin(), open_.end());
    for (Stream* s : left) {
        std::fclose(s->file);
    }
}

bool FileSystem::Mount(char letter, const std::string& hostFolder) {
    letter = Upper(letter);
    if (letter < 'A' || letter > 'Z') {
        return false;
    }
    char real[PATH_MAX];
    struct stat st;
    if (::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::realpath(hostFolder.c_str(), real) == nullptr) {
        return false;
    }
    Drive& d = drives_[letter - 'A'];
    d.mounted = true;
    d.root = hostFolder;
    d.rootReal = real;
    d.cwd.clear();
    return true;
}

void FileSystem::Charge(Time cost) {
    if (!closing_ && cost > 0) {
        board_.Advance(cost);
    }
}

bool FileSystem::Fail(Error error) {
    lastError_ = error;
    return false;
}

void FileSystem::Note(const std::string& what) {
    log_.push_back({board_.Now(), what});
}

FileSystem::Error FileSystem::FromHost(int err) const {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return Error::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
        return Error::kAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return Error::kNoSpace;
    case EXDEV:
        return Error::kNotSameDevice;
    default:
        return Error::kInvalid;
    }
}

bool FileSystem::Inside(const Drive& drive, const std::string& hostPath) const {
    char real[PATH_MAX];
    if (::realpath(hostPath.c_str(), real) == nullptr) {
        return false;
    }
    size_t n = drive.rootReal.size();
    if (std::strncmp(real, drive.rootReal.c_str(), n) != 0) {
        return false;
    }
    return real[n] == '\0' || real[n] == '/' || drive.rootReal == "/";
}

std::optional<std::string> FileSystem::Lookup(const std::string& hostDir,
                                              const std::string& name) const {
    DIR* dir = ::opendir(hostDir.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || !Representable(n)) {
            continue;
        }
        if (!SameIgnoringCase(n, name)) {
            continue;
        }
        if (!best || std::strcmp(n, best->c_str()) < 0) {
            best = n;
        }
    }
    ::closedir(dir);
    return best;
}

std::string FileSystem::DosFolder(int drive, const std::vector<std::string>& host) const {
    std::string r(1, static_cast<char>('A' + drive));
    r += ":\\";
    for (size_t i = 0; i < host.size(); ++i) {
        if (i > 0) {
            r += '\\';
        }
        r += UpperText(host[i]);
    }
    return r;
}

bool FileSystem::Resolve(std::string_view path, bool missingLeafOk, Resolved* out) {
    if (path.empty() || path.size() > static_cast<size_t>(kMaxPath)) {
        return Fail(Error::kNotFound);
    }
    int drive = current_;
    if (path.size() >= 2 && path[1] == ':') {
        char letter = Upper(path[0]);
        if (letter < 'A' || letter > 'Z') {
            return Fail(Error::kNotFound);
        }
        drive = letter - 'A';
        path.remove_prefix(2);
    }
    const Drive& d = drives_[drive];
    if (!d.mounted || path.empty()) {
        return Fail(Error::kNotFound);
    }
    std::vector<std::string> parts;
    if (!IsSeparator(path[0])) {
        parts = d.cwd;
    }
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = i;
        while (j < path.size() && !IsSeparator(path[j])) {
            ++j;
        }
        std::string_view part = path.substr(i, j - i);
        if (part.empty() || part == ".") {
            // nothing
        } else if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back(); // at the root, ".." stays at the root
            }
        } else {
            parts.emplace_back(part);
        }
        i = j + 1;
    }

    Resolved r;
    r.drive = drive;
    std::string host = d.root;
    for (size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        std::optional<std::string> found = Lookup(host, parts[k]);
        if (!found) {
            if (last && missingLeafOk) {
                r.leaf = parts[k];
                break;
            }
            return Fail(Error::kNotFound);
        }
        host = Join(host, *found);
        r.host.push_back(*found);
        if (!last) {
            struct stat st;
            if (::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return Fail(Error::kNotFound);
            }
        }
    }
    r.exists = r.leaf.empty();
    // A name with a separator after it names a folder: a file, or a name that is not there, so
    // written is not found, as DOS answers.
    if (IsSeparator(path.back()) && !parts.empty()) {
        struct stat st;
        if (!r.exists || ::stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return Fail(Error::kNotFound);
        }
    }
    // Confinement: what exists of the path must lie inside the drive's folder (a symbolic link
    // leading out, or a dangling one, is refused).
    if (!Inside(d, host)) {
        return Fail(Error::kNotFound);
    }
    r.hostPath = r.exists ? host : Join(host, UpperText(r.leaf));
    r.dosPath = DosFolder(drive, r.host);
    if (!r.exists) {
        if (!r.host.empty()) {
            r.dosPath += '\\';
        }
        r.dosPath += UpperText(r.leaf);
    }
    if (r.dosPath.size() > static_cast<size_t>(kMaxPath)) {
        return Fail(Error::kNotFound);
    }
    *out = std::move(r);
    return true;
}

bool FileSystem::WriteProtected(const std::string& dosPath) const {
    for (const std::string& p : protected_) {
        if (dosPath.compare(0, p.size(), p) == 0 &&
            (dosPath.size() == p.size() || p.back() == '\\' || dosPath[p.size()] == '\\')) {
            return true;
        }
    }
    return false;
}

bool FileSystem::List(const Drive& drive, const std::string& hostDir, bool root,
                      std::vector<Entry>* out) {
    DIR* dir = ::opendir(hostDir.c_str());
    if (dir == nullptr) {
        return false;
    }
    std::map<std::string, Entry> byName;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || !Representable(n)) {
            continue;
        }
        std::string path = Join(hostDir, n);
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode) && (!Inside(drive, path) || ::stat(path.c_str(), &st) != 0)) {
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            continue;
        }
        Entry entry;
        entry.host = n;
        entry.name = UpperText(n);
        if (S_ISDIR(st.st_mode)) {
            entry.attrib = DOS_ATTR_FOLDER;
        } else {
            entry.attrib = DOS_ATTR_ARCHIVE;
            entry.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
            if (::access(path.c_str(), W_OK) != 0) {
                entry.attrib |= DOS_ATTR_READONLY;
            }
        }
        if (n[0] == '.') {
            entry.attrib |= DOS_ATTR_HIDDEN;
        }
        auto it = byName.find(entry.name);
        if (it == byName.end() || entry.host < it->second.host) {
            byName[entry.name] = entry;
        }
    }
    ::closedir(dir);
    out->clear();
    if (!root) {
        out->push_back({".", ".", DOS_ATTR_FOLDER, 0});
        out->push_back({"..", "..", DOS_ATTR_FOLDER, 0});
    }
    for (auto& [name, entry] : byName) {
        out->push_back(std::move(entry));
    }
    return true;
}

void FileSystem::Fill(const Entry& entry, DOS_FIND* found) const {
    std::snprintf(found->name, sizeof found->name, "%s", entry.name.c_str());
    found->attrib = entry.attrib;
    found->size = entry.size;
}

int FileSystem::FindFirst(const char* pattern, uint8_t attrib, DOS_FIND* found) {
    Charge(costs_.call);
    if (found == nullptr || pattern == nullptr) {
        Fail(Error::kInvalid);
        return -1;
    }
    found->handle = 0;
    std::string_view p(pattern);
    // Split into the folder and the name pattern.
    size_t cut = p.find_last_of("\\/");
    std::string folder;
    std::string name;
    if (cut != std::string_view::npos) {
        folder = std::string(p.substr(0, cut + 1));
        name = std::string(p.substr(cut + 1));
    } else if (p.size() >= 2 && p[1] == ':') {
        folder = std::string(p.substr(0, 2)) + ".";
        name = std::string(p.substr(2));
    } else {
        folder = ".";
        name = std::string(p);
    }
    Note("find " + std::string(p));
    Resolved where;
    if (name.empty() || p.size() > static_cast<size_t>(kMaxPath) ||
        !Resolve(folder, false, &where)) {
        Fail(Error::kNotFound);
        return -1;
    }
    struct stat st;
    if (::stat(where.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail(Error::kNotFound);
        return -1;
    }
    std::vector<Entry> all;
    if (!List(drives_[where.drive], where.hostPath, where.host.empty(), &all)) {
        Fail(Error::kNotFound);
        return -1;
    }
    const uint8_t hiddenBits = DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM;
    bool locked = WriteProtected(where.dosPath);
    Search search;
    for (Entry& e : all) {
        bool dots = e.name == "." || e.name == "..";
        if (!dots && (e.attrib & hiddenBits & ~attrib) != 0) {
            continue;
        }
        if (!PatternMatch(name, e.name)) {
            continue;
        }
        if (locked && (e.attrib & DOS_ATTR_FOLDER) == 0) {
            e.attrib |= DOS_ATTR_READONLY;
        }
        search.entries.push_back(std::move(e));
    }
    if (search.entries.empty()) {
        Fail(Error::kNotFound);
        return -1;
    }
    Fill(search.entries[0], found);
    search.next = 1;
    if (search.entries.size() == 1) {
        return 0;
    }
    // Keep the search for find next; the oldest searches are dropped when too many are open.
    while (searches_.size() >= kMaxSearches) {
        searches_.erase(searchOrder_.front());
        searchOrder_.pop_front();
    }
    uint16_t handle = nextHandle_;
    do {
        handle = static_cast<uint16_t>(handle + 1 == 0 ? 1 : handle + 1);
    } while (searches_.count(handle) != 0);
    nextHandle_ = handle;
    searches_[handle] = std::move(search);
    searchOrder_.push_back(handle);
    found->handle = handle;
    return 0;
}

int FileSystem::FindNext(DOS_FIND* found) {
    Charge(costs_.findNext);
    if (found == nullptr) {
        Fail(Error::kInvalid);
        return -1;
    }
    auto it = searches_.find(found->handle);
    if (it == searches_.end()) {
        Fail(Error::kNotFound);
        return -1;
    }
    Search& s = it->second;
    Fill(s.entries[s.next], found);
    if (++s.next == s.entries.size()) {
        searches_.erase(it);
        searchOrder_.erase(std::find(searchOrder_.begin(), searchOrder_.end(), found->handle));
    }
    return 0;
}

int FileSystem::GetDrive() {
    Charge(costs_.query);
    return current_;
}

int FileSystem::SetDrive(int drive) {
    Charge(costs_.query);
    if (drive >= 0 && drive < 26 && drives_[drive].mounted) {
        current_ = drive;
    }
    int last = 0;
    for (int i = 0; i < 26; ++i) {
        if (drives_[i].mounted) {
            last = i + 1;
        }
    }
    return last;
}

int FileSystem::ChDir(const char* path) {
    Charge(costs_.call);
    if (path == nullptr) {
        Fail(Error::kNotFound);
        return -1;
    }
    Note("chdir " + std::string(path));
    Resolved r;
    if (!Resolve(path, false, &r)) {
        return -1;
    }
    struct stat st;
    if (::stat(r.hostPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Fail(Error::kNotFound);
        return -1;
    }
    // The folder without "X:\" must fit getcurdir's buffer.
    if (r.dosPath.size() - 3 > static_cast<size_t>(kMaxFolder)) {
        Fail(Error::kNotFound);
        return -1;
    }
    drives_[r.drive].cwd = r.host;
    return 0;
}

int FileSystem::GetCurDir(int drive, char* folder) {
    Charge(costs_.query);
    int index = drive == 0 ? current_ : drive - 1;
    if (folder == nullptr || index < 0 || index >= 26 || !drives_[index].mounted) {
        Fail(Error::kInvalid);
        return -1;
    }
    std::string text = DosFolder(index, drives_[index].cwd).substr(3);
    std::snprintf(folder, kMaxFolder + 1, "%s", text.c_str());
    return 0;
}

char* FileSystem::GetCwd(char* buffer, int size) {
    Charge(costs_.query);
    if (buffer == nullptr || size <= 0 || !drives_[current_].mounted) {
        Fail(Error::kInvalid);
        return nullptr;
    }
    std::string text = DosFolder(current_, drives_[current_].cwd);
    if (text.size() + 1 > static_cast<size_t>(size)) {
        Fail(Error::kInvalid);
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

FILE* FileSystem::Open(const char* path, const char* mode) {
    Charge(costs_.call);
    if (path == nullptr || mode == nullptr) {
        Fail(Error::kInvalid);
        return nullptr;
    }
    // The mode: r, w or a, then any of + b t.
    char kind = mode[0];
    bool plus = false;
    bool binary = false;
    bool textAsked = false;
    if (kind != 'r' && kind != 'w' && kind != 'a') {
        Fail(Error::kInvalid);
        return nullptr;
    }
    for (const char* m = mode + 1; *m != '\0'; ++m) {
        if (*m == '+') {
            plus = true;
        } else if (*m == 'b') {
            binary = true;
        } else if (*m == 't') {
            textAsked = true;
        } else {
            Fail(Error::kInvalid);
            return nullptr;
        }
    }
    if (binary && textAsked) {
        Fail(Error::kInvalid);
        return nullptr;
    }
    bool writes = kind != 'r' || plus;
    Note(std::string("open ") + path + " " + mode);
    Resolved r;
    if (!Resolve(path, kind != 'r', &r)) {
        return nullptr;
    }
    struct stat st;
    // Folders, and host devices and pipes (which could block the board), are no files.
    if (r.exists && (::stat(r.hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
        Fail(Error::kAccess);
        return nullptr;
    }
    if (!r.exists && !ValidNewName(r.leaf)) {
        Fail(Error::kInvalid);
        return nullptr;
    }
    if (writes && WriteProtected(r.dosPath)) {
        Fail(Error::kAccess);
        return nullptr;
    }
    int flags = 0;
    switch (kind) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    }
    uint64_t freed = r.exists && kind == 'w' ? static_cast<uint64_t>(st.st_size) : 0;
    int fd = ::open(r.hostPath.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        Fail(FromHost(errno));
        return nullptr;
    }
    if (drives_[r.drive].freeSpace) {
        *drives_[r.drive].freeSpace += freed;
    }
    auto* s = new Stream;
    s->fs = this;
    s->fd = fd;
    s->drive = r.drive;
    s->text = !binary;
    s->append = kind == 'a';
    s->dosPath = r.dosPath;
    for (const auto& [where, offset] : readErrors_) {
        if (where.empty() || where == r.dosPath) {
            s->readLimit = std::min(s->readLimit, offset);
        }
    }
    char hostMode[3] = {kind, plus ? '+' : '\0', '\0'};
    cookie_io_functions_t io = {CookieRead, CookieWrite, CookieSeek, CookieClose};
    s->file = ::fopencookie(s, hostMode, io);
    if (s->file == nullptr) {
        ::close(fd);
        delete s;
        Fail(Error::kInvalid);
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
    if (pos >= s.readLimit && size > 0) {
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
    int r = ::close(s.fd);
    if (!closing_) {
        Note("close " + s.dosPath);
    }
    open_.erase(&s);
    delete &s;
    return r == 0 ? 0 : -1;
}

int FileSystem::Remove(const char* path) {
    Charge(costs_.call);
    if (path == nullptr) {
        Fail(Error::kNotFound);
        return -1;
    }
    Note(std::string("remove ") + path);
    Resolved r;
    if (!Resolve(path, false, &r)) {
        return -1;
    }
    struct stat st;
    if (::stat(r.hostPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode) ||
        ::access(r.hostPath.c_str(), W_OK) != 0 || WriteProtected(r.dosPath)) {
        Fail(Error::kAccess);
        return -1;
    }
    if (::unlink(r.hostPath.c_str()) != 0) {
        Fail(FromHost(errno));
        return -1;
    }
    if (drives_[r.drive].freeSpace) {
        *drives_[r.drive].freeSpace += static_cast<uint64_t>(st.st_size);
    }
    return 0;
}

int FileSystem::Rename(const char* from, const char* to) {
    Charge(costs_.call);
    if (from == nullptr || to == nullptr) {
        Fail(Error::kNotFound);
        return -1;
    }
    Note(std::string("rename ") + from + " " + to);
    Resolved a;
    Resolved b;
    if (!Resolve(from, false, &a) || !Resolve(to, true, &b)) {
        return -1;
    }
    if (a.drive != b.drive) {
        Fail(Error::kNotSameDevice);
        return -1;
    }
    if (a.host.empty()) {
        Fail(Error::kAccess); // the root
        return -1;
    }
    std::string target = b.hostPath;
    if (b.exists) {
        // Only a change of case of the same entry is allowed onto an existing name.
        if (b.hostPath != a.hostPath) {
            Fail(Error::kAccess);
            return -1;
        }
        std::string typed(to);
        size_t cut = typed.find_last_of("\\/:");
        std::string leaf = cut == std::string::npos ? typed : typed.substr(cut + 1);
        target = a.hostPath.substr(0, a.hostPath.size() - a.host.back().size()) + UpperText(leaf);
    } else if (!ValidNewName(b.leaf)) {
        Fail(Error::kInvalid);
        return -1;
    }
    if (WriteProtected(a.dosPath) || WriteProtected(b.dosPath)) {
        Fail(Error::kAccess);
        return -1;
    }
    if (::rename(a.hostPath.c_str(), target.c_str()) != 0) {
        Fail(FromHost(errno));
        return -1;
    }
    // A current folder inside the renamed entry no longer exists by its old name: the folder
    // changes back to the root, as the chip's file system leaves no dangling current folder.
    Drive& d = drives_[a.drive];
    if (d.cwd.size() >= a.host.size() && std::equal(a.host.begin(), a.host.end(), d.cwd.begin())) {
        d.cwd.clear();
    }
    return 0;
}

std::optional<std::string> FileSystem::HostPath(std::string_view dosPath) {
    Error saved = lastError_;
    Resolved r;
    bool ok = Resolve(dosPath, false, &r);
    lastError_ = saved;
    if (!ok) {
        return std::nullopt;
    }
    return r.hostPath;
}

void FileSystem::InjectReadError(const std::string& dosPath, uint64_t afterBytes) {
    readErrors_[dosPath.empty() ? std::string() : NormalDosPath(dosPath)] = afterBytes;
}

void FileSystem::SetFreeSpace(char letter, uint64_t bytes) {
    letter = Upper(letter);
    if (letter >= 'A' && letter <= 'Z') {
        drives_[letter - 'A'].freeSpace = bytes;
    }
}

void FileSystem::ClearFreeSpaceLimit(char letter) {
    letter = Upper(letter);
    if (letter >= 'A' && letter <= 'Z') {
        drives_[letter - 'A'].freeSpace.reset();
    }
}

void FileSystem::SetWriteProtected(const std::string& dosFolder, bool on) {
    std::string p = NormalDosPath(dosFolder);
    if (on) {
        protected_.insert(p);
    } else {
        protected_.erase(p);
    }
}

} // namespace board
