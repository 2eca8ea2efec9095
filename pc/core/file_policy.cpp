#include "pc/core/file_policy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int writeFlags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
constexpr int attempts = 8;  // the path changed under us this often: give up rather than loop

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

bool startsWithFolder(const std::string& path, const char* folder) {
    size_t length = std::strlen(folder);
    return path.compare(0, length, folder) == 0 && (path.size() == length || path[length] == '/');
}

// Why something other than a regular file is not written, for the one at path.
WriteOpening refusalForKind(const struct stat& info) {
    if (S_ISLNK(info.st_mode)) return refusal(ELOOP, "is a symbolic link, which is never followed");
    if (S_ISDIR(info.st_mode)) return refusal(EISDIR, "is a directory");
    return refusal(EPERM, "is not a regular file");
}

WriteOpening createExclusively(const std::string& path, const WriteRules& rules, bool& raced) {
    raced = false;
    if (amongDevices(path)) return refusal(ENOENT, "lies among the devices under /dev, where no file is made");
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

// Bytes into a file just created at path; the file goes again if they do not all get there.
bool writeNewFile(const std::string& path, std::string_view bytes, std::string& reason) {
    WriteRules rules;
    rules.target = WriteTarget::newFile;
    WriteOpening opening = openForWriting(path, rules);
    if (opening.fd < 0) {
        reason = opening.reason;
        return false;
    }
    bool ok = writeAll(opening.fd, bytes) && fsync(opening.fd) == 0;
    int error = errno;
    ok = close(opening.fd) == 0 && ok;
    if (!ok) {
        reason = std::strerror(error);
        unlink(path.c_str());
    }
    return ok;
}

// Bytes into a temporary file beside the regular file `old`, then renamed over it.
bool replaceRegularFile(const std::string& path, const struct stat& old, std::string_view bytes, std::string& reason) {
    std::string pattern = path + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return false;
    }
    bool ok = fchmod(fd, old.st_mode & 07777) == 0 && writeAll(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    ok = close(fd) == 0 && ok;
    struct stat now;
    if (ok && (lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || !sameFile(now, old))) {
        ok = false;
        error = EAGAIN;
        reason = "changed while it was being written";
    }
    if (ok && rename(name.data(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        if (reason.empty()) reason = std::strerror(error);
        unlink(name.data());
    }
    return ok;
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

bool writeFileWhole(const std::string& path, std::string_view bytes, std::string& reason) {
    reason.clear();
    struct stat here;
    if (lstat(path.c_str(), &here) != 0) {
        if (errno != ENOENT) {
            reason = std::strerror(errno);
            return false;
        }
        return writeNewFile(path, bytes, reason);
    }
    if (!S_ISREG(here.st_mode)) {
        reason = refusalForKind(here).reason;
        return false;
    }
    if (amongDevices(path)) {
        reason = "lies among the devices under /dev, where no file is made";
        return false;
    }
    return replaceRegularFile(path, here, bytes, reason);
}

bool amongDevices(const std::string& path) {
    char resolved[PATH_MAX];
    if (!realpath(directoryOf(path).c_str(), resolved)) return false;  // no such folder: nothing can be made
    std::string folder = resolved;
    return startsWithFolder(folder, "/dev") && !startsWithFolder(folder, "/dev/shm");
}

bool canCreateAt(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    if (amongDevices(path)) return false;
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
