// What printing a capture into files spends on sheets: a 1 KB capture of form feeds is 999
// blank sheets (the dot at its end keeps them), printed to one PDF as the grid and as the
// paper and to 999 PNG files; a capture of ten sheets of dense graphics for comparison.
// Each iteration prints the whole capture.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/scratch_dir.h"
#include "paper/print.h"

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

void printInto(benchmark::State& state, const std::string& capture, const char* output, bool paperLook) {
    PrintTarget target{.path = benchScratchDir("escp-bench") + "/" + output, .sheet = escpFindSheet("letter"),
                       .paperLook = paperLook};
    int pages = 0;
    for (auto _ : state) {
        PrintOutcome outcome = printCaptureBytes(reinterpret_cast<const uint8_t*>(capture.data()), capture.size(), target);
        if (!outcome.ok) {
            state.SkipWithError(outcome.error.c_str());
            return;
        }
        pages = outcome.pages;
    }
    state.counters["sheets"] = pages;
}

void blankSheetsToPdf(benchmark::State& state) { printInto(state, formFeeds(), "blank.pdf", false); }
void blankSheetsToPaperPdf(benchmark::State& state) { printInto(state, formFeeds(), "blank-paper.pdf", true); }
void blankSheetsToPngs(benchmark::State& state) { printInto(state, formFeeds(), "blank.png", false); }
void denseSheetsToPdf(benchmark::State& state) { printInto(state, denseGraphics(), "dense.pdf", false); }

}  // namespace

BENCHMARK(blankSheetsToPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(blankSheetsToPaperPdf)->Unit(benchmark::kMillisecond);
BENCHMARK(blankSheetsToPngs)->Unit(benchmark::kMillisecond);
BENCHMARK(denseSheetsToPdf)->Unit(benchmark::kMillisecond);
