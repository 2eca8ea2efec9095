// A recording that ends before any graphics picture was shown is still a GIF that readers open.
#include <gif_lib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/test_support.h"

TEST(EmptyRecording, HoldsOneBlackFrameThatGiflibReads) {
    const std::string directory = makeTempDir("empty-recording");
    // A new display memory is in text mode, which is never recorded.
    const RunResult run = runProgram(TOOLS_DIR "/pc-display", {"record", "text.gif", "--seconds", "1"}, directory,
                                     {{"PC_DISPLAY", directory + "/display"}});
    ASSERT_EQ(run.status, 0) << run.err;
    int error = 0;
    GifFileType* gif = DGifOpenFileName((directory + "/text.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, 1);
    const SavedImage& frame = gif->SavedImages[0];
    EXPECT_EQ(frame.ImageDesc.Width, gif->SWidth);
    EXPECT_EQ(frame.ImageDesc.Height, gif->SHeight);
    const size_t pixels = size_t(frame.ImageDesc.Width) * size_t(frame.ImageDesc.Height);
    EXPECT_TRUE(std::all_of(frame.RasterBits, frame.RasterBits + pixels, [](GifByteType c) { return c == 0; }));
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, 0, &control);
    EXPECT_EQ(control.DelayTime, 100);  // at least a second, as every last frame
    DGifCloseFile(gif, &error);
}
