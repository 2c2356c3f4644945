#include "FileSystem.h"

#include "FileStream.h"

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

namespace {

using dos::Representable;
using dos::SameIgnoringCase;
using dos::ValidNewName;

std::string Join(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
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

std::vector<std::string> FileSystem::OpenFileNames() const {
    std::vector<std::string> names;
    for (const Stream* s : open_) {
        names.push_back(s->dosPath);
    }
    std::sort(names.begin(), names.end());
    return names;
}

FileSystem::~FileSystem() {
    // Streams the firmware left open (a run halted in the middle) are closed with the board.
    closing_ = true;
    std::vector<Stream*> left(open_.begin(), open_.end());
    for (Stream* s : left) {
        std::fclose(s->file);
    }
}

bool FileSystem::Mount(char letter, const std::string& hostFolder) {
    std::optional<int> index = dos::DriveIndex(letter);
    if (!index) {
        return false;
    }
    char real[PATH_MAX];
    struct stat st;
    if (::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::realpath(hostFolder.c_str(), real) == nullptr) {
        return false;
    }
    Drive& d = drives_[*index];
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

std::optional<std::string> FileSystem::Lookup(const std::string& hostDir, const std::string& name) {
    const Listing* listing = ListingOf(hostDir);
    if (listing == nullptr) {
        return std::nullopt;
    }
    auto it = listing->names.find(dos::Upper(name));
    if (it == listing->names.end()) {
        return std::nullopt;
    }
    return it->second;
}

const FileSystem::Listing* FileSystem::ListingOf(const std::string& hostDir) {
    struct stat st;
    if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    auto kept = listings_.find(hostDir);
    if (kept != listings_.end()) {
        const Listing& l = kept->second;
        if (l.settled && l.device == st.st_dev && l.inode == st.st_ino &&
            l.modified.tv_sec == st.st_mtim.tv_sec && l.modified.tv_nsec == st.st_mtim.tv_nsec) {
            return &l;
        }
    }
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    DIR* dir = ::opendir(hostDir.c_str());
    if (dir == nullptr) {
        return nullptr;
    }
    Listing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.settled = now.tv_sec - st.st_mtim.tv_sec > kSettledSeconds;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || !Representable(n)) {
            continue;
        }
        for (const std::string& key : {dos::Upper(dos::ShownName(n)), dos::Upper(n)}) {
            auto [it, added] = listing.names.emplace(key, n);
            if (!added && std::strcmp(n, it->second.c_str()) < 0) {
                it->second = n;
            }
        }
    }
    ::closedir(dir);
    if (kept == listings_.end() && listings_.size() >= kMaxListings) {
        listings_.clear();
    }
    Listing& slot = listings_[hostDir];
    slot = std::move(listing);
    return &slot;
}

std::string FileSystem::DosFolder(int drive, const std::vector<std::string>& host) const {
    std::string r(1, static_cast<char>('A' + drive));
    r += ":\\";
    for (size_t i = 0; i < host.size(); ++i) {
        if (i > 0) {
            r += '\\';
        }
        r += dos::Upper(dos::ShownName(host[i]));
    }
    return r;
}

bool FileSystem::Resolve(std::string_view path, bool missingLeafOk, Resolved* out) {
    std::optional<dos::DosPath> parsed = dos::ParsePath(path);
    if (!parsed) {
        return Fail(Error::kNotFound);
    }
    int drive = parsed->drive.value_or(current_);
    const Drive& d = drives_[drive];
    if (!d.mounted) {
        return Fail(Error::kNotFound);
    }
    std::vector<std::string> parts =
        dos::Walk(parsed->absolute ? std::vector<std::string>() : d.cwd, parsed->parts);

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
    if (parsed->trailingSeparator && !parts.empty()) {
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
    r.hostPath = r.exists ? host : Join(host, dos::Upper(r.leaf));
    r.dosPath = DosFolder(drive, r.host);
    if (!r.exists) {
        if (!r.host.empty()) {
            r.dosPath += '\\';
        }
        r.dosPath += dos::Upper(r.leaf);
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
        entry.name = dos::Upper(dos::ShownName(n));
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
    if (Unreadable(where.dosPath)) {
        Fail(Error::kAccess);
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
        if (!dos::PatternMatch(name, e.name)) {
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
        Found(where.dosPath, search.entries[0]);
        return 0;
    }
    search.folder = where.dosPath;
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
    Found(searches_[handle].folder, searches_[handle].entries[0]);
    return 0;
}

void FileSystem::Found(const std::string& folder, const Entry& entry) {
    if (foundWatcher_) {
        foundWatcher_(folder + (folder.back() == '\\' ? "" : "\\") + entry.name);
    }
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
    // The watcher may start searches of its own: tell it after this search is settled.
    const std::string folder = s.folder;
    const Entry reported = s.entries[s.next];
    if (++s.next == s.entries.size()) {
        searches_.erase(it);
        searchOrder_.erase(std::find(searchOrder_.begin(), searchOrder_.end(), found->handle));
    }
    Found(folder, reported);
    return 0;
}

int FileSystem::GetDrive() {
    Charge(costs_.query);
    return current_;
}

int FileSystem::SetDrive(int drive) {
    Charge(costs_.query);
    if (drive >= 0 && drive < dos::kDriveCount && drives_[drive].mounted) {
        current_ = drive;
    }
    int last = 0;
    for (int i = 0; i < dos::kDriveCount; ++i) {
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
    if (folder == nullptr || index < 0 || index >= dos::kDriveCount || !drives_[index].mounted) {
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
    const size_t cut = r.dosPath.find_last_of('\\');
    if (!unreadable_.empty() && cut != std::string::npos &&
        Unreadable(r.dosPath.substr(0, std::max<size_t>(cut, 3)))) {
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
    if (!r.exists) {
        listings_.clear();
    }
    if (drives_[r.drive].freeSpace) {
        *drives_[r.drive].freeSpace += freed;
    }
    FILE* file = NewStream(fd, r.drive, r.dosPath, kind, plus, !binary);
    if (file == nullptr) {
        ::close(fd);
        Fail(Error::kInvalid);
    }
    return file;
}

int FileSystem::Remove(const char* path) {
    Charge(costs_.call);
    if (path == nullptr) {
        Fail(Error::kNotFound);
        return -1;
    }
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
    listings_.clear();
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
        target = a.hostPath.substr(0, a.hostPath.size() - a.host.back().size()) + dos::Upper(leaf);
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
    listings_.clear();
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

std::optional<std::string> FileSystem::ReadFile(std::string_view dosPath, size_t maxBytes) {
    std::optional<std::string> path = HostPath(dosPath);
    if (!path) {
        return std::nullopt;
    }
    // Non-blocking, so that a pipe put there after the lookup cannot hold the open either.
    int fd = ::open(path->c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st;
    std::optional<std::string> bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.emplace();
        char buf[4096];
        while (bytes->size() < maxBytes) {
            ssize_t n = ::read(fd, buf, std::min(sizeof buf, maxBytes - bytes->size()));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            bytes->append(buf, static_cast<size_t>(n));
        }
    }
    ::close(fd);
    return bytes;
}

void FileSystem::InjectReadError(const std::string& dosPath, uint64_t afterBytes) {
    readErrors_[dosPath.empty() ? std::string() : dos::NormalPath(dosPath)] = afterBytes;
}

void FileSystem::SetUnreadable(const std::string& dosFolder, bool on) {
    std::string p = dos::NormalPath(dosFolder);
    if (on) {
        unreadable_.insert(p);
    } else {
        unreadable_.erase(p);
    }
}

void FileSystem::SetFreeSpace(char letter, uint64_t bytes) {
    if (std::optional<int> index = dos::DriveIndex(letter)) {
        drives_[*index].freeSpace = bytes;
    }
}

void FileSystem::ClearFreeSpaceLimit(char letter) {
    if (std::optional<int> index = dos::DriveIndex(letter)) {
        drives_[*index].freeSpace.reset();
    }
}

void FileSystem::SetWriteProtected(const std::string& dosFolder, bool on) {
    std::string p = dos::NormalPath(dosFolder);
    if (on) {
        protected_.insert(p);
    } else {
        protected_.erase(p);
    }
}

} // namespace board
