#include "pc/core/display_memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/core/file_policy.h"

namespace {

// The file starts with this header, in the host's byte order; the pixels follow it.
struct DisplayHeader {
    char magic[8];        // "PCDISPLY"
    uint32_t version;     // displayFormatVersion
    uint32_t headerSize;  // sizeof(DisplayHeader)
    uint32_t pixelBytes;  // displayMaxWidth * displayMaxHeight
    uint8_t mode;         // video BIOS mode number
    uint8_t reserved0[3];
    uint16_t width;       // of the mode, for readers; indexing always uses the mode table
    uint16_t height;
    uint32_t generation;  // bumped by every change
    uint8_t reserved1[32];
};
static_assert(sizeof(DisplayHeader) == 64);
static_assert(offsetof(DisplayHeader, mode) == 20 && offsetof(DisplayHeader, generation) == 28);

constexpr char displayMagic[8] = {'P', 'C', 'D', 'I', 'S', 'P', 'L', 'Y'};
constexpr uint32_t displayFormatVersion = 1;
constexpr size_t pixelBytes = size_t(displayMaxWidth) * displayMaxHeight;
constexpr size_t fileSize = sizeof(DisplayHeader) + pixelBytes;

struct ModeShape {
    uint8_t mode;
    uint16_t width, height;
    bool twoColour;
};

// mode           width  height  two colours
constexpr ModeShape modeShapes[] = {
    {modeText,      640,   400,   false},
    {modeCga,       640,   200,   true},
    {modeEgaMono,   640,   350,   true},
    {modeEga,       640,   350,   false},
    {modeMcga,      640,   480,   true},
    {modeVga,       640,   480,   false},
    {modeHercules,  720,   348,   true},
};

const ModeShape* findShape(uint8_t mode) {
    for (const ModeShape& shape : modeShapes)
        if (shape.mode == mode) return &shape;
    return nullptr;
}

DisplayHeader* headerOf(const DisplayMemory& display) {
    return reinterpret_cast<DisplayHeader*>(display.base);
}

// The shape of the mode in the header; an unknown number (another program wrote nonsense)
// reads as text mode, so no size taken from the file is ever used for indexing.
const ModeShape& currentShape(const DisplayMemory& display) {
    if (!display.base) return modeShapes[0];
    const ModeShape* shape = findShape(headerOf(display)->mode);
    return shape ? *shape : modeShapes[0];
}

void writeHeader(DisplayHeader& header, uint8_t mode) {
    const ModeShape& shape = *findShape(mode);
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, displayMagic, sizeof displayMagic);
    header.version = displayFormatVersion;
    header.headerSize = sizeof(DisplayHeader);
    header.pixelBytes = pixelBytes;
    header.mode = mode;
    header.width = shape.width;
    header.height = shape.height;
}

bool headerMatches(const DisplayHeader& header) {
    if (std::memcmp(header.magic, displayMagic, sizeof displayMagic) != 0) return false;
    if (header.version != displayFormatVersion || header.headerSize != sizeof(DisplayHeader)) return false;
    if (header.pixelBytes != pixelBytes) return false;
    const ModeShape* shape = findShape(header.mode);
    return shape && header.width == shape->width && header.height == shape->height;
}

// Errors read on after the path: "... \"PATH\" " + error.
std::string describeErrno(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The path still names the file behind fd (no one replaced it meanwhile).
bool stillAtPath(int fd, const std::string& path) {
    struct stat opened, named;
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && sameFile(opened, named);
}

// A lock held briefly by another program (a shared one while it replaces the file) is waited
// for this long at most; one held longer means the file is in use.
bool lockWithin(int fd, int operation) {
    constexpr int tries = 200;
    for (int i = 0; i < tries; ++i) {
        if (flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        usleep(10000);
    }
    return false;
}

// What stands at the path, judged before anything is opened (opening a device can do things):
// a regular file outside the system's folders, or nothing. False with the reason otherwise.
bool fitToOpen(const std::string& path, std::string& error) {
    struct stat status;
    if (lstat(path.c_str(), &status) != 0) return true;  // nothing there, or the open says why
    if (S_ISLNK(status.st_mode)) error = "is a symbolic link, which is never followed";
    else if (S_ISDIR(status.st_mode)) error = "is a directory";
    else if (!S_ISREG(status.st_mode)) error = "is not a regular file";
    else if (status.st_uid != geteuid()) error = "belongs to another user";
    else if (amongSystemFiles(path)) error = "lies among the system's files, where no display memory is kept";
    else return true;
    return false;
}

// An existing file is ours to use only when it is a private regular file of this user,
// of the right size and with our header. A file without our magic is never touched.
enum class Verdict { use, replace, refuse };

// Why one of ours must be replaced, for the message when another program holds it.
Verdict replaceBecause(std::string& why, std::string reason) {
    why = std::move(reason);
    return Verdict::replace;
}

Verdict judgeExisting(int fd, std::string& error, std::string& why) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        error = describeErrno("cannot be examined");
        return Verdict::refuse;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "is not a regular file";
        return Verdict::refuse;
    }
    if (status.st_uid != geteuid()) {
        error = "belongs to another user";
        return Verdict::refuse;
    }
    DisplayHeader header;
    std::memset(&header, 0, sizeof header);
    ssize_t got = pread(fd, &header, sizeof header, 0);
    if (got < ssize_t(sizeof displayMagic) || std::memcmp(header.magic, displayMagic, sizeof displayMagic) != 0) {
        error = "is not a display memory file (it does not start with PCDISPLY); it is left as it is: "
                "name another path with PC_DISPLAY";
        return Verdict::refuse;
    }
    if ((status.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
        return replaceBecause(why, std::string("its mode was changed to ") + mode + ", so others may use it");
    }
    if (size_t(status.st_size) != fileSize || got != ssize_t(sizeof header) || !headerMatches(header))
        return replaceBecause(why, "it is of another version or size");
    return Verdict::use;
}

// A fresh file is made whole under a temporary name, its blocks allocated, its shared lock
// taken, and then linked into place, so no other program can ever find it half written.
enum class Created { ok, lostRace, failed };

Created createFresh(const std::string& path, int& fdOut, std::string& error) {
    if (amongDevices(path)) {
        error = "lies among the devices under /dev, where no file is made";
        return Created::failed;
    }
    std::string temporary = path + ".new-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = describeErrno("cannot be created");
        return Created::failed;
    }
    auto failWith = [&](std::string message) {
        error = std::move(message);
        unlink(temporary.c_str());
        close(fd);
        return Created::failed;
    };
    if (fchmod(fd, 0600) != 0) return failWith(describeErrno("cannot be made private"));
    // Every block up front: a full filesystem is an error now, never a SIGBUS at the first pixel.
    if (int failed = posix_fallocate(fd, 0, off_t(fileSize)); failed != 0) {
        return failWith("cannot be given its " + std::to_string(fileSize) + " bytes: " + std::strerror(failed));
    }
    DisplayHeader header;
    writeHeader(header, modeText);
    if (pwrite(fd, &header, sizeof header, 0) != ssize_t(sizeof header)) return failWith(describeErrno("cannot be written"));
    if (flock(fd, LOCK_SH) != 0) return failWith(describeErrno("cannot be locked"));
    int linked = link(temporary.c_str(), path.c_str());
    int linkErrno = errno;
    unlink(temporary.c_str());
    if (linked != 0) {
        close(fd);
        if (linkErrno == EEXIST) return Created::lostRace;
        errno = linkErrno;
        error = describeErrno("cannot be created");
        return Created::failed;
    }
    fdOut = fd;
    return Created::ok;
}

// Why the file at path cannot be opened; another user's file is named as such.
std::string openFailure(const std::string& path, int openErrno) {
    struct stat status;
    if ((openErrno == EACCES || openErrno == EPERM) && lstat(path.c_str(), &status) == 0 &&
        status.st_uid != geteuid())
        return "belongs to another user";
    if (openErrno == ELOOP) return "is a symbolic link, which is never followed";
    if (openErrno == EISDIR) return "is a directory";
    errno = openErrno;
    return describeErrno("cannot be opened");
}

std::string inUse(const std::string& why) {
    return "is in use by another program, and it needs replacing (" + why +
           "): end that program first, or name another path with PC_DISPLAY";
}

// Opens the file at path under a shared lock, replacing one of ours that does not match
// when no other program has it open; -1 with the reason otherwise.
int openMatching(const std::string& path, std::string& error) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!fitToOpen(path, error)) return -1;
        int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            if (errno != ENOENT) {
                error = openFailure(path, errno);
                return -1;
            }
            Created created = createFresh(path, fd, error);
            if (created == Created::failed) return -1;
            if (created == Created::lostRace) continue;  // another program made it first: judge theirs
            return fd;
        }
        std::string why;
        Verdict verdict = judgeExisting(fd, error, why);
        if (verdict == Verdict::refuse) {
            close(fd);
            return -1;
        }
        if (verdict == Verdict::use) {
            if (!lockWithin(fd, LOCK_SH)) {
                close(fd);
                error = "is held by another program that is replacing it";
                return -1;
            }
            if (!stillAtPath(fd, path)) {  // replaced while we waited: open the new one
                close(fd);
                continue;
            }
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
            return fd;
        }
        // Every program that uses the file holds a shared lock: the exclusive one says none does.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            error = inUse(why);
            return -1;
        }
        bool removed = !stillAtPath(fd, path) || unlink(path.c_str()) == 0 || errno == ENOENT;
        int unlinkErrno = errno;
        close(fd);
        if (!removed) {
            errno = unlinkErrno;
            error = describeErrno("cannot be replaced");
            return -1;
        }
    }
    error = "keeps changing under us";
    return -1;
}


// The fallback folders are TEMP/pc-UID-XXXXXX: this is their name up to the letters.
std::string fallbackPrefix() { return "pc-" + std::to_string(geteuid()) + "-"; }
constexpr size_t fallbackLetters = 6;  // mkdtemp's

// The first by name of this user's private folders TEMP/pc-UID-XXXXXX; "" when there is none.
std::string firstFallbackFolder(const std::string& temporaryFolder) {
    const std::string prefix = fallbackPrefix();
    DIR* listing = opendir(temporaryFolder.c_str());
    if (!listing) return {};
    std::string first;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + fallbackLetters || name.compare(0, prefix.size(), prefix) != 0) continue;
        struct stat status;
        // Another user's folder of that name, a link, one whose mode was changed: never used.
        if (fstatat(dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != geteuid() || (status.st_mode & 07777) != 0700)
            continue;
        if (first.empty() || name < first) first = name;
    }
    closedir(listing);
    return first.empty() ? first : temporaryFolder + "/" + first;
}

}  // namespace

std::string displayFallbackFolder(const std::string& temporaryFolder) {
    std::string found = firstFallbackFolder(temporaryFolder);
    if (!found.empty()) return found;
    std::string made = temporaryFolder + "/" + fallbackPrefix() + std::string(fallbackLetters, 'X');
    if (!mkdtemp(made.data())) return temporaryFolder + "/" + fallbackPrefix() + "unmade";  // the open says why
    // Two programs that started at once made one each: both take the first, the other goes.
    found = firstFallbackFolder(temporaryFolder);
    if (found != made) rmdir(made.c_str());
    return found.empty() ? made : found;
}

bool displayOpen(DisplayMemory& display, const std::string& path, std::string& error) {
    displayClose(display);
    int fd = openMatching(path, error);
    if (fd < 0) return false;
    void* mapped = mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        error = describeErrno("cannot be mapped");
        close(fd);
        return false;
    }
    display.fd = fd;
    display.base = static_cast<uint8_t*>(mapped);
    display.mappedSize = fileSize;
    display.pixels = display.base + sizeof(DisplayHeader);
    display.modeField = &headerOf(display)->mode;
    display.generationField = &headerOf(display)->generation;
    return true;
}

bool displayClaimForViewer(DisplayMemory& display) {
    if (display.fd < 0) return true;
    // An open-file lock on one byte past the end: apart from the shared lock of every user,
    // gone with the descriptor however the viewer ends.
    struct flock claim = {};
    claim.l_type = F_WRLCK;
    claim.l_whence = SEEK_SET;
    claim.l_start = off_t(fileSize);
    claim.l_len = 1;
    return fcntl(display.fd, F_OFD_SETLK, &claim) == 0 || (errno != EAGAIN && errno != EACCES);
}

bool displayOpenPrivate(DisplayMemory& display, std::string& error) {
    displayClose(display);
    auto* memory = static_cast<uint8_t*>(std::calloc(1, fileSize));
    if (memory == nullptr) {
        error = "no memory for the display";
        return false;
    }
    writeHeader(*reinterpret_cast<DisplayHeader*>(memory), modeText);
    display.base = memory;
    display.mappedSize = fileSize;
    display.pixels = display.base + sizeof(DisplayHeader);
    display.modeField = &headerOf(display)->mode;
    display.generationField = &headerOf(display)->generation;
    return true;
}

void displayClose(DisplayMemory& display) {
    if (display.base && display.fd < 0) std::free(display.base);
    else if (display.base) munmap(display.base, display.mappedSize);
    if (display.fd >= 0) close(display.fd);
    display = DisplayMemory{};
}

bool displayModeKnown(uint8_t mode) { return findShape(mode) != nullptr; }

uint8_t displayMode(const DisplayMemory& display) { return currentShape(display).mode; }

void displaySetMode(DisplayMemory& display, uint8_t mode) {
    if (!display.base || !findShape(mode)) return;
    DisplayHeader& header = *headerOf(display);
    const ModeShape& shape = *findShape(mode);
    header.mode = mode;
    header.width = shape.width;
    header.height = shape.height;
    std::memset(display.pixels, 0, pixelBytes);
    displayTouch(display);
}

int displayWidth(const DisplayMemory& display) { return currentShape(display).width; }
int displayHeight(const DisplayMemory& display) { return currentShape(display).height; }
bool displayTwoColour(const DisplayMemory& display) { return currentShape(display).twoColour; }
int displayModeWidth(uint8_t mode) { return findShape(mode) ? findShape(mode)->width : 0; }
int displayModeHeight(uint8_t mode) { return findShape(mode) ? findShape(mode)->height : 0; }
bool displayModeTwoColour(uint8_t mode) { return findShape(mode) && findShape(mode)->twoColour; }

Canvas displayCanvas(const DisplayMemory& display) {
    Canvas canvas;
    if (!display.base) return canvas;
    const ModeShape& shape = currentShape(display);
    canvas.pixels = display.pixels;
    canvas.width = shape.width;
    canvas.height = shape.height;
    canvas.clip = canvasBounds(canvas);
    return canvas;
}

uint8_t displayPixel(const DisplayMemory& display, int x, int y) {
    Canvas canvas = displayCanvas(display);
    if (!clipContains(canvas.clip, x, y)) return 0;
    return *canvasAt(canvas, x, y) & 0x0F;
}

void displayPutPixel(DisplayMemory& display, int x, int y, uint8_t colour) {
    Canvas canvas = displayCanvas(display);
    if (!clipContains(canvas.clip, x, y)) return;
    *canvasAt(canvas, x, y) = colour & 0x0F;
}

// Eight pixels from (x, y) on as one byte, bit 7 the leftmost; a pixel counts when the test
// on its colour number holds. Pixels off the screen give 0 bits.
template <typename Test>
uint8_t gatherByte(const DisplayMemory& display, int x, int y, Test test) {
    uint8_t bits = 0;
    for (int i = 0; i < 8; ++i)
        if (test(displayPixel(display, x + i, y))) bits |= uint8_t(0x80 >> i);
    return bits;
}

uint8_t displayReadPlane(const DisplayMemory& display, int plane, uint32_t offset) {
    constexpr uint32_t bytesPerRow = 80;
    if (plane < 0 || plane > 3) return 0;
    int y = int(offset / bytesPerRow);
    if (offset / bytesPerRow > uint32_t(displayMaxHeight)) return 0;
    int x = int(offset % bytesPerRow) * 8;
    return gatherByte(display, x, y, [plane](uint8_t colour) { return (colour >> plane) & 1; });
}

uint8_t displayReadHercules(const DisplayMemory& display, uint32_t offset) {
    constexpr uint32_t bankSize = 0x2000, bytesPerRow = 90;
    uint32_t bank = offset / bankSize;
    if (bank > 3) return 0;
    uint32_t inBank = offset % bankSize;
    int y = int(4 * (inBank / bytesPerRow) + bank);
    int x = int(inBank % bytesPerRow) * 8;
    return gatherByte(display, x, y, [](uint8_t colour) { return colour >= 2; });
}
