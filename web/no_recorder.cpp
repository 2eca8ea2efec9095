// The recorder's entries for the web build, which has no giflib: nothing is recorded there.
#include "pc/core/recorder.h"

bool recorderStart(Recorder&, const RecordingSource&, const std::string& path, RecordStart, std::string& error) {
    error = "cannot record to " + path + ": the web build writes no GIF files";
    return false;
}

void recorderWait(Recorder&, const RecordingSource&, int) {}

bool recorderStop(Recorder&, const RecordingSource&, std::string&) { return true; }

void recorderBeforeModeChange(Recorder&, const RecordingSource&) {}

bool recorderRunning(const Recorder&) { return false; }
