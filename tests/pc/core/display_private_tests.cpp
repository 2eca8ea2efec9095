// Display memory of a program's own (the web page's host): the same device as the shared file.
#include <gtest/gtest.h>

#include "pc/core/display_memory.h"

namespace {

TEST(PrivateDisplay, BehavesAsTheSharedFileInTextAndGraphicsModes) {
    DisplayMemory display;
    std::string error;
    ASSERT_TRUE(displayOpenPrivate(display, error)) << error;
    EXPECT_EQ(display.fd, -1);
    EXPECT_EQ(displayMode(display), modeText);
    EXPECT_EQ(displayWidth(display), 640);
    EXPECT_EQ(displayHeight(display), 400);

    const uint32_t before = displayGeneration(display);
    displaySetMode(display, modeEga);
    EXPECT_NE(displayGeneration(display), before);
    EXPECT_EQ(displayWidth(display), 640);
    EXPECT_EQ(displayHeight(display), 350);
    displayPutPixel(display, 639, 349, 14);
    displayPutPixel(display, 640, 0, 9);  // off the screen: ignored
    EXPECT_EQ(displayPixel(display, 639, 349), 14);
    EXPECT_EQ(displayPixel(display, 640, 0), 0);
    EXPECT_EQ(displayReadPlane(display, 1, 349 * 80 + 79), 0x01);  // yellow 14 has plane 1

    // Opening again starts over: a fresh screen in text mode, the old memory freed (the leak checker watches).
    ASSERT_TRUE(displayOpenPrivate(display, error)) << error;
    EXPECT_EQ(displayMode(display), modeText);
    EXPECT_EQ(displayPixel(display, 0, 0), 0);
    displayClose(display);
    EXPECT_EQ(display.base, nullptr);
    EXPECT_EQ(displayGeneration(display), 0u);
}

}  // namespace
