#include "pc/core/printer_port.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "pc/core/file_policy.h"

namespace {

constexpr unsigned usbPrinterMajor = 180;  // usblp; the parallel lp driver is major 6

// The port writes a device (also through a link, as device names often are) or a capture file.
constexpr WriteRules portRules = {WriteTarget::fileOrDevice, true, true, false, 0666};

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

uint16_t realStatus(PrinterPort& port) {
    if (port.toPage) return printerReady;  // a page in memory; its file is written at the end
    const std::string& path = port.path;
    if (path.empty()) return printerAbsent;
    // Looks at what is there without making anything; neither a FIFO without a reader nor a
    // slow device can hold the test.
    WriteRules look = portRules;
    look.create = false;
    look.truncate = false;
    WriteOpening opening = openForWriting(path, look);
    if (opening.fd < 0) return opening.error == ENOENT && canCreateAt(path) ? printerReady : printerAbsent;
    int fd = opening.fd;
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

// A serial line or a pseudo-terminal passes the bytes as they are, bit images included:
// no line-end translation, no flow-control characters. Output already queued keeps
// the settings it was written under, so the old ones come back at once on close.
void makeRaw(PrinterPort& port) {
    if (!isatty(port.fd) || tcgetattr(port.fd, &port.ttyBefore) != 0) return;
    struct termios raw = port.ttyBefore;
    cfmakeraw(&raw);
    port.ttyRaw = tcsetattr(port.fd, TCSANOW, &raw) == 0;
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
    port.ttyRaw = false;
    port.statusAnswers = settings.lpt1Status;
    port.statusAnswersUsed = 0;
    port.faults = settings.lpt1Faults;
    port.unitsWritten = 0;
    port.toPage = printerPathNamesPage(port.path);
    port.pageBytes.clear();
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
    // A FIFO without a reader fails at once instead of holding the open; the writes block
    // again as a printer's do.
    if (port.toPage) {
        port.pageBytes.clear();  // opened again after an error: the print starts over, as a truncated file does
        return 0;
    }
    int fd = held;
    if (fd < 0) {
        WriteOpening opening = openForWriting(port.path, portRules);
        if (opening.fd < 0) return dosErrorFromOpenErrno(opening.error);
        fd = opening.fd;
    }
    port.fd = fd;
    makeRaw(port);
    return 0;
}

int printerPortWrite(PrinterPort& port, const uint8_t* bytes, size_t size, size_t& done) {
    port.unitsWritten += 1;
    int dosError = 0;
    if (faultFor(port, port.unitsWritten, dosError)) return dosError;
    if (port.toPage) {
        port.pageBytes.insert(port.pageBytes.end(), bytes + done, bytes + size);
        done = size;
        return 0;
    }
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
    if (port.ttyRaw) tcsetattr(port.fd, TCSANOW, &port.ttyBefore);
    port.ttyRaw = false;
    if (port.fd >= 0) close(port.fd);
    if (port.heldPipe >= 0) close(port.heldPipe);
    port.fd = -1;
    port.heldPipe = -1;
}

bool printerPathNamesPage(const std::string& path) {
    if (path.size() < 5) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".pdf" || tail == ".png";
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
        case ENXIO:
        case EPIPE: return dosDeviceUnavailable;  // the device, or the reader of a FIFO, has gone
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
