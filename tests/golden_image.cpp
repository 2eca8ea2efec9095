/*
 * Checks pictures against stored golden PNGs pixel by pixel, or rewrites those PNGs in update
 * mode. A display goes through the colour-number path, which turns numbers into palette colours,
 * while a PNG written by a program is decoded from disk. Both paths end in one comparison, and
 * each hands it a writer that can save the picture under a given path. In update mode that same
 * writer fills the golden path and nothing is compared.
 */
#include "tests/golden_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "pc/core/png.h"
#include "tests/test_support.h"

namespace {

constexpr uint8_t mismatchColour = 12;
constexpr uint8_t sameColour = 8;

std::string goldenPath(const std::string& name) { return std::string(SOURCE_DIR) + "/tests/golden/" + name + ".png"; }

bool updating() {
    // Only the exact value 1 counts; unset, empty or "true" still compares.
    const char* update = std::getenv("UPDATE_GOLDEN");
    return update && std::string(update) == "1";
}

bool samePixel(const Rgb& a, const Rgb& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

// Compares the actual picture with the golden one; on a mismatch writes the diff and lets
// writeActual write the actual picture. Fails the test with the count of pixels that differ.
template <typename WriteActual>
void compareWithGolden(const Picture& actual, const std::string& name, WriteActual writeActual) {
    Picture expected;
    std::string error;
    // An unreadable golden picture ends the comparison here, before an actual picture or diff is
    // written.
    ASSERT_TRUE(pngRead(goldenPath(name), expected, error)) << error << " (UPDATE_GOLDEN=1 writes it)";
    long mismatches = -1;  // the sizes differ
    // Sized and later written by the actual picture's dimensions, so when the sizes differ the
    // diff is wholly black.
    std::vector<uint8_t> diff(actual.pixels.size(), 0);
    if (expected.width == actual.width && expected.height == actual.height) {
        mismatches = 0;
        for (size_t i = 0; i < diff.size(); ++i) {
            const Rgb& got = actual.pixels[i];
            if (!samePixel(expected.pixels[i], got)) {
                diff[i] = mismatchColour;
                ++mismatches;
            } else if (got.r || got.g || got.b) {
                diff[i] = sameColour;
            }
        }
    }
    if (mismatches != 0) {
        writeActual(name + "-actual.png");
        pngWriteIndexed(name + "-diff.png", diff.data(), actual.width, actual.height, false, error);
    }
    EXPECT_EQ(mismatches, 0) << name << " (-1: another size): see " << name << "-actual.png and " << name
                             << "-diff.png";
}

}  // namespace

void expectGolden(const DisplayMemory& display, const std::string& name) {
    expectGoldenPixels(display.pixels, displayWidth(display), displayHeight(display), displayTwoColour(display), name);
}

void expectGoldenPixels(const uint8_t* pixels, int width, int height, bool twoColour, const std::string& name) {
    std::string error;
    // A failed ASSERT leaves only this lambda, so the caller goes on after it.
    auto write = [&](const std::string& path) {
        ASSERT_TRUE(pngWriteIndexed(path, pixels, width, height, twoColour, error)) << error;
    };
    if (updating()) return write(goldenPath(name));
    Picture actual;
    actual.width = width;
    actual.height = height;
    actual.pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < actual.pixels.size(); ++i) {
        // The low four bits keep the index within 0..15: 0x1C gives 12, which two colours turn
        // into 15.
        int colour = pixels[i] & 0x0F;
        if (twoColour) colour = colour >= 2 ? 15 : 0;
        actual.pixels[i] = standardPalette[colour];
    }
    compareWithGolden(actual, name, write);
}

void expectGoldenFile(const std::string& pngPath, const std::string& name) {
    const std::string bytes = readFile(pngPath);
    ASSERT_FALSE(bytes.empty()) << pngPath << " was not written";
    // The file's own bytes are copied unchanged, yet the comparison is of decoded pixels, so a PNG
    // compressed differently still matches.
    auto write = [&](const std::string& path) { writeFile(path, bytes); };
    if (updating()) return write(goldenPath(name));
    Picture actual;
    std::string error;
    ASSERT_TRUE(pngRead(pngPath, actual, error)) << error;
    compareWithGolden(actual, name, write);
}
