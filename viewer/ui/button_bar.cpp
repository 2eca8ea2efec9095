#include "viewer/ui/button_bar.h"
// STUB
void drawButtonBar(Viewer&) {}
int16_t buttonAtPointer(Viewer&) { return -1; }
void flashButton(Viewer&, int16_t) {}
