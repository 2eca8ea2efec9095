#include "viewer/ui/graphics_startup.h"
// STUB
int startGraphics(Viewer& viewer) { viewer.maxX = 639; viewer.maxY = 479; return 0; }
void drawFrame(Viewer&) {}
