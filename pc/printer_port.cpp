#include "pc/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr unsigned usbPrinterMajor = 180;  // usblp; the parallel lp driver is major 6

// One Linux status bit and the BIOS bit it becomes.
struct StatusBit {
    uint8_t linuxBit;
    uint8_t biosBit;
    bool inverted;  // the BIOS bit is set when the Linux bit is clear
};

// Linux bit          BIOS bit  inverted
constexpr StatusBit statusBits[] = {
    {LP_PBUSY,   0x80, false},  // not busy
    {LP_PACK,    0x40, true},   // acknowledge
    {LP_POUTPA,  0x20, false},  // out of paper
    {LP_PSELECD, 0x10, false},  // selected
    {LP_PERRORP, 0x08, true},   // I/O error
};

// The directory part of a path, "." when it has none.
std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// A path that is not there at all (not even as a dangling link) in a directory we may write.
// A missing device stays missing: no capture file is ever made among the devices.
bool canBeCreated(const std::string& path) {
    if (path.rfind("/dev/", 0) == 0) return false;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 || errno != ENOENT) return false;
    return access(directoryOf(path).c_str(), W_OK | X_OK) == 0;
}

uint16_t realStatus(PrinterPort& port) {
    const std::string& path = port.path;
    if (path.empty()) return printerAbsent;
    // Non-blocking, so neither a FIFO without a reader nor a slow device can hold the test.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT && canBeCreated(path) ? printerReady : printerAbsent;
    struct stat info;
    bool statted = fstat(fd, &info) == 0;
    if (statted && S_ISFIFO(info.st_mode)) {
        // Closing the last writer would end the reader's stream before the print begins.
        if (port.heldPipe >= 0) close(port.heldPipe);
        port.heldPipe = fd;
        return printerReady;
    }
    bool usb = statted && S_ISCHR(info.st_mode) && major(info.st_rdev) == usbPrinterMajor;
    int linuxStatus = 0;
    uint16_t status = printerReady;
    if (ioctl(fd, LPGETSTATUS, &linuxStatus) == 0) {
        status = biosStatusFromLinux(static_cast<uint8_t>(linuxStatus), usb);
    } else if (errno != ENOTTY && errno != EINVAL) {
        status = printerNoStatus;
    }
    close(fd);
    return status;
}

bool faultFor(const PrinterPort& port, uint32_t unit, int& dosError) {
    for (const LptFault& fault : port.faults) {
        if (fault.unit == unit) {
            dosError = fault.dosError;
            return true;
        }
    }
    return false;
}

}  // namespace

void printerPortInit(PrinterPort& port, const Settings& settings) {
    port.path = settings.lpt1Path;
    port.fd = -1;
    port.heldPipe = -1;
    port.statusAnswers = settings.lpt1Status;
    port.statusAnswersUsed = 0;
    port.faults = settings.lpt1Faults;
    port.unitsWritten = 0;
    // A printer that goes away must give an error number, never end the program.
    signal(SIGPIPE, SIG_IGN);
}

uint16_t printerPortStatus(PrinterPort& port) {
    if (port.statusAnswersUsed < port.statusAnswers.size()) return port.statusAnswers[port.statusAnswersUsed++];
    return realStatus(port);
}

int printerPortOpen(PrinterPort& port) {
    int held = port.heldPipe;
    port.heldPipe = -1;
    printerPortClose(port);
    // Non-blocking, so a FIFO without a reader fails at once instead of holding the open;
    // the writes block again as a printer's do.
    int fd = held >= 0 ? held : open(port.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        if (!canBeCreated(port.path)) return dosErrorFromOpenErrno(ENOENT);
        // Exclusive creation never follows a link, so nothing is made anywhere but at the path.
        fd = open(port.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    }
    if (fd < 0) return dosErrorFromOpenErrno(errno);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        return dosErrorFromOpenErrno(error);
    }
    port.fd = fd;
    return 0;
}

int printerPortWrite(PrinterPort& port, const uint8_t* bytes, size_t size, size_t& done) {
    port.unitsWritten += 1;
    int dosError = 0;
    if (faultFor(port, port.unitsWritten, dosError)) return dosError;
    if (port.fd < 0) return dosDeviceError;
    while (done < size) {
        ssize_t put = write(port.fd, bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            return dosErrorFromWriteErrno(errno);
        }
        if (put == 0) return dosErrorFromWriteErrno(EIO);
        done += static_cast<size_t>(put);
    }
    return 0;
}

void printerPortClose(PrinterPort& port) {
    if (port.fd >= 0) close(port.fd);
    if (port.heldPipe >= 0) close(port.heldPipe);
    port.fd = -1;
    port.heldPipe = -1;
}

uint16_t biosStatusFromLinux(uint8_t linuxStatus, bool usbPrinter) {
    // A USB printer reports paper, selected and error only.
    if (usbPrinter) linuxStatus = static_cast<uint8_t>((linuxStatus & (LP_POUTPA | LP_PSELECD | LP_PERRORP)) | LP_PBUSY | LP_PACK);
    uint8_t bios = 0;
    for (const StatusBit& bit : statusBits) {
        bool set = (linuxStatus & bit.linuxBit) != 0;
        if (set != bit.inverted) bios = static_cast<uint8_t>(bios | bit.biosBit);
    }
    return static_cast<uint16_t>(bios << 8);
}

int dosErrorFromWriteErrno(int error) {
    switch (error) {
        case EAGAIN:
        case ETIMEDOUT:
        case EBUSY: return dosNotReady;
        case EIO: return dosWriteFault;
        case ENOSPC: return dosOutOfPaper;
        case ENODEV:
        case ENXIO: return dosDeviceUnavailable;
        default: return dosDeviceError;
    }
}

int dosErrorFromOpenErrno(int error) {
    switch (error) {
        case ENOENT: return dosFileNotFound;
        case ENOTDIR: return dosPathNotFound;
        case EMFILE:
        case ENFILE: return dosTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case EEXIST:
        case ELOOP: return dosAccessDenied;
        default: return dosErrorFromWriteErrno(error);
    }
}
