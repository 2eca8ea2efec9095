// What escp-render spends on sheets: a 1 KB capture of form feeds is 999 blank sheets (the
// dot at its end keeps them), rendered to one PDF as the grid and as the paper, and a capture
// of dense graphics for comparison. Each iteration renders the whole capture.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/scratch_dir.h"
#include "tools/escp_page.h"
#include "tools/escp_pdf.h"

namespace {

std::string formFeeds() { return std::string(998, '\x0C') + "x"; }

// A band of alternating dots on every line of ten sheets.
std::string denseGraphics() {
    std::string row = "\x1bK\xe0\x01";
    for (int i = 0; i < 240; ++i) row += "\x55\xaa";
    row += "\r\n";
    std::string capture = "\x1b@";
    for (int line = 0; line < 10 * 66; ++line) capture += row;
    return capture;
}

void renderToPdf(benchmark::State& state, const std::string& capture, bool paper) {
    const std::string path = benchScratchDir("escp-bench") + "/out.pdf";
    const EscpPaper& sheet = *escpFindSheet("letter");
    int pages = 0;
    for (auto _ : state) {
        EscpStream stream;
        escpStartBytes(stream, reinterpret_cast<const uint8_t*>(capture.data()), capture.size(), sheet);
        EscpPdf pdf;
        std::string error;
        if (!escpPdfOpen(pdf, path, sheet, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        EscpPage page;
        pages = 0;
        while (escpNextPage(stream, page)) {
            if (!escpPdfAddPage(pdf, page, paper, error)) break;
            ++pages;
        }
        if (!escpPdfClose(pdf, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    state.counters["sheets"] = pages;
}

void blankSheetsToPdf(benchmark::State& state) { renderToPdf(state, formFeeds(), false); }
void blankSheetsToPaperPdf(benchmark::State& state) { renderToPdf(state, formFeeds(), true); }
void denseSheetsToPdf(benchmark::State& state) { renderToPdf(state, denseGraphics(), false); }

}  // namespace

BENCHMARK(blankSheetsToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(blankSheetsToPaperPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(denseSheetsToPdf)->Unit(benchmark::kMillisecond);
