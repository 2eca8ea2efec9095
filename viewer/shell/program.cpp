#include "viewer/shell/program.h"
// STUB
void runViewer(Pc& pc) { consoleExit(pc, 0); }
void printBanner(Viewer&) {}
void waitKeyAndExit(Viewer& viewer) { consoleExit(*viewer.pc, 1); }
void reportLimitsAndExit(Viewer& viewer) { waitKeyAndExit(viewer); }
