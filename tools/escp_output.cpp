#include "tools/escp_output.h"

#include <unistd.h>

#include <cctype>
#include <cstring>

#include "pc/png.h"
#include "tools/escp_pdf.h"

namespace {

bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

// A grid pixel is one dot place, 1/120 inch across and 1/72 down: the chunk makes image
// viewers show the sheet in its shape. The paper picture's pixels are square.
constexpr PixelAspect gridAspect = {escpColumnsPerInch / 24, escpRowsPerInch / 24};

bool writePicture(const std::string& path, const EscpPage& page, bool paper, std::string& error) {
    std::vector<uint8_t> picture = paper ? escpPaperPicture(page) : escpGridPicture(page);
    int width = paper ? page.width * escpPaperScaleX : page.width;
    int height = paper ? page.height * escpPaperScaleY : page.height;
    return pngWriteIndexed(path, picture.data(), width, height, false, error, paper ? PixelAspect{} : gridAspect);
}

// A blank strip is one 11-inch form, not a picture one row high.
void blankStripForm(EscpPage& page) {
    page.height = 11 * escpRowsPerInch;
    page.cells.assign(size_t(page.width) * page.height, 0);
}

}  // namespace

bool escpNamesPdf(const std::string& path) { return endsWith(path, ".pdf"); }

std::string escpSheetFileName(const std::string& path, int number) {
    bool png = endsWith(path, ".png");
    std::string stem = png ? path.substr(0, path.size() - 4) : path;
    return stem + "-" + std::to_string(number) + (png ? path.substr(path.size() - 4) : "");
}

bool escpWritePages(EscpStream& stream, const EscpOutput& output, std::vector<std::string>& written,
                    std::string& error) {
    const EscpPaper& paper = stream.paper;
    // How many sheets there are, when a single one keeps the name as given.
    int sheets = 0;
    if (output.oneSheetAsNamed && !output.pdf && !paper.strip && stream.file == nullptr) {
        EscpStream counting;
        escpStartBytes(counting, stream.bytes, stream.size, paper);
        for (EscpPage page; escpNextPage(counting, page);) ++sheets;
    }
    EscpPdf pdf;
    bool ok = stream.readError == 0 && (!output.pdf || escpPdfOpen(pdf, output.path, paper, error));
    EscpPage page;
    while (ok && stream.readError == 0 && escpNextPage(stream, page)) {
        if (paper.strip && stream.dots == 0) blankStripForm(page);
        if (output.pdf) {
            ok = escpPdfAddPage(pdf, page, output.paper, error);
            if (written.empty()) written.push_back(output.path);
            continue;
        }
        const std::string name = paper.strip || sheets == 1 ? output.path : escpSheetFileName(output.path, page.number);
        ok = writePicture(name, page, output.paper, error);
        if (ok) written.push_back(name);
    }
    if (output.pdf && pdf.surface) ok = escpPdfClose(pdf, error) && ok;
    if ((stream.readError || !ok) && pdf.created) {
        unlink(output.path.c_str());  // no half document where there was none
        written.clear();
    }
    return ok;
}
