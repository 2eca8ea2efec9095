#include "pc/core/recorder.h"

#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <iterator>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "pc/core/display_memory.h"
#include "pc/core/file_policy.h"
#include "pc/core/gif_image.h"
#include "pc/core/png.h"

// The file always ends in the GIF trailer. A new frame is written behind the trailer first,
// then its first byte replaces the trailer, so the file is a complete GIF at every moment:
// before that one byte without the frame, after it with the frame.

namespace {

// GIF times are hundredths of a second, and viewers show frames shorter than two hundredths
// slower than asked; pictures that follow sooner are merged into the next frame.
constexpr uint64_t shortestFrameMilliseconds = 20;
// The last frame lasts until the recording ends, at least this long, so a looping viewer shows it.
constexpr uint64_t lastFrameMilliseconds = 1000;
constexpr uint64_t longestDelayHundredths = 65535;  // the field has 16 bits
constexpr uint8_t gifTrailer = 0x3B;
constexpr uint8_t disposeNothing = 1 << 2;  // a frame stays under the next one
constexpr size_t delayInFrame = 4;           // 21 F9 04 packed, then the delay: the frame's first bytes
constexpr int colourBits = 4;                // the 16 colours of the screen's colour table

uint64_t realMilliseconds() {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

struct Recording {
    int fd = -1;
    std::string path;
    bool virtualTime = false;         // under a script: the script's virtual time
    GifFileType* gif = nullptr;       // the header's encoder (frames are made by gifAppendImage); it writes into encoded
    std::vector<uint8_t> encoded;     // bytes made, not yet in the file
    int width = 0, height = 0;        // of the GIF's screen
    bool sizeFixed = false;           // the first frame was written: the screen keeps its size
    std::vector<uint8_t> shown;       // colour numbers the GIF shows after its last frame
    std::vector<uint8_t> rectangle;   // the changed rectangle of the frame being made
    off_t end = 0;                    // where the trailer is
    bool anyFrame = false;
    uint64_t lastStart = 0;           // when the last frame began
    off_t lastDelayAt = 0;            // where its delay is in the file
    uint32_t lastGeneration = 0;      // display memory's change count when it was last looked at
    bool changeWaiting = false;       // a change came too soon after the last frame to be one
    std::string failure;              // why the file could not be written; nothing more is written then
};

namespace {

uint64_t now(const Recording& recording, const RecordingSource& source) {
    return recording.virtualTime ? source.virtualMilliseconds : realMilliseconds();
}

int collectEncoded(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& recording = *static_cast<Recording*>(gif->UserData);
    recording.encoded.insert(recording.encoded.end(), bytes, bytes + length);
    return length;
}

bool writeAt(Recording& recording, const uint8_t* bytes, size_t length, off_t offset) {
    while (length > 0) {
        ssize_t wrote = pwrite(recording.fd, bytes, length, offset);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            recording.failure = wrote < 0 ? std::strerror(errno) : "nothing could be written";
            return false;
        }
        bytes += wrote;
        length -= size_t(wrote);
        offset += wrote;
    }
    return true;
}

// GIF's pixel aspect: (byte + 15) / 64 is a pixel's width over its height; this one shows the
// screen at 4:3.
uint8_t aspectFor(int width, int height) {
    int ratioIn64ths = (4 * height * 64 * 2 + 3 * width) / (3 * width * 2);  // rounded
    return uint8_t(std::clamp(ratioIn64ths - 15, 1, 255));
}

// The GIF's header at a screen size: screen descriptor, the 16 colours, endless looping.
bool encodeHeader(Recording& recording, int width, int height) {
    if (recording.gif) EGifCloseFile(recording.gif, nullptr);
    recording.encoded.clear();
    int error = 0;
    // Not giflib's own stream on the descriptor (EGifOpenFileHandle): its buffer cannot be flushed
    // from outside, and each frame must reach the file whole, in the order described above.
    recording.gif = EGifOpen(&recording, collectEncoded, &error);
    if (!recording.gif) {
        recording.failure = GifErrorString(error);
        return false;
    }
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = {standardPalette[i].r, standardPalette[i].g, standardPalette[i].b};
    ColorMapObject* palette = GifMakeMapObject(16, colours);
    EGifSetGifVersion(recording.gif, true);
    recording.gif->AspectByte = aspectFor(width, height);
    static const GifByteType loopName[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loopForever[] = {1, 0, 0};
    bool ok = palette && EGifPutScreenDesc(recording.gif, width, height, 8, 0, palette) == GIF_OK &&
              EGifPutExtensionLeader(recording.gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
              EGifPutExtensionBlock(recording.gif, sizeof loopName, loopName) == GIF_OK &&
              EGifPutExtensionBlock(recording.gif, sizeof loopForever, loopForever) == GIF_OK &&
              EGifPutExtensionTrailer(recording.gif) == GIF_OK;
    GifFreeMapObject(palette);
    if (!ok) {
        recording.failure = GifErrorString(recording.gif->Error);
        return false;
    }
    recording.width = width;
    recording.height = height;
    recording.shown.assign(size_t(width) * size_t(height), 0);
    return true;
}

// A header alone, followed by the trailer, is the whole file (a GIF without pictures yet).
bool writeHeader(Recording& recording, int width, int height) {
    if (!encodeHeader(recording, width, height)) return false;
    recording.encoded.push_back(gifTrailer);
    if (!writeAt(recording, recording.encoded.data(), recording.encoded.size(), 0)) return false;
    recording.end = off_t(recording.encoded.size()) - 1;
    if (ftruncate(recording.fd, recording.end + 1) != 0) {
        recording.failure = std::strerror(errno);
        return false;
    }
    recording.encoded.clear();
    return true;
}

bool graphicsShown(const DisplayMemory& display) { return display.pixels && displayMode(display) != modeText; }

struct Bounds {
    int left, top, right, bottom;  // inclusive; left > right when nothing changed
};

// The colour number the GIF shows for a pixel of display memory.
uint8_t shownColour(uint8_t stored, bool twoColour) {
    uint8_t colour = stored & 0x0F;
    return twoColour ? (colour >= 2 ? 15 : 0) : colour;
}

// The screen of the current mode lies at the top left of the GIF's; the rest of it is black.
uint8_t screenColour(const DisplayMemory& display, int width, int height, bool twoColour, int x, int y) {
    if (x >= width || y >= height) return 0;
    return shownColour(display.pixels[canvasOffset(width, x, y)], twoColour);
}

constexpr uint64_t lowNibbles = 0x0F0F0F0F0F0F0F0Full;
static_assert(std::endian::native == std::endian::little, "the first differing byte is the lowest of a word");

uint64_t wordAt(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Display memory against the colours shown, eight pixels a word: the first x in [from, to)
// whose colour differs, or to.
int firstDifference(const uint8_t* stored, const uint8_t* shown, int from, int to) {
    int x = from;
    for (; x + 8 <= to; x += 8) {
        const uint64_t differ = (wordAt(stored + x) & lowNibbles) ^ wordAt(shown + x);
        if (differ) return x + __builtin_ctzll(differ) / 8;
    }
    for (; x < to; ++x)
        if (shownColour(stored[x], false) != shown[x]) return x;
    return to;
}

// The last x in [from, to) whose colour differs, or from - 1.
int lastDifference(const uint8_t* stored, const uint8_t* shown, int from, int to) {
    int x = to;
    for (; x - 8 >= from; x -= 8) {
        const uint64_t differ = (wordAt(stored + x - 8) & lowNibbles) ^ wordAt(shown + x - 8);
        if (differ) return x - 1 - __builtin_clzll(differ) / 8;
    }
    for (; x > from; --x)
        if (shownColour(stored[x - 1], false) != shown[x - 1]) return x - 1;
    return from - 1;
}

// Display memory holds colour numbers 0 to 15 as they are shown, in the usual case: whole rows
// compare at once, and only the columns outside the rectangle found so far are searched.
bool storedAsShown(const Recording& recording, const DisplayMemory& display) {
    return !displayTwoColour(display) && displayWidth(display) == recording.width &&
           displayHeight(display) == recording.height;
}

Bounds changedBounds(const Recording& recording, const DisplayMemory& display) {
    const int width = displayWidth(display), height = displayHeight(display);
    const bool twoColour = displayTwoColour(display);
    const bool asShown = storedAsShown(recording, display);
    Bounds bounds{recording.width, recording.height, -1, -1};
    for (int y = 0; y < recording.height; ++y) {
        const uint8_t* shownRow = recording.shown.data() + size_t(y) * size_t(recording.width);
        int first = -1, last = -1;
        if (asShown) {
            const uint8_t* stored = display.pixels + canvasOffset(width, 0, y);
            if (std::memcmp(shownRow, stored, size_t(width)) == 0) continue;
            first = firstDifference(stored, shownRow, 0, width);
            if (first == width) continue;  // only bits above the colour number differ
            last = lastDifference(stored, shownRow, std::max(first, bounds.right + 1), width);
            if (last < first) last = first;  // within the columns found already: they stay
        } else {
            for (int x = 0; x < recording.width; ++x)
                if (screenColour(display, width, height, twoColour, x, y) != shownRow[x]) {
                    if (first < 0) first = x;
                    last = x;
                }
            if (first < 0) continue;
        }
        bounds.left = std::min(bounds.left, first);
        bounds.right = std::max(bounds.right, last);
        bounds.top = std::min(bounds.top, y);
        bounds.bottom = y;
    }
    return bounds;
}

uint16_t hundredthsBetween(uint64_t start, uint64_t end) {
    uint64_t hundredths = end / 10 - start / 10;
    return uint16_t(std::min(hundredths, longestDelayHundredths));
}

bool patchLastDelay(Recording& recording, uint64_t end) {
    uint16_t delay = hundredthsBetween(recording.lastStart, std::max(end, recording.lastStart));
    uint8_t bytes[2] = {uint8_t(delay & 0xFF), uint8_t(delay >> 8)};
    return writeAt(recording, bytes, 2, recording.lastDelayAt);
}

bool appendFrame(Recording& recording, Bounds bounds, uint64_t start);

// Encodes the rectangle of the screen as it is now as one frame and appends it to the file.
bool writeFrame(Recording& recording, const DisplayMemory& display, Bounds bounds, uint64_t start) {
    const int width = displayWidth(display), height = displayHeight(display);
    const bool twoColour = displayTwoColour(display);
    const int rectangleWidth = bounds.right - bounds.left + 1, rectangleHeight = bounds.bottom - bounds.top + 1;
    recording.rectangle.resize(size_t(rectangleWidth) * size_t(rectangleHeight));
    const bool asShown = storedAsShown(recording, display);
    for (int y = bounds.top; y <= bounds.bottom; ++y) {
        uint8_t* out = recording.rectangle.data() + size_t(y - bounds.top) * size_t(rectangleWidth);
        uint8_t* shownRow = recording.shown.data() + size_t(y) * size_t(recording.width);
        if (asShown) {
            const uint8_t* stored = display.pixels + canvasOffset(width, bounds.left, y);
            for (int x = 0; x < rectangleWidth; ++x) out[x] = shownColour(stored[x], false);
            std::memcpy(shownRow + bounds.left, out, size_t(rectangleWidth));
            continue;
        }
        for (int x = bounds.left; x <= bounds.right; ++x) {
            out[x - bounds.left] = screenColour(display, width, height, twoColour, x, y);
            shownRow[x] = out[x - bounds.left];
        }
    }
    return appendFrame(recording, bounds, start);
}

// A recording that ends without a frame (no graphics mode was shown while it ran) gets one
// black frame: readers (giflib's, browsers) take a GIF without any picture for a broken file.
void takeBlankFrame(Recording& recording, uint64_t start) {
    recording.rectangle.assign(size_t(recording.width) * size_t(recording.height), 0);
    appendFrame(recording, Bounds{0, 0, recording.width - 1, recording.height - 1}, start);
}

// Appends the rectangle made for bounds as one frame, beginning at start.
bool appendFrame(Recording& recording, Bounds bounds, uint64_t start) {
    const int rectangleWidth = bounds.right - bounds.left + 1, rectangleHeight = bounds.bottom - bounds.top + 1;
    if (recording.anyFrame && !patchLastDelay(recording, start)) return false;
    const uint16_t provisional = uint16_t(lastFrameMilliseconds / 10);  // until the next frame says how long
    // The graphics control extension (how the frame is disposed of, its delay), then the image.
    const uint8_t control[] = {0x21, GRAPHICS_EXT_FUNC_CODE, 4, disposeNothing, uint8_t(provisional & 0xFF),
                               uint8_t(provisional >> 8), 0, 0};
    std::vector<uint8_t>& bytes = recording.encoded;
    bytes.assign(std::begin(control), std::end(control));
    gifAppendImage(bytes, bounds.left, bounds.top, rectangleWidth, rectangleHeight, recording.rectangle.data(),
                   colourBits);
    bytes.push_back(gifTrailer);
    const off_t at = recording.end;
    if (!writeAt(recording, bytes.data() + 1, bytes.size() - 1, at + 1) || !writeAt(recording, bytes.data(), 1, at))
        return false;
    recording.end = at + off_t(bytes.size()) - 1;
    recording.lastDelayAt = at + off_t(delayInFrame);
    recording.lastStart = start;
    recording.anyFrame = true;
    recording.sizeFixed = true;
    bytes.clear();
    return true;
}

// A frame of whatever changed since the last one, beginning at start.
void takeFrame(Recording& recording, const DisplayMemory& display, uint64_t start) {
    recording.changeWaiting = false;
    if (!recording.failure.empty() || !graphicsShown(display)) return;
    if (!recording.sizeFixed) {
        // The first graphics mode gives the screen its size; GIF has one size for all frames.
        int width = displayWidth(display), height = displayHeight(display);
        if ((width != recording.width || height != recording.height) && !writeHeader(recording, width, height)) return;
    }
    Bounds bounds = recording.anyFrame ? changedBounds(recording, display)
                                       : Bounds{0, 0, recording.width - 1, recording.height - 1};
    if (bounds.left > bounds.right) return;
    writeFrame(recording, display, bounds, start);
}

// A picture not taken yet becomes a frame now, as soon after the last one as frames may follow.
void takeWaitingPicture(Recording& recording, const RecordingSource& source) {
    if (displayGeneration(source.display) == recording.lastGeneration && !recording.changeWaiting) return;
    recording.lastGeneration = displayGeneration(source.display);
    const uint64_t soonest = recording.anyFrame ? recording.lastStart + shortestFrameMilliseconds : 0;
    takeFrame(recording, source.display, std::max(now(recording, source), soonest));
}

void endRecording(Recorder& recorder) {
    Recording* recording = recorder.recording;
    if (recording->gif) EGifCloseFile(recording->gif, nullptr);  // its own trailer goes nowhere: the file has one
    if (recording->fd >= 0) close(recording->fd);
    delete recording;
    recorder.recording = nullptr;
}

}  // namespace

bool recorderStart(Recorder& recorder, const RecordingSource& source, const std::string& path, RecordStart start,
                   std::string& error) {
    std::string ignored;
    recorderStop(recorder, source, ignored);
    // A regular file only: an existing one replaced, a new one made exclusively, no link followed.
    WriteOpening opening = openForWriting(path, WriteRules{});
    if (opening.fd < 0) {
        error = opening.reason;
        return false;
    }
    const int fd = opening.fd;
    auto* recording = new Recording;
    recording->fd = fd;
    recording->path = path;
    recording->virtualTime = source.scriptTime;
    recorder.recording = recording;
    // Until a graphics mode gives the size, the header has that of the adapter's graphics screen.
    int width = source.screenWidth, height = source.screenHeight;
    if (graphicsShown(source.display)) {
        width = displayWidth(source.display);
        height = displayHeight(source.display);
    }
    if (!writeHeader(*recording, width, height)) {
        error = recording->failure;
        endRecording(recorder);
        return false;
    }
    recording->lastGeneration = displayGeneration(source.display);
    if (start == RecordStart::fromNow) takeFrame(*recording, source.display, now(*recording, source));
    return true;
}

void recorderWait(Recorder& recorder, const RecordingSource& source, int waitMilliseconds) {
    Recording* recording = recorder.recording;
    if (!recording) return;
    const uint32_t generation = displayGeneration(source.display);
    if (generation == recording->lastGeneration && !recording->changeWaiting) return;
    recording->lastGeneration = generation;
    const uint64_t time = now(*recording, source);
    const uint64_t soonest = recording->anyFrame ? recording->lastStart + shortestFrameMilliseconds : 0;
    if (time >= soonest) {
        takeFrame(*recording, source.display, time);
    } else if (!recording->virtualTime && (waitMilliseconds < 0 || uint64_t(waitMilliseconds) >= soonest - time)) {
        takeFrame(*recording, source.display, soonest);  // the picture stays through this wait: it is a frame
    } else {
        recording->changeWaiting = true;
    }
}

bool recorderStop(Recorder& recorder, const RecordingSource& source, std::string& error) {
    Recording* recording = recorder.recording;
    if (!recording) return true;
    takeWaitingPicture(*recording, source);
    const uint64_t time = now(*recording, source);
    if (!recording->anyFrame && recording->failure.empty()) takeBlankFrame(*recording, time);
    if (recording->anyFrame && recording->failure.empty())
        patchLastDelay(*recording, std::max(time, recording->lastStart + lastFrameMilliseconds));
    const bool complete = recording->failure.empty();
    if (!complete) error = "the recording \"" + shownPath(recording->path) + "\" could not be written completely: " + recording->failure;
    endRecording(recorder);
    return complete;
}

void recorderBeforeModeChange(Recorder& recorder, const RecordingSource& source) {
    if (recorder.recording) takeWaitingPicture(*recorder.recording, source);
}

bool recorderRunning(const Recorder& recorder) { return recorder.recording != nullptr; }
