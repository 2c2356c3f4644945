// The controller's DOS-style file system, over folders of the host.
//
// Implements: drive letters A: to Z: mapped to host folders; a current drive (A: at power-on)
// and a current folder per drive; DOS paths with `\` separators (`/` accepted too), an
// optional drive prefix, absolute and relative paths, `.` and `..`; case-insensitive lookup of
// every component, names reported in upper case; find first / find next with DOS wildcards;
// open, remove and rename; the run-time library's last error with its message text (perror).
// The name rules (case, wildcards, name checks, the drive letters) are in DosNames.h, the
// opened files (text mode, read faults, free space) in FileStream.h; this part resolves paths
// against the host folders and answers the DOS services.
//
// Choices where DOS and the chip's run-time library leave room or differ from a host:
// - Search attributes: plain files are always reported, and so are folders, whatever the search
//   attributes (the firmware's folder scan asks for "*.*" with attributes 0 and picks folders
//   out by their attribute byte). Hidden and system entries are reported only when the search
//   attributes ask for them; host names beginning with '.' count as hidden.
// - Order: "." and ".." first (in sub-folders only, as DOS gives them), then the entries sorted
//   by their shown names, byte by byte.
// - Names: host names show in the firmware's character set, Latin-1 (DosNames.h: UTF-8 names
//   turned into Latin-1, '_' for a character Latin-1 has not, a name that is no UTF-8 as its
//   bytes), in upper case. Host names of one folder that would show alike (case, characters
//   Latin-1 has not, names longer than 79 characters) show by short names of their own, as FAT
//   gives them (`__~1.MP3`, numbered in host name order; DosNames.h), and the console says once
//   per folder which host names show so. A path component finds a host entry by its shown name
//   or by the host name's own bytes (a playlist written on the host names its files in UTF-8),
//   case ignored; find first with a name without wildcards finds it by either as well.
// - Lookups: each host folder's names are read once and kept while the folder's modification
//   time and identity stay the same; a folder changed less than kSettled before it was read is
//   read again at each lookup (a change within the file system's time stamp granularity would
//   not show in its time), and the firmware's own create, remove and rename forget them all.
// - Attributes: folder 0x10; archive 0x20 on every file; read-only 0x01 for host files the
//   program may not write and for everything in a write-protected folder; hidden 0x02 as above.
// - Bounds: paths and resolved full paths (drive, colon, backslash, names) of at most 79
//   characters; a current folder of at most 63 characters (what getcurdir's buffer holds); host
//   names longer than 79 characters, or holding \ : * ? are not shown and cannot be reached.
// - A path that ends in a separator names a folder; a file so written is not found.
// - Confinement: ".." at a drive's root stays at the root; a symbolic link whose target lies
//   outside the drive's folder (or nowhere) is neither listed nor followed. Every host entry is
//   reached by descriptor from the drive's folder, one name at a time (Beneath.h), so a link or
//   folder the host swaps in meanwhile leads nowhere outside.
// - Files opened with "w" are created anew (the old name removed first, then created with
//   O_EXCL), so that a name left linked to another file never writes into that file.
// - Durability: a file written is synced to the disk as it is closed, and the folder after
//   every remove and rename, so that after a power cut a file replaced by remove and rename is
//   either the old one, or the new one, or the new one complete under its first name.
// - New files and renamed names are created in upper case on the host, as DOS stores them.
// - Modes r, w, a with + and b or t; without b or t a file opens in text mode (the run-time
//   library's default, see FileStream.h); ftell of a text-mode stream that holds read-ahead may
//   be off by the carriage returns in the read-ahead.
// - Only regular files open: folders, and host devices and pipes (which could block the
//   board), are refused ("Permission denied"), also to the other models (ReadFile).
// - Remove refuses folders and read-only files; rename refuses an existing target and another
//   drive, as DOS does ("Permission denied", "Not same device").
// - Virtual time: every call that reaches the flash costs kCallCost, find next kFindNextCost,
//   the drive and folder queries kQueryCost; reads and writes cost per call plus per KiB (see
//   Costs; a read pays for the bytes it got). A time limit that falls inside a call stops the
//   run before the call's work or, for a read, after it: never with the model half-way.
//
// Left out: volume labels, file dates and times, the limit on open files, sharing modes.
#pragma once

#include "../core/Time.h"
#include "Beneath.h"
#include "DosNames.h"

#include "../../src/platform/dos.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>
#include <time.h>

namespace board {

class Board;

// The name the board knows its file system by (Board::Find).
inline constexpr const char* kFileSystemName = "file system";

class FileSystem {
public:
    // The run-time library's error numbers, as far as the file system sets them.
    enum class Error {
        kNone,
        kNotFound,
        kAccess,
        kNoSpace,
        kReadFault,
        kWriteFault,
        kInvalid,
        kNotSameDevice,
    };
    static const char* Message(Error error);

    struct Costs {
        Time call = 200 * kMicrosecond;       // open, find first, change folder, remove, rename
        Time findNext = 50 * kMicrosecond;    // one more directory entry
        Time query = 5 * kMicrosecond;        // current drive or folder
        Time readCall = 50 * kMicrosecond;    // per read from the flash
        Time readPerKiB = 200 * kMicrosecond; // about 5 MB/s
        Time writeCall = 100 * kMicrosecond;  // per write to the flash
        Time writePerKiB = 1 * kMillisecond;  // about 1 MB/s
    };

    struct Counters {
        uint64_t reads = 0, bytesRead = 0, writes = 0, bytesWritten = 0, seeks = 0;
    };

    static constexpr int kMaxPath = static_cast<int>(dos::kMaxPath);
    static_assert(dos::kMaxPath == DOS_NAME_SIZE - 1);
    static constexpr int kMaxFolder = 63;
    static constexpr size_t kMaxSearches = 64;
    // Folder listings kept for lookups, and how long a folder must have been left alone before
    // its kept listing is trusted (FAT's time stamps have two-second steps).
    static constexpr size_t kMaxListings = 64;
    static constexpr int kSettledSeconds = 2;

    explicit FileSystem(Board& board);
    ~FileSystem();
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;

    // Maps a drive letter to a host folder; false when the folder does not exist.
    bool Mount(char letter, const std::string& hostFolder);

    // ---- the DOS services (see src/platform/dos.h)
    int FindFirst(const char* pattern, uint8_t attrib, DOS_FIND* found);
    int FindNext(DOS_FIND* found);
    int GetDrive();
    int SetDrive(int drive);
    int ChDir(const char* path);
    int GetCurDir(int drive, char* folder);
    char* GetCwd(char* buffer, int size);
    FILE* Open(const char* path, const char* mode);
    int Remove(const char* path);
    int Rename(const char* from, const char* to);
    Error LastError() const { return lastError_; }

    // ---- for other models of the board (the BIOS reads chip.ini on A:)
    // The host path of an existing file or folder, under the same rules as the firmware's calls;
    // charges no time and leaves the last error alone.
    std::optional<std::string> HostPath(std::string_view dosPath);
    // The first maxBytes bytes (or fewer) of an existing regular file, under the same rules;
    // nothing for a folder, a device or a pipe, which a read could block on. Charges no time and
    // leaves the last error alone.
    std::optional<std::string> ReadFile(std::string_view dosPath, size_t maxBytes);

    // ---- faults
    // Reads of a file fail once they reach this byte offset. dosPath is a full DOS path
    // ("C:\MUSIC\X.MP3", any case); empty: every file. Applies to files opened afterwards.
    void InjectReadError(const std::string& dosPath, uint64_t afterBytes);
    void ClearReadErrors() { readErrors_.clear(); }
    // The card fails: every read that starts at or after virtual time t fails ("Read fault"),
    // whatever the file and whenever it was opened. kNever: reads work again.
    void FailReadsFrom(Time t) { readsFailFrom_ = t; }
    // A folder whose directory cannot be read (a full DOS path, any case): searches in it find
    // nothing and opening anything in it fails, both with "Permission denied"; changing into it
    // works. Folders below it are not affected.
    void SetUnreadable(const std::string& dosFolder, bool on = true);
    // Called with the full DOS path of every name a search reports, after it is filled in: lets
    // a test change the host folder at that moment (a file removed between the search and the
    // open). Empty: none.
    void OnFound(std::function<void(const std::string& dosPath)> watcher) {
        foundWatcher_ = std::move(watcher);
    }
    // Called as each file is closed, with its full DOS path and the bytes read from it while it
    // was open: lets a test follow which files were read through, in which order. Empty: none.
    void OnClosed(std::function<void(const std::string& dosPath, uint64_t bytesRead)> watcher) {
        closedWatcher_ = std::move(watcher);
    }
    // Only this many more bytes fit on the drive; a write that would grow files further fails
    // part-way. Removing or truncating a file gives its bytes back; overwriting takes none.
    void SetFreeSpace(char letter, uint64_t bytes);
    void ClearFreeSpaceLimit(char letter);
    // Called with every call the file system makes that changes the disk or makes it last
    // ("create", "fsync", "remove", "rename", "fsync folder") and the DOS path it concerns
    // (a rename: "FROM>TO"): lets a test check the order in which a save reaches the disk.
    void OnHostCall(std::function<void(const std::string& call, const std::string& dosPath)> w) {
        hostCallWatcher_ = std::move(w);
    }
    // Nothing in this folder (a full DOS path; "C:\" for a whole drive) or below can be
    // created, written, removed or renamed.
    void SetWriteProtected(const std::string& dosFolder, bool on = true);

    void SetCosts(const Costs& costs) { costs_ = costs; }
    const Counters& Count() const { return counters_; }
    int OpenFiles() const { return static_cast<int>(open_.size()); }
    // The full DOS paths of the files open now, sorted (a front end shows the track playing).
    std::vector<std::string> OpenFileNames() const;

    // ---- the stream layer's callbacks (FileStream.h)
    struct Stream;
    ssize_t StreamRead(Stream& s, char* buf, size_t size);
    ssize_t StreamWrite(Stream& s, const char* buf, size_t size);
    int StreamSeek(Stream& s, int64_t* pos, int whence);
    int StreamClose(Stream& s);

private:
    struct Drive {
        bool mounted = false;
        std::string root;                  // host folder as given
        DriveFolder folder;                // held open: every lookup starts from it
        std::vector<std::string> cwd;      // host names of the current folder's components
        std::vector<std::string> cwdShown; // and their shown names
        std::optional<uint64_t> freeSpace;
    };
    struct Entry {
        std::string name; // upper case
        std::string host; // host name
        uint8_t attrib = 0;
        uint32_t size = 0;
    };
    struct Search {
        std::string folder; // DOS path of the folder searched
        std::vector<Entry> entries;
        size_t next = 0;
    };
    // A host folder's names as lookups match them: the upper-case shown form and the upper-case
    // host bytes of each name lead to its host name (the first by host name where several do).
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        struct timespec modified = {};
        bool settled = false; // read kSettledSeconds or more after the folder's last change
        std::unordered_map<std::string, std::string> names;
        std::unordered_map<std::string, std::string> shown; // host name -> shown name
    };
    // A path taken apart and found on the host.
    struct Resolved {
        int drive = 0;
        std::vector<std::string> host;  // host names of the components that exist
        std::vector<std::string> shown; // and their shown names
        std::string leaf;               // the last component, as typed, when it does not exist
        bool exists = false;
        Place place;         // the last component (a leaf to create: its upper-case name)
        std::string dosPath; // "A:\DIR\NAME", upper case
        // The last component's own entry, a link not followed: what remove and rename change.
        Fd entryFolder;
        std::string entryFolderPath; // its host path: a name to compare, never opened
        std::string entryName;
    };

    void Charge(Time cost);
    bool Fail(Error error);
    // Wraps an opened host file in a stream of the model (FileStream.cpp); nothing on failure,
    // the descriptor then still open.
    FILE* NewStream(int fd, int drive, const std::string& dosPath, char kind, bool plus, bool text);
    // Takes a DOS path apart and finds it; missingLeafOk lets the last component not exist.
    bool Resolve(std::string_view path, bool missingLeafOk, Resolved* out);
    // The host name that name finds in the folder, its shown name in *shown.
    std::optional<std::string> Lookup(const Place& folder, const std::string& name,
                                      std::string* shown);
    // Says on the console, once per host folder, which host names show by short names.
    void SayRenamed(const std::string& hostDir, const std::vector<std::string>& hosts,
                    const std::vector<std::string>& shown);
    // The listing of a folder place, read afresh unless the kept one still holds; null when the
    // folder cannot be read.
    const Listing* ListingOf(const Place& folder);
    bool List(const Drive& drive, const Place& folder, bool root, std::vector<Entry>* out);
    void HostCall(const char* call, const std::string& dosPath) const {
        if (hostCallWatcher_) {
            hostCallWatcher_(call, dosPath);
        }
    }
    // The folder of a place synced, told to the watcher under the DOS folder's name.
    void SyncFolderOf(const Resolved& r);
    bool WriteProtected(const std::string& dosPath) const;
    bool Unreadable(const std::string& dosFolder) const {
        return unreadable_.count(dosFolder) != 0;
    }
    // Tells the watcher (OnFound) of the name a search just reported.
    void Found(const std::string& folder, const Entry& entry);
    std::string DosFolder(int drive, const std::vector<std::string>& shown) const;
    void Fill(const Entry& entry, DOS_FIND* found) const;
    Error FromHost(int err) const;

    Board& board_;
    Drive drives_[dos::kDriveCount];
    int current_ = 0;
    Error lastError_ = Error::kNone;
    Costs costs_;
    std::map<uint16_t, Search> searches_;
    std::deque<uint16_t> searchOrder_;
    uint16_t nextHandle_ = 1;
    std::map<std::string, uint64_t> readErrors_; // upper-case DOS path ("" = all) -> offset
    std::set<std::string> protected_;            // upper-case DOS folders
    std::set<std::string> unreadable_;           // upper-case DOS folders
    Time readsFailFrom_ = kNever;
    std::function<void(const std::string&)> foundWatcher_;
    std::function<void(const std::string&, uint64_t)> closedWatcher_;
    std::function<void(const std::string&, const std::string&)> hostCallWatcher_;
    std::set<Stream*> open_;
    std::unordered_map<std::string, Listing> listings_; // by host folder
    std::set<std::string> renamedSaid_;                 // host folders
    Counters counters_;
    bool closing_ = false;
};

} // namespace board
