/*
 * Builds the advice as text for the caller to print; an empty string from a hint means there is
 * nothing to say. Mode names and lists come from the printer mode and adapter tables, so an entry
 * added there shows up in these texts too. The printer hint looks at the path and the blank page
 * hint at the display's mode and pixels, each going from the plainest cause to the one that takes
 * most work to find.
 */
#include "printer/hints.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "pc/core/file_policy.h"

const char defaultPrinterPath[] = "/dev/lp0";

namespace {

// "a, b or c": the items with commas and the last word before the last one.
std::string spokenList(const std::vector<std::string>& items, const char* lastWord) {
    // The first item is tested before the last, so a single item stands without the word. Two
    // items give "a or b" with no comma, and no items give an empty text.
    std::string list;
    for (size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? std::string(" ") + lastWord + " " : ", ") + items[i];
    return list;
}

const char* modeName(int16_t screenMode) {
    // A number that the table does not hold is shown as VGA, so the result is never null.
    const PrinterMode* mode = printerModeNumbered(screenMode);
    return mode ? mode->name : "VGA";
}

}  // namespace

std::string volmarkUsage() {
    std::string modes;
    for (const PrinterMode& mode : printerModes)
        modes += (modes.empty() ? "" : ", ") + std::to_string(mode.number) + " " + mode.name;
    return "usage: volmark MODE\n"
           "\n"
           "Prints the picture on the display, turned a quarter turn, to the 8-pin ESC/P\n"
           "printer on PC_LPT1 (default /dev/lp0; a file name captures the print):\n"
           "  " + modes + "\n"
           "A PC_LPT1 ending in .pdf or .png prints into that page file (letter sheets, as\n"
           "escp-render renders them; a PNG a sheet, NAME-1.png, ...): PC_LPT1=page.pdf volmark 12\n"
           "The display is the default one morvex and pc-display use; PC_DISPLAY=2 names\n"
           "the user's display 2 (the one a second viewer takes), PC_DISPLAY=FILE another.\n"
           "PC_RECORD=FILE.gif records the screen as an animated GIF.\n";
}

std::string printerModesText() {
    std::vector<std::string> modes;
    for (const PrinterMode& mode : printerModes) modes.push_back(std::to_string(mode.number) + " (" + mode.name + ")");
    return "the modes are " + spokenList(modes, "and");
}

std::string printerHint(const PrinterPort& port) {
    const std::string& path = port.path;
    if (path == defaultPrinterPath)
        return "volmark: no printer ready at " + path +
               "; set PC_LPT1 to the printer device, or to a file that receives the print (PC_LPT1=page.prn)\n";
    // A device or FIFO that is there says its state in the dialogue; given answers are a test's printer.
    struct stat info;
    // lstat looks at a link itself, so a link to a device does not count as a device here and goes
    // on to the trial opening.
    const bool there = lstat(path.c_str(), &info) == 0;
    if (path.empty() || !port.statusAnswers.empty() || (there && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))))
        return {};
    // A trial opening finds out why the print would fail. If it succeeds there is nothing to
    // explain, and the descriptor must be closed here because nobody else receives it.
    WriteOpening look = openForWriting(path, {WriteTarget::fileOrDevice, false, false, false, 0666});
    if (look.fd >= 0) {
        close(look.fd);
        return {};
    }
    std::string reason = look.reason;
    if (look.error == ENOENT) {
        // Made absolute first, because a bare name such as page.prn has an empty parent path; this
        // way its folder is the current directory.
        const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
        // With an error code is_directory does not throw; a folder that cannot be examined is
        // reported as not existing.
        std::error_code error;
        reason = amongDevices(path)                        ? "there is no such device"
                 : !std::filesystem::is_directory(folder, error) ? "the folder " + shownPath(folder.string()) +
                                                                     " does not exist"
                                                               : "its folder cannot be written to";
    }
    return "volmark: cannot print to PC_LPT1=" + shownPath(path) + ": " + reason + "\n";
}

std::string adapterHint(int16_t screenMode, Adapter adapter) {
    uint8_t wanted = printerDisplayMode(screenMode);
    std::vector<std::string> having;
    for (const AdapterInfo& other : adapterEntries())
        if (adapterHasMode(other.adapter, wanted)) having.push_back(other.name);
    std::string list = "PC_ADAPTER=" + spokenList(having, "or");
    // The mode is one byte, so two hex digits, the h and the terminator take 4 of the 8 places: 16
    // becomes 10h.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%02Xh", wanted);
    return "volmark: mode " + std::to_string(screenMode) + " (" + modeName(screenMode) + ", video mode " + mode +
           ") is not a mode of the " + adapterName(adapter) + " display adapter; it is a mode of " + list + "\n";
}

std::string blankPageHint(const PrinterRun& run) {
    // The printer's mode number and the display's video mode are different numberings, so the
    // first is translated before it is compared with startMode.
    uint8_t wanted = printerDisplayMode(run.screenMode);
    const DisplayMemory& display = run.pc.display;
    char reason[96];
    if (run.startMode == modeText) {
        std::snprintf(reason, sizeof reason, "it is in text mode");
    } else if (run.startMode != wanted) {
        std::snprintf(reason, sizeof reason, "it is in another mode, %02Xh, and the switch clears it", run.startMode);
    } else {
        // The pixels are worth looking at only once the modes agree. One pixel that is not colour
        // 0 ends the search with no hint; a blank screen is scanned to its end.
        for (int y = 0; y < displayHeight(display); ++y)
            for (int x = 0; x < displayWidth(display); ++x)
                if (displayPixel(display, x, y) != 0) return {};
        std::snprintf(reason, sizeof reason, "nothing is drawn on it");
    }
    return std::string("volmark: the display holds no picture in mode ") + std::to_string(run.screenMode) + " (" +
           reason + "); the page will be blank. Draw one first: pc-display load PICTURE.png --mode " +
           std::to_string(run.screenMode) + ", or morvex\n";
}
