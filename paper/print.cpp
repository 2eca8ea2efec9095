/*
 * Runs one loop for both kinds of output: take a page from the stream, add it to the PDF or write
 * it as a PNG, and stop at the first failure. The paper follows from the target alone, so the
 * stream and the PDF agree on the sheet's size. A PDF gets its name only at the close, while PNG
 * sheets written before a failure stay.
 */
#include "paper/print.h"

#include <cctype>
#include <cstring>

#include "paper/pdf_pages.h"
#include "paper/png_pages.h"

namespace {

// The suffix must be in lower case, as only the text is folded: "OUT.PDF" matches ".pdf".
bool endsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (text.size() < n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != suffix[i]) return false;
    return true;
}

// A blank strip is one 11-inch form, not a picture one row high.
void blankStripForm(EscpPage& page) {
    page.height = 11 * escpRowsPerInch;
    page.cells.assign(size_t(page.width) * page.height, 0);
}

PrintOutcome print(EscpStream& stream, const PrintTarget& target) {
    const EscpPaper& paper = printTargetPaper(target);
    const bool pdfOut = printTargetIsPdf(target);
    // A reference, not a copy: the loop's tests must see the dots and read errors that
    // escpNextPage adds.
    const EscpReport& report = escpStreamReport(stream);
    PrintOutcome outcome;
    EscpPdf pdf;
    // A capture that already failed to read stops here, before a PDF is begun.
    bool ok = report.readError == 0 && (!pdfOut || escpPdfOpen(pdf, target.path, paper, outcome.error));
    EscpPage page;
    BlankPng blank;
    while (ok && report.readError == 0 && escpNextPage(stream, page)) {
        if (paper.strip && report.dots == 0) blankStripForm(page);
        if (pdfOut) ok = escpPdfAddPage(pdf, page, target.paperLook, outcome.error);
        else ok = pngPageWrite(paper.strip ? target.path : printSheetFileName(target.path, page.number), page,
                               target.paperLook, blank, outcome.error);
        if (ok) outcome.pages++;
    }
    // A document cut short is never given its name: an old one stays as it was.
    if (pdfOut && pdf.surface) ok = escpPdfClose(pdf, outcome.error, report.readError || !ok) && ok;
    outcome.readError = report.readError;
    outcome.ok = ok && report.readError == 0;
    outcome.report = report;
    return outcome;
}

}  // namespace

bool printTargetIsPdf(const PrintTarget& target) { return endsWith(target.path, ".pdf"); }

const EscpPaper& printTargetPaper(const PrintTarget& target) {
    if (target.sheet) return *target.sheet;
    return printTargetIsPdf(target) ? *escpFindSheet("letter") : escpStrip;
}

// The ending keeps its case: "out.PNG" with 3 gives "out-3.PNG", and "out" gives "out-3".
std::string printSheetFileName(const std::string& output, int number) {
    bool png = endsWith(output, ".png");
    std::string stem = png ? output.substr(0, output.size() - 4) : output;
    return stem + "-" + std::to_string(number) + (png ? output.substr(output.size() - 4) : "");
}

PrintOutcome printCaptureFile(FILE* capture, const PrintTarget& target) {
    EscpStreamHandle stream = escpStartFile(capture, printTargetPaper(target));
    return print(*stream, target);
}

PrintOutcome printCaptureBytes(const uint8_t* bytes, size_t size, const PrintTarget& target) {
    EscpStreamHandle stream = escpStartBytes(bytes, size, printTargetPaper(target));
    return print(*stream, target);
}
