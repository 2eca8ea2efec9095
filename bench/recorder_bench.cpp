// What a recording costs the frame loop, and how large it is. The viewer runs headless on
// examples/truss, spinning, with and without PC_RECORD; its processor time is compared.
// Under a script the frames are timed by the virtual clock: at a frame delay of 20 ms every
// drawn frame is a frame of the GIF (the recorder's heaviest case), at the default 5 ms every
// fourth. In a window at full speed (no delay) the recorder takes a frame at most every
// 20 ms of real time, so its share there is the cost of one recorded frame in 20 ms.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/scratch_dir.h"
#include "bench/viewer_run.h"

namespace {

constexpr double realTimeFrameSeconds = 0.020;  // the recorder's shortest frame

std::string scratchDir() { return benchScratchDir("recorder-bench"); }

// The viewer spinning the truss for `frames` passes at a frame delay of 5 ms plus five
// times delaySteps; the child's processor time in seconds, or a negative number on failure.
double runTruss(int frames, int delaySteps, bool record) {
    const std::string dir = scratchDir();
    std::filesystem::copy_file(SOURCE_DIR "/examples/truss/object.xxx", dir + "/object.xxx",
                               std::filesystem::copy_options::overwrite_existing);
    {
        std::ofstream script(dir + "/script.txt");
        script << "polls 1\nkey Enter\n";
        for (int i = 0; i < delaySteps; ++i) script << "key -\n";
        script << "polls " << frames << "\nkey Esc\n";
    }
    return viewerProcessorSeconds(dir, {{"PC_SCRIPT", "script.txt"}, {"PC_VIDEO", "none"}, {"PC_DISPLAY", "display"},
                                        {"PC_MOUSE", "0"}, {"PC_TRACE", ""}, {"PC_RECORD", record ? "truss.gif" : ""}});
}

long recordingBytes() {
    struct stat status {};
    return stat((scratchDir() + "/truss.gif").c_str(), &status) == 0 ? long(status.st_size) : -1;
}

// The processor time of a spinning frame with the recorder on, against the same run without;
// the frames that the few-frames run spends on start-up and the title are taken off.
void spinningFrame(benchmark::State& state, int delaySteps) {
    constexpr int fewFrames = 50, manyFrames = 1050;
    double plain = 0, recorded = 0;
    for (auto _ : state) {
        double plainFew = runTruss(fewFrames, delaySteps, false), plainMany = runTruss(manyFrames, delaySteps, false);
        double recordedFew = runTruss(fewFrames, delaySteps, true), recordedMany = runTruss(manyFrames, delaySteps, true);
        if (plainFew < 0 || plainMany < 0 || recordedFew < 0 || recordedMany < 0) {
            state.SkipWithError("the viewer run failed");
            return;
        }
        plain = (plainMany - plainFew) / (manyFrames - fewFrames);
        recorded = (recordedMany - recordedFew) / (manyFrames - fewFrames);
        state.SetIterationTime(recorded);
    }
    state.counters["plain_us"] = 1e6 * plain;
    state.counters["recorded_us"] = 1e6 * recorded;
    state.counters["slower_percent"] = 100 * (recorded - plain) / plain;
    const double framesPerRecorded = delaySteps >= 3 ? 1 : 4;  // 20 ms or more: every frame; 5 ms: every fourth
    const double costOfRecordedFrame = (recorded - plain) * framesPerRecorded;
    state.counters["recorded_frame_us"] = 1e6 * costOfRecordedFrame;
    state.counters["full_speed_window_percent"] = 100 * costOfRecordedFrame / realTimeFrameSeconds;
}

void everyFrameRecorded(benchmark::State& state) { spinningFrame(state, 3); }
void defaultFrameDelay(benchmark::State& state) { spinningFrame(state, 0); }
BENCHMARK(everyFrameRecorded)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(defaultFrameDelay)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// The size of 100 frames of the truss turning at 640x480, every frame recorded.
void hundredTrussFrames(benchmark::State& state) {
    for (auto _ : state) {
        if (runTruss(100, 3, true) < 0) {
            state.SkipWithError("the viewer run failed");
            return;
        }
    }
    state.counters["gif_bytes"] = double(recordingBytes());
}
BENCHMARK(hundredTrussFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
