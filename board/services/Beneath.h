// Host entries found beneath a drive's folder by descriptor, so that nothing outside the folder
// is opened, listed or changed, even for a moment while the host changes the folder.
//
// Every step opens one name in a folder already held open, with O_NOFOLLOW, and checks what it
// opened on its descriptor (fstat). A symbolic link is read (readlinkat) and followed by the
// same steps: a relative target from the folder that holds the link, an absolute one from the
// drive's folder when it names a place inside it; ".." goes back up the folders held and never
// above the drive's folder. A target that leads out, nowhere, or through more than kMaxLinks
// links is refused. The kernel's own RESOLVE_BENEATH (openat2) refuses absolute links even when
// they lead inside the drive, which cards copied with absolute links rely on; hence the steps of
// our own, each of which the kernel checks.
//
// Left out: a folder moved out of the drive by the host while it is held open is walked on as
// it is (its descriptor follows it); hard links name whatever they name (a file is created anew
// rather than written through an existing name, see FileSystem::Open).
#pragma once

#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace board {

// A host file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd = -1);
    Fd Dup() const;

private:
    int fd_ = -1;
};

// A place beneath a drive's folder: the folders from the drive's folder down, each held open
// (O_PATH), and an entry of the last one, or that folder itself when name is empty.
struct Place {
    static constexpr int kMaxLinks = 40;

    std::vector<Fd> folders;
    std::string name;    // the entry's host name in folders.back(); empty: that folder
    bool exists = false; // the entry is there (a folder place always is)
    struct stat st = {}; // of the entry (a link's target), or of the folder
    std::string path;    // host path of the folder: a name for the listings kept, never opened

    int Folder() const { return folders.back().Get(); }
    Place Copy() const;
};

// The drive's folder, held open from the mount on.
class DriveFolder {
public:
    // 0 or the host's error number.
    int Open(const std::string& hostFolder);
    bool Valid() const { return fd_.Valid(); }
    // The drive's folder itself as a place.
    Place Top() const;

    // The entry `name` (one host name) of the folder place p becomes p's entry; a link is
    // followed within the drive. A missing name is no error (p.exists false), a dangling link,
    // a link leading out or a loop is (ENOENT, EXDEV, ELOOP). 0 or the host's error number.
    int Descend(Place& p, const std::string& name) const;
    // The entry of p, a folder, becomes the place's folder. 0 or the host's error number.
    int Enter(Place& p) const;

private:
    int Follow(Place& p, const std::string& target, int* links) const;
    int Step(Place& p, const std::string& name, int* links) const;

    Fd fd_;
    std::string real_;  // the folder's canonical host path, for absolute link targets
    std::string given_; // as the mount named it
};

// Opens p's entry (an existing regular file) with the given flags, never following a link and
// never waiting on a pipe; the descriptor must show the file that was found. -1 with errno.
int OpenEntry(const Place& p, int flags);
// Creates p's entry new (O_EXCL, never through a link): -1 with errno when anything is there.
int CreateEntry(const Place& p, int flags);
// A listing of the folder place p (its entry entered when it names one); null with errno.
DIR* OpenListing(const Place& p);
// fsync of a folder held open, so that names added, removed or renamed in it last.
int SyncFolder(int folder);

} // namespace board
