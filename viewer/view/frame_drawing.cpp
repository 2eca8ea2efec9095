#include "viewer/view/frame_drawing.h"
// STUB
void buildDrawList(Viewer&) {}
void sortDrawList(Viewer&) {}
void drawModel(Viewer&) {}
