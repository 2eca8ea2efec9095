#include "paper/png_pages.h"

#include <cstdint>
#include <vector>

#include "pc/core/png.h"

bool pngPageWrite(const std::string& path, const EscpPage& page, bool paperLook, std::string& error) {
    std::vector<uint8_t> picture = paperLook ? escpPaperPicture(page) : escpGridPicture(page);
    int width = paperLook ? page.width * escpPaperScaleX : page.width;
    int height = paperLook ? page.height * escpPaperScaleY : page.height;
    return pngWriteIndexed(path, picture.data(), width, height, false, error);
}
