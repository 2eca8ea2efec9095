// A display memory file as another program may have left it: its header, its pixels, its size
// and its permissions, then a header rewritten while it is mapped. Input layout:
//   byte 0      flags: 1 wrong size, 2 readable by others, 4 rewrite the header after mapping
//   bytes 1-64  the header as found in the file
//   bytes 65-   the header written after mapping (flag 4), then the first pixels
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/core/display_memory.h"

namespace {

constexpr size_t headerSize = 64;
constexpr size_t fileSize = headerSize + size_t(displayMaxWidth) * displayMaxHeight;

char fuzzDirectory[] = "/tmp/display-fuzz-XXXXXX";

// The folder goes with the process: libFuzzer and the replaying tests end through exit().
void removeFuzzDirectory() {
    std::string path = std::string(fuzzDirectory) + "/pc-display";
    unlink(path.c_str());
    rmdir(fuzzDirectory);
}

const std::string& displayPath() {
    static std::string path = [] {
        if (!mkdtemp(fuzzDirectory)) std::abort();
        std::atexit(removeFuzzDirectory);
        return std::string(fuzzDirectory) + "/pc-display";
    }();
    return path;
}

bool writeFileAsFound(const std::string& path, const uint8_t* data, size_t size) {
    uint8_t flags = size > 0 ? data[0] : 0;
    unlink(path.c_str());
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    fchmod(fd, flags & 2 ? 0644 : 0600);
    size_t length = fileSize;
    if (flags & 1) length = size > 1 ? (size_t(data[1]) * 4099) % (2 * fileSize) : 0;
    bool ok = ftruncate(fd, off_t(length)) == 0;
    uint8_t header[headerSize] = {};
    if (size > 1) std::memcpy(header, data + 1, std::min(headerSize, size - 1));
    ok = ok && pwrite(fd, header, std::min(headerSize, length), 0) >= 0;
    if (size > 1 + 2 * headerSize && length > headerSize) {
        size_t pixels = std::min(size - 1 - 2 * headerSize, length - headerSize);
        ok = ok && pwrite(fd, data + 1 + 2 * headerSize, pixels, headerSize) >= 0;
    }
    close(fd);
    return ok;
}

// Every reader of the mapped memory, at the edges of each mode's screen and well beyond them.
void readEverything(DisplayMemory& display) {
    int width = displayWidth(display), height = displayHeight(display);
    if (width <= 0 || width > displayMaxWidth || height <= 0 || height > displayMaxHeight) __builtin_trap();
    constexpr int edges[] = {-1, 0, 1, 199, 200, 347, 348, 349, 350, 399, 400, 479, 480, 639, 640, 719, 720, 100000};
    unsigned sum = 0;
    for (int y : edges)
        for (int x : edges) sum += displayPixel(display, x, y);
    for (int plane = -1; plane <= 4; ++plane)
        for (int row : edges)
            for (uint32_t column : {0u, 1u, 79u, 80u})
                sum += displayReadPlane(display, plane, uint32_t(row) * 80 + column);
    for (uint32_t bank = 0; bank <= 4; ++bank)
        for (uint32_t inBank : {0u, 89u, 90u, 7829u, 7830u, 0x1FFFu})
            sum += displayReadHercules(display, bank * 0x2000 + inBank);
    sum += displayReadPlane(display, 0, 0xFFFFFFFFu) + displayReadHercules(display, 0xFFFFFFFFu);
    displayPutPixel(display, width - 1, height - 1, uint8_t(sum));
    displayPutPixel(display, width, height, 15);
    displayTwoColour(display);
    displayTouch(display);
}

}  // namespace

int fuzzDisplay(const uint8_t* data, size_t size) {
    const std::string& path = displayPath();
    if (!writeFileAsFound(path, data, size)) return 0;
    DisplayMemory display;
    std::string error;
    if (!displayOpen(display, path, error)) {
        if (error.empty()) __builtin_trap();  // a refusal always says why
        return 0;
    }
    if (!displayModeKnown(displayMode(display))) __builtin_trap();  // a file in use holds a known mode
    readEverything(display);
    uint8_t flags = size > 0 ? data[0] : 0;
    if ((flags & 4) && size > 1 + headerSize) {
        // Another program of the machine writes nonsense into the header while we draw.
        std::memcpy(display.base, data + 1 + headerSize, std::min(headerSize, size - 1 - headerSize));
        readEverything(display);
        displaySetMode(display, size > 2 ? data[2] : 0);
        readEverything(display);
    }
    displayClose(display);
    // The file left behind is one that the next program uses as it is.
    if (displayOpen(display, path, error)) {
        if (!displayModeKnown(displayMode(display))) __builtin_trap();
        displayClose(display);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzDisplay(data, size); }
