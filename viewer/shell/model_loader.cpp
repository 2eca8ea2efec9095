#include "viewer/shell/model_loader.h"
// STUB
void loadModel(Viewer&) {}
