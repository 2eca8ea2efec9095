// Recordings: the programs run as a user runs them, the GIF read back with giflib's reader.
#include <gif_lib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "pc/core/gif_image.h"
#include "pc/core/png.h"
#include "tests/real_window.h"
#include "tests/test_support.h"

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

struct GifFrame {
    int delay = 0;            // hundredths of a second
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<Rgb> screen;  // the whole screen once this frame is drawn
};

struct Gif {
    bool ok = false;
    std::string error;
    int width = 0, height = 0;
    int aspect = 0;
    int colours = 0;
    std::vector<GifFrame> frames;
};

bool sameRgb(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Decodes every frame and draws it over the ones before, as a viewer shows them.
Gif readGif(const std::string& path) {
    Gif result;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        result.error = GifErrorString(error);
        return result;
    }
    // giflib calls a whole GIF without pictures (the header and the trailer) an error.
    if (DGifSlurp(gif) != GIF_OK && !(gif->Error == D_GIF_ERR_NO_IMAG_DSCR && gif->ImageCount == 0)) {
        result.error = GifErrorString(gif->Error);
        DGifCloseFile(gif, &error);
        return result;
    }
    result.width = gif->SWidth;
    result.height = gif->SHeight;
    result.aspect = gif->AspectByte;
    result.colours = gif->SColorMap ? gif->SColorMap->ColorCount : 0;
    std::vector<Rgb> screen(size_t(gif->SWidth) * size_t(gif->SHeight), Rgb{0, 0, 0});
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        GifFrame frame;
        frame.delay = control.DelayTime;
        frame.left = image.ImageDesc.Left;
        frame.top = image.ImageDesc.Top;
        frame.width = image.ImageDesc.Width;
        frame.height = image.ImageDesc.Height;
        for (int y = 0; y < frame.height; ++y)
            for (int x = 0; x < frame.width; ++x) {
                int sx = frame.left + x, sy = frame.top + y;
                if (sx >= gif->SWidth || sy >= gif->SHeight) continue;
                GifColorType c = map->Colors[image.RasterBits[size_t(y) * size_t(frame.width) + size_t(x)]];
                screen[size_t(sy) * size_t(gif->SWidth) + size_t(sx)] = Rgb{c.Red, c.Green, c.Blue};
            }
        frame.screen = screen;
        result.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    result.ok = true;
    return result;
}

// The first pixel where a frame and a snapshot differ, or "" when they are the same picture.
std::string differenceFromSnap(const Gif& gif, const GifFrame& frame, const std::string& snapPath) {
    Picture snap;
    std::string error;
    if (!pngRead(snapPath, snap, error)) return "cannot read " + snapPath + ": " + error;
    if (snap.width != gif.width || snap.height != gif.height)
        return "size " + std::to_string(snap.width) + "x" + std::to_string(snap.height);
    for (size_t i = 0; i < snap.pixels.size(); ++i)
        if (!sameRgb(snap.pixels[i], frame.screen[i]))
            return "pixel " + std::to_string(i % size_t(snap.width)) + "," + std::to_string(i / size_t(snap.width));
    return "";
}

std::string exampleModel(const std::string& name) { return readFile(std::string(SOURCE_DIR) + "/examples/" + name + "/object.xxx"); }

// A run of the viewer under a script, without a display, in a directory of its own.
RunResult runViewer(const std::string& dir, const std::string& script, Env extra = {}) {
    writeFile(dir + "/s.txt", script);
    Env env = {{"PC_VIDEO", "none"}, {"PC_SCRIPT", dir + "/s.txt"}, {"PC_DISPLAY", dir + "/display"},
               {"PC_MOUSE", "0"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return runProgram(MORVEX_BIN, {}, dir, env);
}

// The title (its wait first empties the buffer), then the turn about Y and one about X, with a frame delay of 30 ms (5 ms and five steps of 5 up).
const std::string turning = "polls 1\nkey Enter\nkey -\nkey -\nkey -\nkey -\nkey -\nkey s\n";

namespace {

int collectBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto& out = *static_cast<std::vector<uint8_t>*>(gif->UserData);
    out.insert(out.end(), bytes, bytes + length);
    return length;
}

// An image as giflib's encoder writes it after a screen of 16 colours: descriptor and data.
std::vector<uint8_t> giflibImage(int width, int height, std::vector<uint8_t> pixels) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, collectBytes, &error);
    GifColorType colours[16] = {};
    ColorMapObject* palette = GifMakeMapObject(16, colours);
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, palette), GIF_OK);
    GifFreeMapObject(palette);
    out.clear();
    EXPECT_EQ(EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr), GIF_OK);
    EXPECT_EQ(EGifPutLine(gif, pixels.data(), int(pixels.size())), GIF_OK);
    std::vector<uint8_t> image = out;
    EGifCloseFile(gif, nullptr);
    return image;
}

}  // namespace

// The recorder's own encoder against giflib's, byte for byte: one pixel, long runs (the code
// width grows to 12 bits), noise that fills the table again and again (clear codes), stored
// bits above the colour number, and sub-blocks that end exactly full.
TEST(Recording, FramesAreEncodedByteForByteAsGiflibEncodesThem) {
    struct Case {
        const char* name;
        int width, height, colours;  // colours 0: a pattern of stripes
        bool highBits;
    };
    const Case cases[] = {{"one pixel", 1, 1, 16, false},      {"one colour", 640, 480, 1, false},
                          {"two colours", 97, 31, 2, false},    {"noise", 640, 480, 16, false},
                          {"stripes", 320, 200, 0, false},      {"high bits", 200, 100, 16, true},
                          {"a column", 1, 3000, 3, false},      {"a row", 5000, 1, 5, false}};
    std::mt19937 random(29);
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height));
        for (size_t i = 0; i < pixels.size(); ++i) {
            uint8_t colour = c.colours > 0 ? uint8_t(random() % unsigned(c.colours)) : uint8_t((i / 7 + i / 640) % 16);
            pixels[i] = uint8_t(colour | (c.highBits ? 0x30 : 0));
        }
        std::vector<uint8_t> ours;
        gifAppendImage(ours, 0, 0, c.width, c.height, pixels.data(), 4);
        EXPECT_TRUE(ours == giflibImage(c.width, c.height, pixels)) << c.name;
    }
    // rows of noise from under one sub-block to over two: one of them ends a sub-block exactly full
    bool endedFull = false;
    for (int width = 300; width < 1000; ++width) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width));
        for (uint8_t& p : pixels) p = uint8_t(random() % 16);
        std::vector<uint8_t> ours;
        gifAppendImage(ours, 0, 0, width, 1, pixels.data(), 4);
        ASSERT_TRUE(ours == giflibImage(width, 1, pixels)) << width << " pixels";
        endedFull = endedFull || (ours.size() - 12) % 256 == 0;  // descriptor, code size, end: whole blocks between
    }
    EXPECT_TRUE(endedFull);
    // where the image lies: the four words of the descriptor
    std::vector<uint8_t> placed;
    const uint8_t pixel = 5;
    gifAppendImage(placed, 300, 2, 1, 1, &pixel, 4);
    EXPECT_EQ(std::vector<uint8_t>(placed.begin(), placed.begin() + 10),
              (std::vector<uint8_t>{0x2C, 0x2C, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00}));
}

TEST(Recording, EveryFrameIsTheSnapOfTheSameMomentAndLastsTheDelaysVirtualTime) {
    const std::string dir = makeTempDir("recorder-snaps");
    writeFile(dir + "/object.xxx", exampleModel("truss"));
    std::string script = turning + "polls 3\nrecord r.gif\n";
    constexpr int snaps = 6;
    for (int i = 0; i < snaps; ++i) script += (i > 0 ? "polls 1\nsnap f" : "snap f") + std::to_string(i) + ".png\n";
    script += "record stop\nkey Esc\n";
    RunResult run = runViewer(dir, script);
    ASSERT_EQ(run.status, 0) << run.err;

    Gif gif = readGif(dir + "/r.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 480);
    EXPECT_EQ(gif.colours, 16);
    ASSERT_EQ(gif.frames.size(), size_t(snaps));
    for (int i = 0; i < snaps; ++i)
        EXPECT_EQ(differenceFromSnap(gif, gif.frames[size_t(i)], dir + "/f" + std::to_string(i) + ".png"), "")
            << "frame " << i;
    // The first frame is the whole screen; the others only the rectangle the model turned in.
    EXPECT_EQ(gif.frames[0].width * gif.frames[0].height, 640 * 480);
    for (size_t i = 1; i < gif.frames.size(); ++i) {
        EXPECT_LT(gif.frames[i].width * gif.frames[i].height, 640 * 480 / 2) << "frame " << i;
        EXPECT_GT(gif.frames[i].top, 480 / 10) << "the bar did not change";
    }
    for (size_t i = 0; i + 1 < gif.frames.size(); ++i) EXPECT_EQ(gif.frames[i].delay, 3) << "frame " << i;
    EXPECT_EQ(gif.frames.back().delay, 100) << "the last frame is held a second";
}

TEST(Recording, TheSameScriptGivesTheSameBytesAndEveryEndingLeavesAGif) {
    const std::string dir = makeTempDir("recorder-same");
    writeFile(dir + "/object.xxx", exampleModel("cube"));
    struct Case {
        const char* what;
        std::string script;
        int status;
    };
    const Case cases[] = {
        {"Quit",              turning + "polls 20\nkey Esc\n", 0},
        {"the script's end",  turning + "polls 20\n",          2},
    };
    for (const Case& c : cases) {
        std::string bytes[2];
        for (std::string& copy : bytes) {
            RunResult run = runViewer(dir, c.script, {{"PC_RECORD", dir + "/r.gif"}});
            EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
            copy = readFile(dir + "/r.gif");
        }
        EXPECT_EQ(bytes[0], bytes[1]) << c.what;
        Gif gif = readGif(dir + "/r.gif");
        ASSERT_TRUE(gif.ok) << c.what << ": " << gif.error;
        // The title, the screen after its key, the delay numbers shown, then 20 frames of 30 ms.
        EXPECT_GE(gif.frames.size(), size_t(20)) << c.what;
        EXPECT_EQ(gif.aspect, 49) << "square pixels at 640x480";
    }
}

TEST(Recording, TwoColourModesAreBlackAndWhiteAtTheirOwnSizeAndAspect) {
    const std::string dir = makeTempDir("recorder-cga");
    writeFile(dir + "/object.xxx", exampleModel("cube"));
    RunResult run = runViewer(dir, turning + "polls 5\nkey Enter\npolls 2\nsnap end.png\nkey Esc\n",
                              {{"PC_RECORD", dir + "/r.gif"}, {"PC_ADAPTER", "cga"}});
    ASSERT_EQ(run.status, 0) << run.err;
    Gif gif = readGif(dir + "/r.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(gif.width, 640);
    EXPECT_EQ(gif.height, 200);
    EXPECT_EQ(gif.aspect, 12) << "(12 + 15) / 64: a CGA pixel is that much wider than high on a 4:3 screen";
    ASSERT_FALSE(gif.frames.empty());
    for (const Rgb& pixel : gif.frames.back().screen)
        ASSERT_TRUE(sameRgb(pixel, {0, 0, 0}) || sameRgb(pixel, {255, 255, 255}));
    EXPECT_EQ(differenceFromSnap(gif, gif.frames.back(), dir + "/end.png"), "");
}

TEST(Recording, ThePictureLeftAtQuitIsTheLastFrameHoweverSoonItCame) {
    // At the default frame delay of 5 ms most pictures come too soon to be frames of their own;
    // Stop leaves one of those on the screen, and Quit must still record it.
    const std::string dir = makeTempDir("recorder-quit");
    writeFile(dir + "/object.xxx", exampleModel("truss"));
    for (int turns : {5, 6, 7, 8}) {
        RunResult run = runViewer(dir, "polls 1\nkey Enter\npolls " + std::to_string(turns) +
                                           "\nkey Enter\npolls 2\nsnap end.png\nkey Esc\n",
                                  {{"PC_RECORD", dir + "/r.gif"}});
        ASSERT_EQ(run.status, 0) << run.err;
        Gif gif = readGif(dir + "/r.gif");
        ASSERT_TRUE(gif.ok) << gif.error;
        ASSERT_FALSE(gif.frames.empty());
        EXPECT_EQ(differenceFromSnap(gif, gif.frames.back(), dir + "/end.png"), "") << turns << " turns";
        for (size_t i = 0; i + 1 < gif.frames.size(); ++i) EXPECT_GE(gif.frames[i].delay, 2) << "frame " << i;
    }
}

TEST(Recording, ASignalLeavesAGifOfTheFramesSoFar) {
    const std::string dir = makeTempDir("recorder-signal");
    writeFile(dir + "/object.xxx", exampleModel("cube"));
    writeFile(dir + "/s.txt", turning + "polls 1000000000\n");
    pid_t pid = startProgram({MORVEX_BIN}, dir,
                             {{"PC_VIDEO", "none"}, {"PC_SCRIPT", dir + "/s.txt"}, {"PC_DISPLAY", dir + "/display"},
                              {"PC_RECORD", dir + "/r.gif"}},
                             dir + "/morvex");
    ASSERT_GT(pid, 0);
    // Frames come as fast as the virtual time runs; wait until a good many are in the file.
    struct stat status {};
    for (int tries = 0; tries < 600 && (stat((dir + "/r.gif").c_str(), &status) != 0 || status.st_size < 20000); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(pid, SIGTERM);
    EXPECT_NE(waitForEnd(pid, std::chrono::seconds(60)), -1);
    stopProgram(pid);
    Gif gif = readGif(dir + "/r.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_GT(gif.frames.size(), size_t(3));
}

TEST(Recording, ARecordingThatCannotBeWrittenIsABadSettingAtStart) {
    const std::string dir = makeTempDir("recorder-refused");
    writeFile(dir + "/object.xxx", exampleModel("cube"));
    writeFile(dir + "/kept.txt", "the user's own file\n");
    ASSERT_EQ(symlink((dir + "/kept.txt").c_str(), (dir + "/link.gif").c_str()), 0);
    std::filesystem::create_directory(dir + "/folder.gif");
    struct Case {
        std::string path, reason;
    };
    const Case cases[] = {
        {dir + "/missing/r.gif", "No such file or directory"},
        {dir + "/link.gif",      "is a symbolic link, which is never followed"},
        {dir + "/folder.gif",    "is a directory"},
    };
    for (const Case& c : cases) {
        RunResult run = runViewer(dir, "key Enter\nkey Esc\n", {{"PC_RECORD", c.path}});
        EXPECT_EQ(run.status, 2) << c.path;
        EXPECT_EQ(run.out, "") << "nothing is written before the settings are checked";
        EXPECT_EQ(run.err, "morvex: cannot write the recording \"" + c.path + "\": " + c.reason + "\n");
    }
    EXPECT_EQ(readFile(dir + "/kept.txt"), "the user's own file\n");
}

TEST(Recording, RecordLinesAreCheckedAndRunLikeSnap) {
    const std::string dir = makeTempDir("recorder-lines");
    writeFile(dir + "/object.xxx", exampleModel("cube"));
    struct Case {
        std::string script, error;
    };
    const Case cases[] = {
        {"key Enter\nrecord\n",        "morvex: " + dir + "/s.txt:2: record needs a file name or stop\n"},
        {"record a.gif b.gif\n",       "morvex: " + dir + "/s.txt:1: unexpected \"b.gif\" after record\n"},
        {"key Enter\nrecord no/a.gif\nkey Esc\n",
         "morvex: " + dir + "/s.txt:2: cannot write the recording \"no/a.gif\": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        RunResult run = runViewer(dir, c.script);
        EXPECT_EQ(run.status, 2) << c.script;
        EXPECT_EQ(run.err, c.error);
    }

    // Two recordings in one run, a stop without a recording, and a recording still open at Quit.
    RunResult run = runViewer(dir, "record stop\npolls 1\nkey Enter\nrecord one.gif\npolls 8\nrecord two.gif\n"
                                   "polls 4\nkey Esc\n");
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"one.gif", "two.gif"}) {
        Gif gif = readGif(dir + "/" + name);
        ASSERT_TRUE(gif.ok) << name << ": " << gif.error;
        EXPECT_GE(gif.frames.size(), size_t(2)) << name;
    }
}

// A picture of colour numbers drawn by a rule, written as a PNG for pc-display load.
void writePicture(const std::string& path, int width, int height, uint8_t (*colourAt)(int x, int y)) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * size_t(width) + size_t(x)] = colourAt(x, y);
    std::string error;
    ASSERT_TRUE(pngWriteIndexed(path, pixels.data(), width, height, false, error)) << error;
}

// Reads the recording until its last frame shows the picture; every read on the way must be a
// whole GIF. The difference that remains, or "".
std::string waitForLastFrame(const std::string& path, const std::string& picture) {
    std::string difference = "no recording";
    for (int tries = 0; tries < 1200 && !difference.empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (readFile(path).empty()) continue;  // not created yet
        Gif gif = readGif(path);
        EXPECT_TRUE(gif.ok) << "while recording: " << gif.error;
        if (gif.ok && !gif.frames.empty()) difference = differenceFromSnap(gif, gif.frames.back(), picture);
    }
    return difference;
}

TEST(Recording, PcDisplayRecordsWhatAnotherProgramDrawsUntilInterrupted) {
    const std::string dir = makeTempDir("recorder-pc-display");
    const std::string tool = std::string(TOOLS_DIR) + "/pc-display";
    const Env env = {{"PC_DISPLAY", dir + "/display"}, {"PC_VIDEO", "none"}};
    writePicture(dir + "/red.png", 640, 480, [](int, int) -> uint8_t { return 4; });
    writePicture(dir + "/bars.png", 640, 480, [](int x, int) -> uint8_t { return uint8_t(x / 40); });
    writePicture(dir + "/ega.png", 640, 350, [](int, int y) -> uint8_t { return uint8_t(y / 25 + 1); });
    auto load = [&](const std::string& picture, const std::string& mode) {
        RunResult run = runProgram(tool, {"load", picture, "--mode", mode}, dir, env);
        EXPECT_EQ(run.status, 0) << run.err;
    };
    load("red.png", "12");
    pid_t pid = startProgram({tool, "record", "r.gif"}, dir, env, dir + "/record");
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForLastFrame(dir + "/r.gif", dir + "/red.png"), "") << "the screen as it is";
    load("bars.png", "12");
    EXPECT_EQ(waitForLastFrame(dir + "/r.gif", dir + "/bars.png"), "");
    load("ega.png", "9");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGINT);
    EXPECT_EQ(waitForEnd(pid, std::chrono::seconds(60)), 0) << readFile(dir + "/record-stderr.txt");
    stopProgram(pid);

    Gif gif = readGif(dir + "/r.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_GE(gif.frames.size(), size_t(3));
    EXPECT_EQ(differenceFromSnap(gif, gif.frames[0], dir + "/red.png"), "");
    // The EGA picture at the top left of the VGA-sized screen, black below it.
    const GifFrame& last = gif.frames.back();
    for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 13) {
            const Rgb expected = y < 350 ? standardPalette[y / 25 + 1] : Rgb{0, 0, 0};
            ASSERT_TRUE(sameRgb(last.screen[size_t(y) * 640 + size_t(x)], expected)) << x << "," << y;
        }

    // With --seconds it ends by itself.
    RunResult timed = runProgram(tool, {"record", "t.gif", "--seconds", "1"}, dir, env);
    EXPECT_EQ(timed.status, 0) << timed.err;
    EXPECT_TRUE(readGif(dir + "/t.gif").ok);

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case refused[] = {
        {{"record"}, 2, "pc-display: record takes one file, the output GIF\nTry 'pc-display --help'.\n"},
        {{"record", "a.gif", "--seconds", "0"}, 2,
         "pc-display: --seconds takes a whole number of seconds from 1 to 86400\nTry 'pc-display --help'.\n"},
        {{"record", "a.gif", "--seconds"}, 2,
         "pc-display: --seconds takes a whole number of seconds from 1 to 86400\nTry 'pc-display --help'.\n"},
        {{"record", "no/a.gif"}, 1, "pc-display: cannot write the recording \"no/a.gif\": No such file or directory\n"},
    };
    for (const Case& c : refused) {
        RunResult run = runProgram(tool, c.args, dir, env);
        EXPECT_EQ(run.status, c.status) << c.args.back();
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(Recording, TheReadmesPicturesAreWhatTheirScriptMakesNow) {
    const std::string dir = makeTempDir("recorder-pictures");
    RunResult run = runProgram(std::string(SOURCE_DIR) + "/scripts/make-pictures", {}, dir,
                               {{"MORVEX", MORVEX_BIN}, {"PICTURES", dir}});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"truss-turning.gif", "triangles-hide.gif"}) {
        const std::string made = readFile(dir + "/" + name);
        EXPECT_FALSE(made.empty()) << name;
        EXPECT_TRUE(made == readFile(std::string(SOURCE_DIR) + "/docs/pictures/" + name))
            << name << " differs from what the viewer draws now: run scripts/make-pictures and commit docs/pictures";
    }
}

// In a window the frames follow the real clock: the title as long as it waited, the turning
// model at the pace it was drawn, never faster than 50 frames a second.
class RecordedWindow : public RealWindow {};

TEST_F(RecordedWindow, FramesLastTheirRealTime) {
    startViewer("vga", {{"PC_RECORD", directory + "/r.gif"}});
    ASSERT_FALSE(HasFatalFailure());
    waitForTitle();
    ASSERT_FALSE(HasFatalFailure());
    const auto titleShown = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    xdotool("key space");  // past the title: the cube turns
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    xdotool("key Escape");
    const int status = waitForEnd(viewer, std::chrono::seconds(30));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - titleShown).count();
    ASSERT_EQ(status, 0) << readFile(directory + "/morvex-stderr.txt");
    viewer = -1;

    Gif gif = readGif(directory + "/r.gif");
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_GT(gif.frames.size(), size_t(10)) << "the turning cube";
    int total = 0;
    for (size_t i = 0; i + 1 < gif.frames.size(); ++i) {
        EXPECT_GE(gif.frames[i].delay, 2) << "frame " << i;
        total += gif.frames[i].delay;
    }
    EXPECT_GE(gif.frames.back().delay, 100) << "the last frame lasts until the end, at least a second";
    // The title (one of the first frames: the bar, the frame, the title line) was up for the second
    // waited here, and all frames together last about as long as the run.
    int longestAtStart = 0;
    for (size_t i = 0; i < 3; ++i) longestAtStart = std::max(longestAtStart, gif.frames[i].delay);
    EXPECT_GE(longestAtStart, 90);
    EXPECT_GE(total, 200) << "the title and the turn took at least 2.5 s";
    EXPECT_LE(total, int(seconds * 100) + 100) << "no longer than the run itself";
}

}  // namespace
