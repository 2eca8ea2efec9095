// A whole VGA screen printed to a capture file: about 77,000 write units, each one write.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "printer/dumps.h"
#include "printer/port_writes.h"

namespace {

// Times a full 640x480 dump from an in-memory display to a capture file, with the setup outside
// the timed loop. Each pass opens the port, sends the spacing bytes, dumps the screen, sends the
// reset bytes and closes the port, so opening and closing count in the time.
void printVgaScreenToCaptureFile(benchmark::State& state) {
    // No key can come from an empty standard input, so the whole screen is printed.
    int empty = open("/dev/null", O_RDONLY);
    dup2(empty, 0);
    close(empty);

    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("printer-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Static, so its state carries over when the library calls this function again with another
    // iteration count.
    static PrinterRun run;
    run.pc.kind = ProgramKind::printer;
    run.pc.settings.video = VideoOut::none;
    run.pc.settings.lpt1Path = (dir / "capture.prn").string();
    std::string error;
    if (!displayOpen(run.pc.display, (dir / "display").string(), error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    displaySetMode(run.pc.display, modeVga);
    // Seven is odd, so 16 neighbouring pixels take all 16 colours; row 0 starts 0, 7, 14, 5 and
    // row 1 starts 1, 8, 15, 6.
    for (int i = 0; i < 640 * 480; ++i) run.pc.display.pixels[i] = static_cast<uint8_t>((i * 7 + i / 640) & 15);
    printerPortInit(run.port, run.pc.settings);
    run.screenMode = 12;

    const uint8_t spacing[] = {0x1B, 'A', 8};
    const uint8_t initialise[] = {0x1B, '@'};
    for (auto _ : state) {
        if (printerPortOpen(run.port) != 0) {
            state.SkipWithError("cannot open the capture file");
            break;
        }
        printerWrite(run, spacing, sizeof spacing);
        dumpPlanar(run);
        printerWrite(run, initialise, sizeof initialise);
        printerPortClose(run.port);
    }
    state.counters["units"] = benchmark::Counter(static_cast<double>(run.port.unitsWritten) / static_cast<double>(state.iterations()));
    // 3 spacing bytes, 80 * 966 = 77,280 for the dump and 2 reset bytes make 77,285 a pass.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (3 + 80 * 966 + 2));
    displayClose(run.pc.display);
    std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(printVgaScreenToCaptureFile)->Unit(benchmark::kMillisecond);
