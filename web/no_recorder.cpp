// The recorder's entries for the web build, which has no giflib: nothing is recorded there.
#include "pc/core/recorder.h"

bool recorderStart(Pc&, const std::string& path, RecordStart, std::string& error) {
    error = "cannot record to " + path + ": the web build writes no GIF files";
    return false;
}

void recorderWait(Pc&, int) {}

bool recorderStop(Pc&, std::string&) { return true; }

void recorderBeforeModeChange(Pc&) {}

bool recorderRunning(const Pc&) { return false; }
