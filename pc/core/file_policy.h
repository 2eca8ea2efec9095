#pragma once
// One policy for every file the programs write (trace, printer capture, snapshots, PrtSc,
// pictures, models): a link in the last component is never followed to a file, an existing
// thing that is not a regular file is left alone unless a device is meant, a new file is
// created exclusively, and nothing is ever made among the devices under /dev.
#include <string>
#include <string_view>
#include <sys/types.h>

enum class WriteTarget : unsigned char {
    file,          // a regular file: an existing one truncated, a missing one created
    newFile,       // a regular file that must not exist yet (claiming a free name): EEXIST otherwise
    fileOrDevice,  // also a character device or a FIFO, also behind a link (printer port, trace)
};

struct WriteRules {
    WriteTarget target = WriteTarget::file;
    bool create = true;          // a missing file is created; false only looks at what is there
    bool truncate = true;        // an existing regular file starts empty
    bool waitForReader = false;  // a FIFO without a reader blocks the open instead of failing with ENXIO
    mode_t mode = 0666;          // of a new file, before the umask
};

struct WriteOpening {
    int fd = -1;           // blocking, close-on-exec; -1 on refusal
    int error = 0;         // errno-style reason when fd is -1 (ELOOP link, EISDIR, EPERM not a file, ...)
    std::string reason;    // that reason in words, without the path
    bool device = false;   // a character device or FIFO
    bool created = false;  // a new regular file made by this call
};

// Opens path for writing under the rules above.
WriteOpening openForWriting(const std::string& path, const WriteRules& rules);

// Makes bytes the whole content of path: a new file is created exclusively, an existing
// regular file is replaced through a temporary file beside it and a rename, so a failure
// never leaves half a file. Anything else at the path is refused and left as it was.
bool writeFileWhole(const std::string& path, std::string_view bytes, std::string& reason);

// True when the directory that would hold path, with every link resolved, is /dev or lies
// under it (shared memory in /dev/shm excepted): no file is ever made there.
bool amongDevices(const std::string& path);

// A path that is not there at all (not even as a dangling link), whose directory may be
// written and is not among the devices.
bool canCreateAt(const std::string& path);

// A path as messages show it: control characters (and DEL) as \xHH escapes, the rest as it is.
std::string shownPath(std::string_view path);
