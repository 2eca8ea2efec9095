#pragma once
// The printer port "lpt1": the device or capture file behind PC_LPT1, the status that
// interrupt 17h reads, one write unit at a time, and the faulty printer of the settings.
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/core/settings.h"

// Status word of interrupt 17h, function 02h: AH the status byte, AL 00h.
constexpr uint16_t printerReady = 0x9000;     // not busy and selected, nothing else
constexpr uint16_t printerAbsent = 0x0900;    // time-out and I/O error: no device to be had
constexpr uint16_t printerNoStatus = 0x0100;  // time-out: the status could not be read

// DOS error numbers that the port reports.
enum : int {
    dosFileNotFound = 2,
    dosPathNotFound = 3,
    dosTooManyOpenFiles = 4,
    dosAccessDenied = 5,
    dosNotReady = 24,
    dosWriteFault = 25,
    dosOutOfPaper = 27,
    dosDeviceError = 57,  // any other input/output error of the device
    dosDeviceUnavailable = 68,
};

struct PrinterPort {
    std::string path;
    int fd = -1;
    int heldPipe = -1;                    // a FIFO opened by the readiness test, kept for the channel
    bool ttyRaw = false;                  // a terminal put into raw mode for the print
    struct termios ttyBefore = {};        // its settings before, given back on close
    std::vector<uint16_t> statusAnswers;  // given answers of the first readiness tests
    size_t statusAnswersUsed = 0;
    std::vector<LptFault> faults;         // write unit N fails with a DOS error
    uint32_t unitsWritten = 0;            // write units tried over the run, retries included
    // PC_LPT1 names a page file (.pdf, .png): the bytes are kept here and the printer program
    // renders them into the page at its end, so nothing is written to the path meanwhile.
    bool toPage = false;
    std::vector<uint8_t> pageBytes;
};

// True for a PC_LPT1 that names a page file to print into rather than a printer or a capture.
bool printerPathNamesPage(const std::string& path);

void printerPortInit(PrinterPort& port, const Settings& settings);

// Interrupt 17h, function 02h, first port: the given answers in turn, then the real status.
uint16_t printerPortStatus(PrinterPort& port);

// Opens the channel for raw output (a regular file is truncated, a missing one created
// exclusively, a terminal put into raw mode), under the rules of pc/file_policy.h.
// 0, or the DOS error number.
int printerPortOpen(PrinterPort& port);

// One write unit: the bytes from `done` on go out in one write where the device takes them
// whole; `done` counts what has reached the device. 0, or the DOS error number.
int printerPortWrite(PrinterPort& port, const uint8_t* bytes, size_t size, size_t& done);

void printerPortClose(PrinterPort& port);

// The BIOS status word for the status byte of Linux's printer drivers (linux/lp.h bits).
uint16_t biosStatusFromLinux(uint8_t linuxStatus, bool usbPrinter);
// DOS error numbers for failed writes and opens.
int dosErrorFromWriteErrno(int error);
int dosErrorFromOpenErrno(int error);
