#include "printer/hints.h"

#include <cstdio>
#include <vector>

#include "pc/file_policy.h"

const char defaultPrinterPath[] = "/dev/lp0";

const char volmarkUsage[] =
    "usage: volmark MODE\n"
    "\n"
    "Prints the picture on the display, turned a quarter turn, to the 8-pin ESC/P\n"
    "printer on PC_LPT1 (default /dev/lp0; a file name captures the print):\n"
    "  3 Hercules, 9 EGA colour, 10 EGA monochrome, 12 VGA\n"
    "The display is the one morvex and pc-display use (PC_DISPLAY).\n"
    "PC_RECORD=FILE.gif records the screen as an animated GIF.\n";

namespace {

constexpr Adapter everyAdapter[] = {Adapter::vga,   Adapter::mcga,    Adapter::ega,    Adapter::ega64,
                                    Adapter::egamono, Adapter::cga,   Adapter::herc,   Adapter::ibm8514,
                                    Adapter::att400, Adapter::pc3270, Adapter::none};

const char* modeName(int16_t screenMode) {
    switch (screenMode) {
        case 3: return "Hercules";
        case 9: return "EGA colour";
        case 10: return "EGA monochrome";
        default: return "VGA";
    }
}

}  // namespace

std::string printerHint(const std::string& portPath) {
    if (portPath != defaultPrinterPath) return {};  // a printer named with PC_LPT1 needs no pointer to it
    return "volmark: no printer ready at " + portPath +
           "; set PC_LPT1 to the printer device, or to a file that receives the print (PC_LPT1=page.prn)\n";
}

std::string adapterHint(int16_t screenMode, Adapter adapter) {
    uint8_t wanted = displayModeFor(screenMode);
    std::vector<std::string> having;
    for (Adapter other : everyAdapter)
        if (adapterHasMode(other, wanted)) having.push_back(adapterName(other));
    std::string list = "PC_ADAPTER=";
    for (size_t i = 0; i < having.size(); ++i)
        list += (i == 0 ? "" : i + 1 == having.size() ? " or " : ", ") + having[i];
    char mode[8];
    std::snprintf(mode, sizeof mode, "%02Xh", wanted);
    return "volmark: mode " + std::to_string(screenMode) + " (" + modeName(screenMode) + ", video mode " + mode +
           ") is not a mode of the " + adapterName(adapter) + " display adapter; it is a mode of " + list + "\n";
}

std::string blankPageHint(const PrinterRun& run) {
    uint8_t wanted = displayModeFor(run.screenMode);
    const DisplayMemory& display = run.pc.display;
    char reason[96];
    if (run.startMode == modeText) {
        std::snprintf(reason, sizeof reason, "it is in text mode");
    } else if (run.startMode != wanted) {
        std::snprintf(reason, sizeof reason, "it is in another mode, %02Xh, and the switch clears it", run.startMode);
    } else {
        for (int y = 0; y < displayHeight(display); ++y)
            for (int x = 0; x < displayWidth(display); ++x)
                if (displayPixel(display, x, y) != 0) return {};
        std::snprintf(reason, sizeof reason, "nothing is drawn on it");
    }
    return std::string("volmark: the display holds no picture in mode ") + std::to_string(run.screenMode) + " (" +
           reason + "); the page will be blank. Draw one first: pc-display load PICTURE.png --mode " +
           std::to_string(run.screenMode) + ", or morvex\n";
}
