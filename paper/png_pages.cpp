#include "paper/png_pages.h"

#include <cstdint>
#include <vector>

#include "pc/core/file_policy.h"
#include "pc/core/png.h"

namespace {

// A grid pixel is one dot place, 1/120 inch across and 1/72 down: the chunk makes image viewers
// show the sheet in its shape. The paper picture's pixels are square and need none.
constexpr PixelAspect gridAspect = {escpColumnsPerInch / 24, escpRowsPerInch / 24};

// A blank page costs one write: its picture is encoded once, at the first blank page.
bool writeBlankPage(const std::string& path, int width, int height, PixelAspect aspect, BlankPng& blank,
                    std::string& error) {
    if (blank.bytes.empty() || blank.width != width || blank.height != height) {
        std::vector<uint8_t> paper(size_t(width) * size_t(height), 15);
        blank.width = width;
        blank.height = height;
        if (!pngEncodeIndexed(paper.data(), width, height, false, blank.bytes, error, aspect)) {
            blank.bytes.clear();
            error = shownPath(path) + ": " + error;
            return false;
        }
    }
    if (writeFileWhole(path, blank.bytes, error)) return true;
    error = shownPath(path) + ": " + error;
    return false;
}

}  // namespace

bool pngPageWrite(const std::string& path, const EscpPage& page, bool paperLook, BlankPng& blank, std::string& error) {
    int width = paperLook ? page.width * escpPaperScaleX : page.width;
    int height = paperLook ? page.height * escpPaperScaleY : page.height;
    const PixelAspect aspect = paperLook ? PixelAspect{} : gridAspect;  // the sides tell the two pictures apart
    if (escpPageBlank(page)) return writeBlankPage(path, width, height, aspect, blank, error);
    std::vector<uint8_t> picture = paperLook ? escpPaperPicture(page) : escpGridPicture(page);
    return pngWriteIndexed(path, picture.data(), width, height, false, error, aspect);
}
