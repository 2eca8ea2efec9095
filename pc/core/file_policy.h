#pragma once
// One policy for every file the programs write (trace, printer capture, snapshots, PrtSc,
// pictures, models): a link in the last component is never followed to a file, an existing
// thing that is not a regular file is left alone unless a device is meant, a file is written
// in place only when it is this user's own, writable and of one name, a new file is created
// exclusively, and nothing is ever made or written among the system's files under /dev,
// /proc and /sys. A whole file is written beside its name and renamed into place when
// complete, so a failure or an ending signal leaves the old file as it was.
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

// Opens path for writing in place under the rules above. An existing regular file with more
// than one name (EMLINK), of another user (EPERM) or without its owner's write permission
// (EACCES) is refused; what is written keeps the file's owner and mode.
WriteOpening openForWriting(const std::string& path, const WriteRules& rules);

// A whole file on its way: written to `temporary` beside `path`, renamed over it by
// wholeFileCommit. An ending signal removes the temporary; one left by a program that was
// killed outright is removed by the next write to the same name.
struct WholeFile {
    std::string path;       // the name it gets when complete
    std::string temporary;  // where it is written meanwhile
    int fd = -1;            // of the temporary, blocking, close-on-exec
    int error = 0;          // errno-style reason of the last failure (EEXIST: newFile's name was taken)
    bool replacing = false; // a file stood at path when it began: it must still be that one
    bool newOnly = false;   // WriteTarget::newFile: the name is never taken from another
    dev_t oldDevice = 0;
    ino_t oldInode = 0;
    int slot = -1;          // in the table of temporaries the ending signals remove
};

// Starts a whole file for path. target is file (an existing regular file is replaced when it
// is this user's own and writable: a person could replace it so; its mode and group go over)
// or newFile (the name must be free when the file is complete). mode: of a new file, before
// the umask. Refused as openForWriting refuses, with the reason in words.
bool wholeFileBegin(WholeFile& file, const std::string& path, WriteTarget target, mode_t mode, std::string& reason);
// Makes the temporary complete on disk and renames it to file.path. On failure the temporary
// is removed, except for a newFile whose name was taken meanwhile (error EEXIST): the caller
// may set another path and commit again, or abandon.
bool wholeFileCommit(WholeFile& file, std::string& reason);
// Removes the temporary; the old file stays as it was.
void wholeFileAbandon(WholeFile& file);

// Makes bytes the whole content of path through a whole file of WriteTarget::file.
bool writeFileWhole(const std::string& path, std::string_view bytes, std::string& reason);

// True when the directory that would hold path, with every link resolved, is /dev or lies
// under it (shared memory in /dev/shm excepted): no file is ever made there.
bool amongDevices(const std::string& path);

// True when that directory is /dev (but /dev/shm), /proc or /sys, or lies under one of them.
bool amongSystemFiles(const std::string& path);

// A path that is not there at all (not even as a dangling link), whose directory may be
// written and is not among the system's files.
bool canCreateAt(const std::string& path);

// A path as messages show it: control characters (and DEL) as \xHH escapes, the rest as it is.
std::string shownPath(std::string_view path);
