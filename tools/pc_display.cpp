// pc-display: puts a PNG on the machine's display, saves the display as a PNG, shows it in a window,
// records it as an animated GIF.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/core/file_policy.h"
#include "pc/core/png.h"
#include "pc/core/recorder.h"
#include "pc/core/video_bios.h"
#include "pc/host/host.h"
#include "pc/machine/console.h"
#include "pc/machine/pc.h"

namespace {

// The lines of --mode, one a printer mode: its number right-aligned, its screen, size and colours.
std::string modeLines() {
    std::string lines;
    for (const PrinterMode& mode : printerModes) {
        char line[96];
        // The width of 15 puts the numbers in one column under the --mode text of usage: mode 12
        // is printed as 13 spaces and "12". snprintf cuts a line that would pass 95 characters
        // instead of writing beyond the buffer.
        std::snprintf(line, sizeof line, "%15d  %s %dx%d, %s\n", mode.number, mode.screenName,
                      displayModeWidth(mode.displayMode), displayModeHeight(mode.displayMode),
                      displayModeTwoColour(mode.displayMode) ? "two colours" : "16 colours");
        lines += line;
    }
    return lines;
}

// Put together at run time because the mode list comes from printerModes, the same table parseMode
// searches, so the help names just the modes that are accepted.
std::string usage() {
    return "Usage: pc-display load PICTURE.png [--mode N] [--mono] [--fit] [--negative]\n"
           "       pc-display save OUTPUT.png\n"
           "       pc-display show\n"
           "       pc-display record OUTPUT.gif [--seconds N]\n"
           "Puts a picture on the display of the emulated PC (the PC_DISPLAY file), takes it off\n"
           "again, shows the display in a window that follows its changes, or records it.\n"
           "\n"
           "  load    switches the display to mode N and draws the picture at the top left,\n"
           "          cropped or padded with black; colours become the nearest of the 16\n"
           "          palette colours, or black and white (0 and 15) in the two-colour modes\n"
           "  save    writes the display as it is shown, one pixel a pixel\n"
           "  show    opens a window on the display; Esc, q or closing the window ends it\n"
           "  record  writes what the programs draw on the display as an animated GIF, live,\n"
           "          until Ctrl+C, q, Esc or N seconds (morvex and volmark record\n"
           "          themselves with PC_RECORD=FILE.gif)\n"
           "\n"
           "  --mode N  the display mode as volmark names it (default 12):\n" +
           modeLines() +
           "  --mono    black and white in a 16-colour mode as well\n"
           "  --fit     scale the picture to fit the screen, keeping its proportions\n"
           "  --negative  light and dark exchanged: colour 15 prints as solid ink, so a\n"
           "            picture with a white background prints as people expect\n"
           "  --seconds N  end the recording after N seconds (1 to 86400)\n"
           "  --help    this text\n"
           "\n"
           "The display is the user's display 1, the one the first viewer takes;\n"
           "PC_DISPLAY=2 names display 2 (a second viewer's), PC_DISPLAY=FILE another file.\n";
}

// What the load command was asked for. The path is filled in only after the number of files has
// been checked; displayMode holds the display's own mode value, which parseMode looks up from the
// printer mode number the user types.
struct LoadOptions {
    std::string picturePath;
    uint8_t displayMode = modeVga;
    bool mono = false;
    bool fit = false;
    bool negative = false;
};

// Status 2 marks a wrong command line, against 1 for a command that failed. It returns rather than
// exits, as it is used before the machine is started.
int usageError(const std::string& message) {
    std::fprintf(stderr, "pc-display: %s\nTry 'pc-display --help'.\n", message.c_str());
    return 2;
}

// For errors after pcStart: the program leaves through pcExit and the caller does not go on, so
// whatever the caller must close has to be closed before this call.
[[noreturn]] void fail(Pc& pc, const std::string& message) {
    std::fprintf(stderr, "pc-display: %s\n", message.c_str());
    pcExit(pc, 1);
}

// The text must equal the number as printed, so "012" or "+12" is refused. When nothing matches,
// displayMode keeps its value.
bool parseMode(const std::string& text, uint8_t& displayMode) {
    for (const PrinterMode& mode : printerModes)
        if (text == std::to_string(mode.number)) {
            displayMode = mode.displayMode;
            return true;
        }
    return false;
}

// Luminance, 0 to 255, by the weights of television (ITU-R BT.601).
int brightness(Rgb colour) { return (299 * colour.r + 587 * colour.g + 114 * colour.b) / 1000; }

// The least squared distance in red, green and blue wins. The strict comparison keeps the lower
// number when two palette entries are equally near, and -1 stands for no candidate yet, so entry 0
// is taken first.
uint8_t nearestPaletteColour(Rgb colour) {
    int best = 0;
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = colour.r - standardPalette[i].r, dg = colour.g - standardPalette[i].g,
             db = colour.b - standardPalette[i].b;
        long distance = dr * dr + dg * dg + db * db;
        if (bestDistance < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return uint8_t(best);
}

// In black and white the middle of the luminance range divides the two: pure green has 587 * 255 /
// 1000 = 149 and becomes 15, pure red has 76 and becomes 0.
uint8_t colourNumber(Rgb colour, bool blackAndWhite) {
    if (blackAndWhite) return brightness(colour) >= 128 ? 15 : 0;
    return nearestPaletteColour(colour);
}

// The size the picture takes on the screen: its own, or scaled to fit with its proportions.
void placedSize(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight, bool fit, int& width,
                int& height) {
    width = pictureWidth;
    height = pictureHeight;
    if (!fit) return;
    // Compares the two proportions by cross-multiplying, so no rounding enters. A 200x100 picture
    // on a 640x480 screen gives 96000 against 64000, so it is the wider one: it takes the full
    // width of 640, and its height becomes 100 * 640 / 200 = 320.
    if (long(pictureWidth) * screenHeight <= long(pictureHeight) * screenWidth) {
        height = screenHeight;
        // At least one pixel is kept: a very narrow picture would otherwise round to a width of 0,
        // by which loadPicture later divides.
        width = int(std::max(1L, long(pictureWidth) * screenHeight / pictureHeight));
    } else {
        width = screenWidth;
        height = int(std::max(1L, long(pictureHeight) * screenWidth / pictureWidth));
    }
}

Rgb negativeOf(Rgb colour) { return {uint8_t(255 - colour.r), uint8_t(255 - colour.g), uint8_t(255 - colour.b)}; }

// The picture is read row by row into a screen of its own, so a picture of any size takes one
// row of memory, and a damaged file leaves the display as it was.
int loadPicture(Pc& pc, const LoadOptions& options) {
    PngRows rows;
    std::string error;
    if (!pngOpenRows(options.picturePath, rows, error)) fail(pc, error);
    int screenWidth = displayModeWidth(options.displayMode), screenHeight = displayModeHeight(options.displayMode);
    bool blackAndWhite = options.mono || displayModeTwoColour(options.displayMode);
    int width, height;
    placedSize(rows.width, rows.height, screenWidth, screenHeight, options.fit, width, height);
    // Cropping is done here: what lies beyond the screen is never drawn. A smaller picture leaves
    // the rest of the screen at the 0 it is filled with below, which is the black padding.
    int shownWidth = std::min(screenWidth, width), shownHeight = std::min(screenHeight, height);
    std::vector<uint8_t> screen(size_t(screenWidth) * size_t(screenHeight), 0);
    std::vector<Rgb> row;
    // The next screen row to fill. It is kept across picture rows, as the picture row wanted never
    // decreases while y grows.
    int y = 0;
    // With 100 picture rows fitted to 480, row 0 fills screen rows 0 to 4, since 4 * 100 / 480 is
    // 0 and 5 * 100 / 480 is 1. With 960 rows fitted to 480, the odd ones match no screen row and
    // are skipped. Reading goes on to the last row even when the screen is full, so damage far
    // down the file is still found.
    for (int sourceY = 0; sourceY < rows.height; ++sourceY) {
        if (!pngReadRow(rows, row, error)) {
            pngCloseRows(rows);
            fail(pc, error);
        }
        // Each screen row takes the picture row under it, top to bottom.
        for (; y < shownHeight && long(y) * rows.height / height == sourceY; ++y)
            for (int x = 0; x < shownWidth; ++x) {
                // The same mapping across the row; x stays below width, so the index stays below
                // rows.width. Without --fit the two widths are equal and x maps to itself.
                Rgb colour = row[size_t(long(x) * rows.width / width)];
                // Exchanged before the palette is consulted, so that the nearest colour or the
                // black and white threshold is found for the negative: white turns to 0, 0, 0 and
                // then to colour 0.
                if (options.negative) colour = negativeOf(colour);
                screen[canvasOffset(screenWidth, x, y)] = colourNumber(colour, blackAndWhite);
            }
    }
    pngCloseRows(rows);

    // The first change to the display, made once the whole picture has been read. The mode comes
    // before the pixels because the screen was laid out for this mode's width and height.
    displaySetMode(pc.display, options.displayMode);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) displayPutPixel(pc.display, x, y, screen[canvasOffset(screenWidth, x, y)]);
    displayTouch(pc.display);
    return 0;
}

// Size and number of colours are taken from the display as it stands, so the picture follows the
// mode last set there.
int saveDisplay(Pc& pc, const std::string& path) {
    std::string error;
    if (!pngWriteIndexed(path, pc.display.pixels, displayWidth(pc.display), displayHeight(pc.display),
                         displayTwoColour(pc.display), error,
                         screenPixelAspect(displayWidth(pc.display), displayHeight(pc.display))))
        fail(pc, error);
    return 0;
}

// Written by the signal handler and polled by recordDisplay; volatile sig_atomic_t is the type a
// handler may set this way.
volatile sig_atomic_t recordingInterrupted = 0;

// Only sets the flag, since little else is allowed in a signal handler; the loop sees it and the
// recording is finished in the ordinary course.
void interruptRecording(int) { recordingInterrupted = 1; }

// Also the bound of a recording started without --seconds.
constexpr int longestRecordingSeconds = 86400;
constexpr auto recordingPollInterval = std::chrono::milliseconds(5);

// Digits only, so signs and spaces are refused, and at most five of them, so stoi cannot overflow.
// A value out of range, such as 0 or 86401, is still stored in seconds; the caller must not use it
// after false.
bool parseSeconds(const std::string& text, int& seconds) {
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    seconds = std::stoi(text);
    return seconds >= 1 && seconds <= longestRecordingSeconds;
}

// Follows the display until Ctrl+C (or a TERM), q or Esc on the terminal, or the time is up.
int recordDisplay(Pc& pc, const std::string& path, int seconds) {
    const bool fromTerminal = isatty(STDIN_FILENO) == 1;
    terminalStart(pc.terminal);  // raw keys, so q needs no Enter; the terminal comes back at the end
    // Set before the recorder starts, so an early Ctrl+C merely keeps the loop from running and
    // recorderStop is still reached.
    signal(SIGINT, interruptRecording);
    signal(SIGTERM, interruptRecording);
    std::string error;
    if (!recorderStart(pc.recorder, recordingSource(pc), path, RecordStart::fromNow, error))
        fail(pc, "cannot write the recording \"" + shownPath(path) + "\": " + error);
    if (fromTerminal) std::fprintf(stderr, "pc-display: recording to %s; Ctrl+C or q ends it\n", shownPath(path).c_str());
    // A steady clock, so setting the system's time neither shortens nor lengthens the recording.
    // Here 0 seconds, the default, becomes the longest time allowed.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds > 0 ? seconds : longestRecordingSeconds);
    bool done = false;
    while (!done && !recordingInterrupted && std::chrono::steady_clock::now() < end) {
        recorderWait(pc.recorder, recordingSource(pc), 0);
        // Takes the waiting keys in one pass, passing over those without a meaning and stopping at
        // the first that ends the recording.
        while (!done && consoleKeyTest(pc)) {
            int code = consoleKeyRead(pc);
            done = code == 'q' || code == 'Q' || code == keyEsc.ascii;
        }
        std::this_thread::sleep_for(recordingPollInterval);
    }
    // A signal, a key and the time limit all lead here; an error in finishing the file makes the
    // command fail.
    if (!recorderStop(pc.recorder, recordingSource(pc), error)) fail(pc, error);
    return 0;
}

int showDisplay(Pc& pc) {
    if (pc.settings.video == VideoOut::none) fail(pc, "show needs a window, and PC_VIDEO is none");
    std::string error;
    if (!hostShowDisplay(pc.host, "pc-display", error)) fail(pc, error);
    return 0;
}

}  // namespace

// The command line is checked in full before the machine is started, so a mistake in it touches
// neither the display nor the terminal.
int runPcDisplay(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Looked for anywhere on the line and before all other checks, so "record --help" gives the
    // help too; the first of these options found decides.
    for (const std::string& argument : arguments)
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage().c_str(), stdout);
            return 0;
        } else if (argument == "--version") {
            std::puts("pc-display " MORVEX_VERSION);
            return 0;
        }
    if (arguments.empty()) return usageError("expected a command: load, save, show or record");
    const std::string command = arguments[0];

    LoadOptions load;
    int recordSeconds = 0;  // 0: until Ctrl+C or q
    std::vector<std::string> files;
    // Options count only with their own command, so "save --fit" is an unknown option. The command
    // word itself is checked after this loop, so a wrong option is reported before a wrong
    // command.
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (command == "load" && argument == "--mode") {
            if (i + 1 >= arguments.size()) return usageError("--mode needs a mode number: 3, 9, 10 or 12");
            // Stepping i here consumes the number, which would otherwise be taken for a file. When
            // --mode is repeated, the last one holds.
            if (!parseMode(arguments[++i], load.displayMode))
                return usageError("--mode takes 3, 9, 10 or 12, not " + shownPath(arguments[i]));
        } else if (command == "load" && argument == "--mono") {
            load.mono = true;
        } else if (command == "load" && argument == "--fit") {
            load.fit = true;
        } else if (command == "load" && argument == "--negative") {
            load.negative = true;
        } else if (command == "record" && argument == "--seconds") {
            if (i + 1 >= arguments.size() || !parseSeconds(arguments[i + 1], recordSeconds))
                return usageError("--seconds takes a whole number of seconds from 1 to 86400");
            ++i;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return usageError("unknown option " + shownPath(argument) + " for " + shownPath(command));
        } else {
            // A lone "-" also arrives here as a file name; a name that begins with a dash must be
            // given with a folder, as ./-name.
            files.push_back(argument);
        }
    }
    if (command != "load" && command != "save" && command != "show" && command != "record")
        return usageError("unknown command " + shownPath(command) + ": expected load, save, show or record");
    size_t filesWanted = command == "show" ? 0 : 1;
    if (files.size() != filesWanted)
        return usageError(command == "show" ? "show takes no file"
                                            : command + " takes one file, " + (command == "load" ? "a PNG" :
                                                                               command == "save" ? "the output PNG" : "the output GIF"));

    Pc pc;
    pcStart(pc, "pc-display", ProgramKind::tool);
    int status = 0;
    if (command == "load") {
        // files[0] exists: the count was checked above for each command but show.
        load.picturePath = files[0];
        status = loadPicture(pc, load);
    } else if (command == "save") {
        status = saveDisplay(pc, files[0]);
    } else if (command == "record") {
        status = recordDisplay(pc, files[0], recordSeconds);
    } else {
        status = showDisplay(pc);
    }
    // Finished commands leave through pcExit, as those ended by fail do.
    pcExit(pc, status);
}

int main(int argc, char** argv) {
    try {
        return runPcDisplay(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("pc-display: out of memory\n", stderr);  // the last line of defence: the readers bound what they take
        return 1;
    }
}
