// The printer port "lpt1": status, errors, captures, pipes and the faulty-printer settings.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/core/printer_port.h"
#include "tests/test_support.h"

namespace {

bool exists(const std::string& path) { return std::filesystem::exists(std::filesystem::symlink_status(path)); }

// ---------------------------------------------------------------------------------------
// Printer port

TEST(PrinterPort, LinuxStatusBecomesTheBiosStatusByte) {
    struct Case {
        uint8_t linuxStatus;
        bool usb;
        uint16_t bios;
    };
    // Linux status                          USB    BIOS word
    const Case cases[] = {
        {LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP, false, 0x9000},  // ready parallel printer D8h
        {LP_PSELECD | LP_PERRORP,                    true,  0x9000},  // ready USB printer 18h
        {LP_PACK | LP_PSELECD | LP_PERRORP,          false, 0x1000},  // busy
        {LP_PBUSY | LP_PSELECD | LP_PERRORP,         false, 0xD000},  // acknowledge
        {LP_PBUSY | LP_PACK | LP_POUTPA | LP_PSELECD | LP_PERRORP, false, 0xB000},  // out of paper
        {LP_PBUSY | LP_PACK | LP_PERRORP,            false, 0x8000},  // not selected
        {LP_PBUSY | LP_PACK | LP_PSELECD,            false, 0x9800},  // error
        {LP_POUTPA | LP_PSELECD,                     true,  0xB800},  // USB: paper out and error
        {0x07 | LP_PBUSY | LP_PACK | LP_PSELECD | LP_PERRORP, false, 0x9000},  // unused bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(biosStatusFromLinux(c.linuxStatus, c.usb), c.bios) << std::hex << int(c.linuxStatus);
    }
}

TEST(PrinterPort, WriteErrorsBecomeDosErrorNumbers) {
    const std::pair<int, int> cases[] = {
        {EAGAIN, 24}, {ETIMEDOUT, 24}, {EBUSY, 24}, {EIO, 25}, {ENOSPC, 27},
        {ENODEV, 68}, {ENXIO, 68}, {EPIPE, 68}, {EBADF, 57}, {EINVAL, 57},
    };
    for (auto [error, dos] : cases) EXPECT_EQ(dosErrorFromWriteErrno(error), dos) << error;
}

PrinterPort portOn(const std::string& path, std::vector<uint16_t> answers = {}, std::vector<LptFault> faults = {}) {
    Settings settings;
    settings.lpt1Path = path;
    settings.lpt1Status = std::move(answers);
    settings.lpt1Faults = std::move(faults);
    PrinterPort port;
    printerPortInit(port, settings);
    return port;
}

int writeText(PrinterPort& port, const std::string& text) {
    size_t done = 0;
    return printerPortWrite(port, reinterpret_cast<const uint8_t*>(text.data()), text.size(), done);
}

TEST(PrinterPort, CaptureFileIsReadyTruncatedAtOpenAndTakesEveryByte) {
    std::string dir = makeTempDir("port-capture");
    std::string path = dir + "/capture.prn";
    writeFile(path, "an earlier run's capture");
    PrinterPort port = portOn(path);
    EXPECT_EQ(printerPortStatus(port), 0x9000);
    ASSERT_EQ(printerPortOpen(port), 0);
    std::string controls("\x1b\r\n\x1a\0", 5);
    EXPECT_EQ(writeText(port, controls), 0);
    printerPortClose(port);
    EXPECT_EQ(readFile(path), controls);
}

TEST(PrinterPort, PathThatDoesNotExistYetIsCreatedOnlyWhereAsked) {
    std::string dir = makeTempDir("port-paths");
    // A new file in a writable directory: ready, and made when the channel opens.
    PrinterPort fresh = portOn(dir + "/new.prn");
    EXPECT_EQ(printerPortStatus(fresh), 0x9000);
    EXPECT_FALSE(exists(dir + "/new.prn"));
    ASSERT_EQ(printerPortOpen(fresh), 0);
    EXPECT_TRUE(exists(dir + "/new.prn"));
    printerPortClose(fresh);

    // A missing directory, or a link that points nowhere: not ready, and nothing is made.
    PrinterPort missing = portOn(dir + "/no/such/dir/lp");
    EXPECT_NE(printerPortStatus(missing), 0x9000);
    EXPECT_NE(printerPortOpen(missing), 0);

    ASSERT_EQ(symlink((dir + "/target.prn").c_str(), (dir + "/link.prn").c_str()), 0);
    PrinterPort dangling = portOn(dir + "/link.prn");
    EXPECT_NE(printerPortStatus(dangling), 0x9000);
    EXPECT_NE(printerPortOpen(dangling), 0);
    EXPECT_FALSE(exists(dir + "/target.prn"));

    // A directory cannot be printed to.
    PrinterPort directory = portOn(dir);
    EXPECT_NE(printerPortStatus(directory), 0x9000);

    // A printer device that is not there is not made up as a file, even where one could be.
    PrinterPort device = portOn("/dev/lp-volmark-test");
    EXPECT_NE(printerPortStatus(device), 0x9000);
    EXPECT_NE(printerPortOpen(device), 0);
    EXPECT_FALSE(exists("/dev/lp-volmark-test"));
}

// What a failed open of "lpt1" gives the error dialogue: the DOS number of the reason, as a
// table of the reasons and as the paths that give them.
TEST(PrinterPort, OpenErrorsBecomeDosErrorNumbers) {
    const std::pair<int, int> reasons[] = {
        {ENOENT, dosFileNotFound},      {ENOTDIR, dosPathNotFound},     {EMFILE, dosTooManyOpenFiles},
        {ENFILE, dosTooManyOpenFiles},  {EACCES, dosAccessDenied},      {EPERM, dosAccessDenied},
        {EROFS, dosAccessDenied},       {EISDIR, dosAccessDenied},      {EEXIST, dosAccessDenied},
        {ELOOP, dosAccessDenied},       {EIO, dosWriteFault},           {ENXIO, dosDeviceUnavailable},
        {ENOSPC, dosOutOfPaper},        {EINVAL, dosDeviceError},
    };
    for (auto [error, dos] : reasons) EXPECT_EQ(dosErrorFromOpenErrno(error), dos) << error;

    const std::string dir = makeTempDir("port-open-errors");
    writeFile(dir + "/file", "");
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
    struct Case {
        std::string path;
        int dos;
    };
    const Case cases[] = {
        {dir + "/no/such/folder/lp", dosFileNotFound},
        {dir + "/file/lp", dosPathNotFound},  // a file where a folder should be
        {dir + "/folder", dosAccessDenied},
        {dir + "/dangling", dosAccessDenied},  // nothing is made at a link's target
    };
    for (const Case& c : cases) {
        PrinterPort port = portOn(c.path);
        EXPECT_EQ(printerPortOpen(port), c.dos) << c.path;
        printerPortClose(port);
    }
    EXPECT_FALSE(exists(dir + "/nowhere"));
}

TEST(PrinterPort, DevicesWithoutAStatusAnswerReady) {
    PrinterPort null = portOn("/dev/null");
    EXPECT_EQ(printerPortStatus(null), 0x9000);
    PrinterPort full = portOn("/dev/full");
    EXPECT_EQ(printerPortStatus(full), 0x9000);
    ASSERT_EQ(printerPortOpen(full), 0);
    EXPECT_EQ(writeText(full, "x"), 27);  // a full device is a printer out of paper
    printerPortClose(full);
}

TEST(PrinterPort, APipesReaderSeesOneStreamFromTheReadinessTestToTheEnd) {
    std::string path = makeTempDir("port-fifo") + "/lpt1";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto hungUp = [&] {
        pollfd poller{reader, POLLIN, 0};
        return poll(&poller, 1, 0) == 1 && (poller.revents & POLLHUP) != 0;
    };
    // A reader such as a spooler stops at the first end of its stream: the readiness test
    // must not give it one before the print has begun.
    PrinterPort port = portOn(path);
    EXPECT_EQ(printerPortStatus(port), 0x9000);
    EXPECT_FALSE(hungUp());
    ASSERT_EQ(printerPortOpen(port), 0);
    EXPECT_EQ(writeText(port, "\x1b@"), 0);
    EXPECT_FALSE(hungUp());
    printerPortClose(port);
    char got[8] = {};
    EXPECT_EQ(read(reader, got, sizeof got), 2);
    EXPECT_EQ(std::string(got, 2), "\x1b@");
    EXPECT_TRUE(hungUp());
    close(reader);
}

TEST(PrinterPort, FaultySettingsAnswerInTurnAndFailCountedUnits) {
    std::string dir = makeTempDir("port-faults");
    std::string path = dir + "/capture.prn";
    PrinterPort port = portOn(path, {0x0100, 0x3000}, {{2, 27}, {3, 24}, {5, 68}});
    EXPECT_EQ(printerPortStatus(port), 0x0100);
    EXPECT_EQ(printerPortStatus(port), 0x3000);
    EXPECT_EQ(printerPortStatus(port), 0x9000);  // then the real status
    ASSERT_EQ(printerPortOpen(port), 0);
    EXPECT_EQ(writeText(port, "a"), 0);   // unit 1
    EXPECT_EQ(writeText(port, "b"), 27);  // unit 2
    EXPECT_EQ(writeText(port, "b"), 24);  // unit 3: a retry counts as a unit of its own
    EXPECT_EQ(writeText(port, "b"), 0);   // unit 4
    EXPECT_EQ(writeText(port, "cd"), 68); // unit 5
    EXPECT_EQ(writeText(port, "cd"), 0);  // unit 6
    printerPortClose(port);
    EXPECT_EQ(readFile(path), "abcd");  // a failed unit sends nothing
}

}  // namespace
