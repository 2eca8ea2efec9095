#include "paper/png_pages.h"

#include <cstdint>
#include <vector>

#include "pc/core/png.h"

namespace {

// A grid pixel is one dot place, 1/120 inch across and 1/72 down: the chunk makes image viewers
// show the sheet in its shape. The paper picture's pixels are square and need none.
constexpr PixelAspect gridAspect = {escpColumnsPerInch / 24, escpRowsPerInch / 24};

}  // namespace

bool pngPageWrite(const std::string& path, const EscpPage& page, bool paperLook, std::string& error) {
    std::vector<uint8_t> picture = paperLook ? escpPaperPicture(page) : escpGridPicture(page);
    int width = paperLook ? page.width * escpPaperScaleX : page.width;
    int height = paperLook ? page.height * escpPaperScaleY : page.height;
    return pngWriteIndexed(path, picture.data(), width, height, false, error, paperLook ? PixelAspect{} : gridAspect);
}
