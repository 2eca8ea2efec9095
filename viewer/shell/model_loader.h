#pragma once
// Reads object.xxx from the current directory into the member table.
#include "viewer/shell/viewer.h"

void loadModel(Viewer& viewer);
