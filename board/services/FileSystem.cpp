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
    struct stat st;
    DriveFolder folder;
    if (::stat(hostFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        folder.Open(hostFolder) != 0) {
        return false;
    }
    Drive& d = drives_[*index];
    d.mounted = true;
    d.root = hostFolder;
    d.folder = std::move(folder);
    d.cwd.clear();
    d.cwdShown.clear();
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

std::optional<std::string> FileSystem::Lookup(const Place& folder, const std::string& name,
                                              std::string* shown) {
    const Listing* listing = ListingOf(folder);
    if (listing == nullptr) {
        return std::nullopt;
    }
    // A host name as it stands finds itself, before names alike in case find the first.
    auto exact = listing->shown.find(name);
    if (exact != listing->shown.end()) {
        *shown = exact->second;
        return name;
    }
    auto it = listing->names.find(dos::Upper(name));
    if (it == listing->names.end()) {
        return std::nullopt;
    }
    *shown = listing->shown.at(it->second);
    return it->second;
}

namespace {

// A host name in the console's Latin-1: what Latin-1 has as itself, any other character as
// <U+XXXX>; a name that is no UTF-8 as its bytes.
std::string ConsoleName(const std::string& host) {
    std::string out;
    for (size_t i = 0; i < host.size();) {
        const unsigned char c = static_cast<unsigned char>(host[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > host.size()) {
            return host;
        }
        const std::string one = host.substr(i, n);
        const std::string shown = dos::ShownName(one);
        if (shown.size() == 1 && shown[0] == dos::kStandIn && one != "_") {
            unsigned long cp = c & (0xFF >> (n + 1));
            for (size_t k = 1; k < n; ++k) {
                cp = (cp << 6) | (static_cast<unsigned char>(host[i + k]) & 0x3F);
            }
            char code[16];
            std::snprintf(code, sizeof code, "<U+%04lX>", cp);
            out += code;
        } else if (shown.size() == 1) {
            out += shown;
        } else {
            return host; // no UTF-8: its bytes, as the folder shows them
        }
        i += n;
    }
    return out;
}

} // namespace

void FileSystem::SayRenamed(const std::string& hostDir, const std::vector<std::string>& hosts,
                            const std::vector<std::string>& shown) {
    std::string said;
    for (size_t i = 0; i < hosts.size(); ++i) {
        if (shown[i] != dos::Upper(dos::ShownName(hosts[i]))) {
            said += "  " + shown[i] + " is " + ConsoleName(hosts[i]) + "\n";
        }
    }
    if (said.empty() || !renamedSaid_.insert(hostDir).second) {
        return;
    }
    board_.Con().Write(board_.Now(), Console::kOut,
                       "Host names that show alike, listed by short names in " +
                           ConsoleName(hostDir) + ":\n" + said);
}

const FileSystem::Listing* FileSystem::ListingOf(const Place& folder) {
    struct stat st;
    if (!folder.name.empty() || ::fstat(folder.Folder(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return nullptr;
    }
    const std::string& hostDir = folder.path;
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
    DIR* dir = OpenListing(folder);
    if (dir == nullptr) {
        return nullptr;
    }
    Listing listing;
    listing.device = st.st_dev;
    listing.inode = st.st_ino;
    listing.modified = st.st_mtim;
    listing.settled = now.tv_sec - st.st_mtim.tv_sec > kSettledSeconds;
    std::vector<std::string> hosts;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") != 0 && std::strcmp(n, "..") != 0 && Representable(n)) {
            hosts.emplace_back(n);
        }
    }
    ::closedir(dir);
    std::sort(hosts.begin(), hosts.end());
    const std::vector<std::string> shown = dos::UniqueNames(hosts);
    // Shown names first, each unique; then the host names' own bytes where no shown name is
    // the same (the first host name by its bytes where several are alike in upper case).
    for (size_t i = 0; i < hosts.size(); ++i) {
        listing.names.emplace(shown[i], hosts[i]);
        listing.shown.emplace(hosts[i], shown[i]);
    }
    for (const std::string& host : hosts) {
        listing.names.emplace(dos::Upper(host), host);
    }
    SayRenamed(hostDir, hosts, shown);
    if (kept == listings_.end() && listings_.size() >= kMaxListings) {
        listings_.clear();
    }
    Listing& slot = listings_[hostDir];
    slot = std::move(listing);
    return &slot;
}

std::string FileSystem::DosFolder(int drive, const std::vector<std::string>& shown) const {
    std::string r(1, static_cast<char>('A' + drive));
    r += ":\\";
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) {
            r += '\\';
        }
        r += shown[i];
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

    // Each component is looked up in the listing of the folder held open before it and opened
    // from there (Beneath.h): a link that leads out, or nowhere, is refused on the way.
    Resolved r;
    r.drive = drive;
    r.place = d.folder.Top();
    for (size_t k = 0; k < parts.size(); ++k) {
        bool last = k + 1 == parts.size();
        if (k > 0 && d.folder.Enter(r.place) != 0) {
            return Fail(Error::kNotFound);
        }
        std::string shown;
        std::optional<std::string> found = Lookup(r.place, parts[k], &shown);
        if (!found) {
            if (last && missingLeafOk) {
                r.leaf = parts[k];
                r.place.name = dos::Upper(r.leaf);
                r.place.exists = false;
                r.entryFolder = r.place.folders.back().Dup();
                r.entryFolderPath = r.place.path;
                r.entryName = r.place.name;
                break;
            }
            return Fail(Error::kNotFound);
        }
        if (last) {
            r.entryFolder = r.place.folders.back().Dup();
            r.entryFolderPath = r.place.path;
            r.entryName = *found;
        }
        if (d.folder.Descend(r.place, *found) != 0 || !r.place.exists) {
            return Fail(Error::kNotFound);
        }
        r.host.push_back(*found);
        r.shown.push_back(shown);
        if (!last && !S_ISDIR(r.place.st.st_mode)) {
            return Fail(Error::kNotFound);
        }
    }
    r.exists = r.leaf.empty();
    // A name with a separator after it names a folder: a file, or a name that is not there, so
    // written is not found, as DOS answers.
    if (parsed->trailingSeparator && !parts.empty() &&
        (!r.exists || !S_ISDIR(r.place.st.st_mode))) {
        return Fail(Error::kNotFound);
    }
    r.dosPath = DosFolder(drive, r.shown);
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

bool FileSystem::List(const Drive& drive, const Place& folder, bool root, std::vector<Entry>* out) {
    // Each entry shows by its name in the folder's listing, unique among them all.
    const Listing* listing = ListingOf(folder);
    DIR* dir = listing != nullptr ? OpenListing(folder) : nullptr;
    if (dir == nullptr) {
        return false;
    }
    std::map<std::string, Entry> byName;
    while (struct dirent* e = ::readdir(dir)) {
        const char* n = e->d_name;
        if (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0 || !Representable(n)) {
            continue;
        }
        // A link is shown as what it leads to, when that lies inside the drive.
        struct stat st;
        if (::fstatat(::dirfd(dir), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        int at = ::dirfd(dir);
        std::string leaf = n; // the file whose rights show, in folder `at`
        Place link;
        if (S_ISLNK(st.st_mode)) {
            link = folder.Copy();
            if (drive.folder.Descend(link, n) != 0 || !link.exists) {
                continue;
            }
            st = link.st;
            at = link.Folder();
            leaf = link.name;
        }
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) {
            continue;
        }
        auto name = listing->shown.find(n);
        if (name == listing->shown.end()) {
            continue; // come since the listing was read: the next listing shows it
        }
        Entry shown;
        shown.host = n;
        shown.name = name->second;
        if (S_ISDIR(st.st_mode)) {
            shown.attrib = DOS_ATTR_FOLDER;
        } else {
            shown.attrib = DOS_ATTR_ARCHIVE;
            shown.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
            if (::faccessat(at, leaf.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0) {
                shown.attrib |= DOS_ATTR_READONLY;
            }
        }
        if (n[0] == '.') {
            shown.attrib |= DOS_ATTR_HIDDEN;
        }
        byName[shown.name] = shown;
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
    if (!S_ISDIR(where.place.st.st_mode) || drives_[where.drive].folder.Enter(where.place) != 0) {
        Fail(Error::kNotFound);
        return -1;
    }
    if (Unreadable(where.dosPath)) {
        Fail(Error::kAccess);
        return -1;
    }
    std::vector<Entry> all;
    if (!List(drives_[where.drive], where.place, where.host.empty(), &all)) {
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
        // A name without wildcards finds its entry by the host name's bytes as well, as a path
        // does (a playlist line in UTF-8).
        const bool exact = name.find_first_of("*?") == std::string::npos;
        if (!dos::PatternMatch(name, e.name) && !(exact && dos::SameIgnoringCase(name, e.host))) {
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
    if (!S_ISDIR(r.place.st.st_mode)) {
        Fail(Error::kNotFound);
        return -1;
    }
    // The folder without "X:\" must fit getcurdir's buffer.
    if (r.dosPath.size() - 3 > static_cast<size_t>(kMaxFolder)) {
        Fail(Error::kNotFound);
        return -1;
    }
    drives_[r.drive].cwd = r.host;
    drives_[r.drive].cwdShown = r.shown;
    return 0;
}

int FileSystem::GetCurDir(int drive, char* folder) {
    Charge(costs_.query);
    int index = drive == 0 ? current_ : drive - 1;
    if (folder == nullptr || index < 0 || index >= dos::kDriveCount || !drives_[index].mounted) {
        Fail(Error::kInvalid);
        return -1;
    }
    std::string text = DosFolder(index, drives_[index].cwdShown).substr(3);
    std::snprintf(folder, kMaxFolder + 1, "%s", text.c_str());
    return 0;
}

char* FileSystem::GetCwd(char* buffer, int size) {
    Charge(costs_.query);
    if (buffer == nullptr || size <= 0 || !drives_[current_].mounted) {
        Fail(Error::kInvalid);
        return nullptr;
    }
    std::string text = DosFolder(current_, drives_[current_].cwdShown);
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
    // Folders, and host devices and pipes (which could block the board), are no files.
    if (r.exists && !S_ISREG(r.place.st.st_mode)) {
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
    const int access = writes ? (kind == 'r' && !plus ? O_RDONLY
                                 : plus               ? O_RDWR
                                                      : O_WRONLY)
                              : O_RDONLY;
    uint64_t freed = 0;
    int fd = -1;
    if (r.exists && kind != 'w') {
        fd = OpenEntry(r.place, access | (kind == 'a' ? O_APPEND : 0));
    } else {
        if (r.exists) {
            // "w" makes a new file: what the old name led to (a file linked elsewhere too) is
            // left alone. It must have been writable, as truncating it would have required.
            int old = OpenEntry(r.place, O_WRONLY);
            if (old < 0) {
                Fail(FromHost(errno));
                return nullptr;
            }
            ::close(old);
            if (::unlinkat(r.place.Folder(), r.place.name.c_str(), 0) != 0 && errno != ENOENT) {
                Fail(FromHost(errno));
                return nullptr;
            }
            freed = static_cast<uint64_t>(r.place.st.st_size);
        }
        HostCall("create", r.dosPath);
        fd = CreateEntry(r.place, access | (kind == 'a' ? O_APPEND : 0));
        listings_.clear();
    }
    if (fd < 0) {
        Fail(FromHost(errno));
        return nullptr;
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
    const struct stat& st = r.place.st;
    if (r.entryName.empty() || S_ISDIR(st.st_mode) ||
        ::faccessat(r.place.Folder(), r.place.name.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) != 0 ||
        WriteProtected(r.dosPath)) {
        Fail(Error::kAccess);
        return -1;
    }
    HostCall("remove", r.dosPath);
    // The entry as named goes: a link, not the file it leads to.
    if (::unlinkat(r.entryFolder.Get(), r.entryName.c_str(), 0) != 0) {
        Fail(FromHost(errno));
        return -1;
    }
    listings_.clear();
    SyncFolderOf(r);
    if (drives_[r.drive].freeSpace) {
        *drives_[r.drive].freeSpace += static_cast<uint64_t>(st.st_size);
    }
    return 0;
}

void FileSystem::SyncFolderOf(const Resolved& r) {
    const size_t cut = r.dosPath.find_last_of('\\');
    HostCall("fsync folder", cut <= 2 ? r.dosPath.substr(0, 3) : r.dosPath.substr(0, cut));
    SyncFolder(r.entryFolder.Get());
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
    std::string target = b.entryName;
    if (b.exists) {
        // Only a change of case of the same entry is allowed onto an existing name.
        if (b.entryName != a.entryName || b.entryFolderPath != a.entryFolderPath) {
            Fail(Error::kAccess);
            return -1;
        }
        std::string typed(to);
        size_t cut = typed.find_last_of("\\/:");
        target = dos::Upper(cut == std::string::npos ? typed : typed.substr(cut + 1));
    } else if (!ValidNewName(b.leaf)) {
        Fail(Error::kInvalid);
        return -1;
    }
    if (WriteProtected(a.dosPath) || WriteProtected(b.dosPath)) {
        Fail(Error::kAccess);
        return -1;
    }
    HostCall("rename", a.dosPath + ">" + b.dosPath);
    // Onto no existing name: a name that appeared meanwhile is not replaced.
    const unsigned int how = b.exists ? 0 : RENAME_NOREPLACE;
    if (::renameat2(a.entryFolder.Get(), a.entryName.c_str(), b.entryFolder.Get(), target.c_str(),
                    how) != 0) {
        Fail(FromHost(errno));
        return -1;
    }
    SyncFolderOf(b);
    if (a.entryFolderPath != b.entryFolderPath) {
        SyncFolderOf(a);
    }
    listings_.clear();
    // A current folder inside the renamed entry no longer exists by its old name: the folder
    // changes back to the root, as the chip's file system leaves no dangling current folder.
    Drive& d = drives_[a.drive];
    if (d.cwd.size() >= a.host.size() && std::equal(a.host.begin(), a.host.end(), d.cwd.begin())) {
        d.cwd.clear();
        d.cwdShown.clear();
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
    return r.place.name.empty() ? r.place.path : r.place.path + "/" + r.place.name;
}

std::optional<std::string> FileSystem::ReadFile(std::string_view dosPath, size_t maxBytes) {
    Error saved = lastError_;
    Resolved r;
    bool found = Resolve(dosPath, false, &r);
    lastError_ = saved;
    if (!found || !S_ISREG(r.place.st.st_mode)) {
        return std::nullopt;
    }
    Fd fd(OpenEntry(r.place, O_RDONLY));
    if (!fd.Valid()) {
        return std::nullopt;
    }
    std::string bytes;
    char buf[4096];
    while (bytes.size() < maxBytes) {
        ssize_t n = ::read(fd.Get(), buf, std::min(sizeof buf, maxBytes - bytes.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        bytes.append(buf, static_cast<size_t>(n));
    }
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
