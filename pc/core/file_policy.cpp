#include "pc/core/file_policy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/core/ending_signals.h"

namespace {

constexpr int writeFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
constexpr int attempts = 8;  // the path changed under us this often: give up rather than loop

// The system's own folders: files there are the kernel's or its devices', never a user's output.
struct SystemFolder {
    const char* folder;
    const char* reason;
};
constexpr SystemFolder systemFolders[] = {
    {"/dev", "lies among the devices under /dev, where no file is made"},
    {"/proc", "lies among the system's files under /proc, where no file is written"},
    {"/sys", "lies among the system's files under /sys, where no file is written"},
};
constexpr const char* sharedMemoryFolder = "/dev/shm";  // a place for files

WriteOpening refusal(int error, std::string reason) {
    WriteOpening opening;
    opening.error = error;
    opening.reason = std::move(reason);
    return opening;
}

WriteOpening refusalFromErrno() {
    int error = errno;
    return refusal(error, std::strerror(error));
}

WriteOpening opened(int fd, bool device, bool created) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    WriteOpening opening;
    opening.fd = fd;
    opening.device = device;
    opening.created = created;
    return opening;
}

bool isDevice(const struct stat& info) { return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool startsWithFolder(const std::string& path, const char* folder) {
    size_t length = std::strlen(folder);
    return path.compare(0, length, folder) == 0 && (path.size() == length || path[length] == '/');
}

// The system folder that holds the directory of path, with every link resolved; null: none.
const SystemFolder* systemFolderOf(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(directoryOf(path).c_str(), resolved)) return nullptr;  // no such folder: nothing can be made
    const std::string folder = resolved;
    if (startsWithFolder(folder, sharedMemoryFolder)) return nullptr;
    for (const SystemFolder& system : systemFolders)
        if (startsWithFolder(folder, system.folder)) return &system;
    return nullptr;
}

// Why something other than a regular file is not written, for the one at path.
WriteOpening refusalForKind(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return refusal(ELOOP, "is a symbolic link, which is never followed");
    if (S_ISDIR(info.st_mode)) return refusal(EISDIR, "is a directory");
    return refusal(EPERM, "is not a regular file");
}

// A regular file is this user's to write or replace only when a person could do so by hand:
// their own, with its owner's write permission (root included, which could write anything).
bool refusedAsNotOurs(const struct stat& info, WriteOpening& refused) {
    if (info.st_uid != geteuid()) refused = refusal(EPERM, "belongs to another user");
    else if ((info.st_mode & S_IWUSR) == 0) refused = refusal(EACCES, "is read-only");
    else return false;
    return true;
}

// Written in place, a file of several names would change under all of them.
bool refusedInPlace(const struct stat& info, WriteOpening& refused) {
    if (refusedAsNotOurs(info, refused)) return true;
    if (info.st_nlink <= 1) return false;
    refused = refusal(EMLINK, "has other names (hard links), through which it is never written");
    return true;
}

WriteOpening createExclusively(const std::string& path, const WriteRules& rules, bool& raced) {
    raced = false;
    if (const SystemFolder* system = systemFolderOf(path)) return refusal(ENOENT, system->reason);
    // O_EXCL never follows a link, so nothing is made anywhere but at the path itself.
    int fd = open(path.c_str(), writeFlags | O_CREAT | O_EXCL | O_NOFOLLOW, rules.mode);
    if (fd >= 0) return opened(fd, false, true);
    raced = errno == EEXIST;
    return refusalFromErrno();
}

// A character device or FIFO, at the path itself or at the far end of a link.
WriteOpening openDevice(const std::string& path, const WriteRules& rules, const struct stat& expected, bool follow,
                        bool& raced) {
    raced = false;
    int flags = writeFlags | (follow ? 0 : O_NOFOLLOW);
    // Non-blocking, so a FIFO without a reader or a slow device fails at once instead of holding the open.
    if (!(rules.waitForReader && S_ISFIFO(expected.st_mode))) flags |= O_NONBLOCK;
    int fd = open(path.c_str(), flags);
    if (fd < 0) {
        if (errno == ENXIO && S_ISFIFO(expected.st_mode)) return refusal(ENXIO, "is a FIFO that no program reads");
        raced = errno == ELOOP || errno == ENOENT;
        return refusalFromErrno();
    }
    struct stat now;
    if (fstat(fd, &now) != 0 || !isDevice(now) || !sameFile(now, expected)) {
        close(fd);
        raced = true;
        return refusal(EAGAIN, "changed while it was being opened");
    }
    return opened(fd, true, false);
}

WriteOpening openRegular(const std::string& path, const WriteRules& rules, const struct stat& expected, bool& raced) {
    raced = false;
    WriteOpening refused;
    if (refusedInPlace(expected, refused)) return refused;
    // O_NONBLOCK, so a FIFO put there meanwhile cannot hold the open.
    int fd = open(path.c_str(), writeFlags | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        raced = errno == ELOOP || errno == ENOENT || errno == ENXIO;
        return refusalFromErrno();
    }
    struct stat now;
    if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode) || !sameFile(now, expected)) {
        close(fd);
        raced = true;
        return refusal(EAGAIN, "changed while it was being opened");
    }
    if (refusedInPlace(now, refused)) {  // a link made between the look and the open
        close(fd);
        return refused;
    }
    if (rules.truncate && ftruncate(fd, 0) != 0) {
        WriteOpening failed = refusalFromErrno();
        close(fd);
        return failed;
    }
    return opened(fd, false, false);
}

WriteOpening openOnce(const std::string& path, const WriteRules& rules, bool& raced) {
    raced = false;
    struct stat here;
    if (lstat(path.c_str(), &here) != 0) {
        if (errno != ENOENT || !rules.create) return refusalFromErrno();
        return createExclusively(path, rules, raced);
    }
    if (rules.target == WriteTarget::newFile) return refusal(EEXIST, "exists already");
    const bool deviceMeant = rules.target == WriteTarget::fileOrDevice;
    if (S_ISLNK(here.st_mode) && deviceMeant) {
        // Device paths are often links (/dev/usb/lp0, udev's names): those alone are followed.
        struct stat far;
        if (stat(path.c_str(), &far) != 0) return refusal(ELOOP, "is a symbolic link to nowhere, which is never followed");
        if (!isDevice(far)) return refusal(ELOOP, "is a symbolic link to something other than a device, which is never followed");
        return openDevice(path, rules, far, true, raced);
    }
    if (isDevice(here) && deviceMeant) return openDevice(path, rules, here, false, raced);
    if (!S_ISREG(here.st_mode)) return refusalForKind(here);
    // /proc/self/comm and its kind look like regular files: the system's, never an output.
    if (const SystemFolder* system = systemFolderOf(path)) return refusal(EPERM, system->reason);
    return openRegular(path, rules, here, raced);
}

bool writeAll(int fd, std::string_view bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        if (put == 0) {
            errno = EIO;
            return false;
        }
        written += size_t(put);
    }
    return true;
}

// ---- temporaries of whole files --------------------------------------------------------------

// NAME's temporaries are NAME.tmp-PID-XXXXXX (the name cut short so that this fits a file name).
constexpr size_t longestNameKept = 200;
constexpr size_t randomLetters = 6;

std::string temporaryPrefix(const std::string& path) {
    return baseNameOf(path).substr(0, longestNameKept) + ".tmp-";
}

// The writer's process id in a temporary's name after the prefix; 0 when it is not one of ours.
pid_t writerOfTemporary(const char* name, size_t prefixLength) {
    const char* digits = name + prefixLength;
    char* end = nullptr;
    errno = 0;
    long pid = std::strtol(digits, &end, 10);
    if (errno != 0 || end == digits || !std::isdigit(static_cast<unsigned char>(*digits)) || *end != '-' ||
        std::strlen(end + 1) != randomLetters || pid <= 0 || pid > INT_MAX)
        return 0;
    return pid_t(pid);
}

// Removes the temporaries of path that this user's killed programs left: their writer is gone.
void removeStaleTemporaries(const std::string& path) {
    const std::string folder = directoryOf(path), prefix = temporaryPrefix(path);
    DIR* listing = opendir(folder.c_str());
    if (!listing) return;
    const int folderFd = dirfd(listing);
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
        const pid_t writer = writerOfTemporary(entry->d_name, prefix.size());
        if (writer == 0 || writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH) continue;
        struct stat info;
        if (fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || info.st_nlink != 1)
            continue;
        unlinkat(folderFd, entry->d_name, 0);
    }
    closedir(listing);
}

// A fresh name for a temporary of path, made exclusively (never through a link).
int createTemporary(const std::string& path, mode_t mode, std::string& temporary) {
    static std::atomic<uint32_t> counter{0};
    const std::string stem = directoryOf(path) + "/" + temporaryPrefix(path) + std::to_string(getpid()) + "-";
    constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t bits = uint64_t(now.tv_nsec) * 2654435761u + counter.fetch_add(1) * 40503u + uint64_t(now.tv_sec);
        temporary = stem;
        for (size_t i = 0; i < randomLetters; ++i, bits /= 36) temporary += letters[bits % 36];
        int fd = open(temporary.c_str(), writeFlags | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// from becomes to only when nothing is at to; EEXIST otherwise.
int renameNoReplace(const char* from, const char* to) {
#if defined(__GLIBC__)
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A filesystem without the flag: a second name made exclusively, then the first removed.
    if (link(from, to) != 0) return -1;
    unlink(from);
    return 0;
#else
    // The web page's file system is the page's alone: nobody makes a name between the look and the rename.
    struct stat there;
    if (lstat(to, &there) == 0) {
        errno = EEXIST;
        return -1;
    }
    return rename(from, to);
#endif
}

bool failWhole(WholeFile& file, int error, std::string reason, std::string& out) {
    file.error = error;
    out = std::move(reason);
    wholeFileAbandon(file);
    return false;
}

}  // namespace

WriteOpening openForWriting(const std::string& path, const WriteRules& rules) {
    WriteOpening opening;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        bool raced = false;
        opening = openOnce(path, rules, raced);
        if (!raced) return opening;
    }
    return opening;
}

bool wholeFileBegin(WholeFile& file, const std::string& path, WriteTarget target, mode_t mode, std::string& reason) {
    file = WholeFile();
    file.path = path;
    file.newOnly = target == WriteTarget::newFile;
    reason.clear();
    struct stat here;
    mode_t kept = 0;
    gid_t keptGroup = getegid();
    if (lstat(path.c_str(), &here) == 0) {
        if (file.newOnly) return failWhole(file, EEXIST, "exists already", reason);
        if (!S_ISREG(here.st_mode)) {
            WriteOpening refused = refusalForKind(here);
            return failWhole(file, refused.error, refused.reason, reason);
        }
        if (const SystemFolder* system = systemFolderOf(path)) return failWhole(file, EPERM, system->reason, reason);
        // Another name of a hard-linked file keeps the old content, as after a person's `mv`.
        WriteOpening refused;
        if (refusedAsNotOurs(here, refused)) return failWhole(file, refused.error, refused.reason, reason);
        file.replacing = true;
        file.oldDevice = here.st_dev;
        file.oldInode = here.st_ino;
        kept = here.st_mode & 0777;
        keptGroup = here.st_gid;
    } else if (errno != ENOENT) {
        return failWhole(file, errno, std::strerror(errno), reason);
    } else if (const SystemFolder* system = systemFolderOf(path)) {
        return failWhole(file, ENOENT, system->reason, reason);
    }
    removeStaleTemporaries(path);
    // A replacement is private until its mode is the old one's.
    file.fd = createTemporary(path, file.replacing ? 0600 : mode, file.temporary);
    if (file.fd < 0) {
        file.temporary.clear();
        return failWhole(file, errno, std::strerror(errno), reason);
    }
    file.slot = endingSignalsRemoveFile(file.temporary);  // an ending signal leaves no half file
    if (file.replacing) {
        struct stat made;
        // The old file's group, when this user may give it; otherwise the group loses its access.
        if (fstat(file.fd, &made) == 0 && made.st_gid != keptGroup && fchown(file.fd, uid_t(-1), keptGroup) != 0)
            kept &= ~mode_t(070);
        if (fchmod(file.fd, kept) != 0) return failWhole(file, errno, std::strerror(errno), reason);
    }
    return true;
}

bool wholeFileCommit(WholeFile& file, std::string& reason) {
    reason.clear();
    if (file.temporary.empty()) return failWhole(file, EBADF, "was never begun", reason);
    if (file.fd >= 0) {
        int error = fsync(file.fd) == 0 ? 0 : errno;
        if (close(file.fd) != 0 && error == 0) error = errno;
        file.fd = -1;
        if (error != 0) return failWhole(file, error, std::strerror(error), reason);
    }
    if (file.replacing) {
        struct stat now;
        if (lstat(file.path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != file.oldDevice ||
            now.st_ino != file.oldInode)
            return failWhole(file, EAGAIN, "changed while it was being written", reason);
        if (rename(file.temporary.c_str(), file.path.c_str()) != 0) return failWhole(file, errno, std::strerror(errno), reason);
    } else if (renameNoReplace(file.temporary.c_str(), file.path.c_str()) != 0) {
        const int error = errno;
        if (error == EEXIST && file.newOnly) {
            file.error = EEXIST;
            reason = "exists already";
            return false;  // the temporary stays for another name
        }
        return failWhole(file, error, error == EEXIST ? "appeared while it was being written" : std::strerror(error),
                         reason);
    }
    endingSignalsForgetFile(file.slot);
    file.temporary.clear();
    file.error = 0;
    return true;
}

void wholeFileAbandon(WholeFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
    if (!file.temporary.empty()) unlink(file.temporary.c_str());
    file.temporary.clear();
    endingSignalsForgetFile(file.slot);
}

bool writeFileWhole(const std::string& path, std::string_view bytes, std::string& reason) {
    WholeFile file;
    if (!wholeFileBegin(file, path, WriteTarget::file, 0666, reason)) return false;
    if (!writeAll(file.fd, bytes)) return failWhole(file, errno, std::strerror(errno), reason);
    return wholeFileCommit(file, reason);
}

bool amongDevices(const std::string& path) {
    const SystemFolder* system = systemFolderOf(path);
    return system && system == &systemFolders[0];
}

bool amongSystemFiles(const std::string& path) { return systemFolderOf(path) != nullptr; }

bool canCreateAt(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    if (systemFolderOf(path)) return false;
    return access(directoryOf(path).c_str(), W_OK | X_OK) == 0;
}

std::string shownPath(std::string_view path) {
    std::string shown;
    shown.reserve(path.size());
    for (char c : path) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02X", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}
