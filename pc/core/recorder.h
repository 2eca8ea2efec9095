#pragma once
// Recordings: the screen as an animated GIF. A frame is taken at a wait of the program when
// the picture changed, timed in real time, or in the script's virtual time under a script.
// The file is a complete GIF after every frame, so any ending of the program leaves one.
#include <cstdint>
#include <string>

#include "pc/core/display_memory.h"

struct Recording;  // the open file and the encoder, kept in pc/core/recorder.cpp

struct Recorder {
    Recording* recording = nullptr;  // null: nothing is recorded
};

// What a recording is made from, given at each call: the display, and the clock its frames
// are timed by.
struct RecordingSource {
    const DisplayMemory& display;
    bool scriptTime = false;           // under a script: its virtual time (read when a recording starts)
    uint64_t virtualMilliseconds = 0;  // the script's time now
    int screenWidth = 640, screenHeight = 480;  // the adapter's graphics screen: the size until a graphics mode gives one
};

enum class RecordStart : uint8_t {
    fromNextChange,  // the first frame is the first picture the program draws (PC_RECORD)
    fromNow,         // the screen as it is now is the first frame (a script's record line, pc-display)
};

// Starts recording to path: a new file is created, an existing regular file replaced, a link
// or anything else refused. A recording already running is ended first.
bool recorderStart(Recorder& recorder, const RecordingSource& source, const std::string& path, RecordStart start, std::string& error);

// A wait of the program: a key test, a key read, a button read, a delay. waitMilliseconds is
// how long it may last (-1: until a key comes, 0: a poll), so a picture that stays on the
// screen through a long real wait is taken before it.
void recorderWait(Recorder& recorder, const RecordingSource& source, int waitMilliseconds);

// Takes the last picture and ends the file. False, with a message naming the file and the
// reason, when the recording could not be written completely. Nothing running: true.
bool recorderStop(Recorder& recorder, const RecordingSource& source, std::string& error);

// The screen is about to be cleared for another mode: the picture on it is taken first.
void recorderBeforeModeChange(Recorder& recorder, const RecordingSource& source);

bool recorderRunning(const Recorder& recorder);
