#pragma once
// The approximate hidden-line picture painted from the last frame's lines.
#include "viewer/shell/viewer.h"

void hideFill(Viewer& viewer);
