#include "viewer/view/hidden_line.h"
// STUB
void hideFill(Viewer&) {}
