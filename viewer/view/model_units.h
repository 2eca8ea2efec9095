#pragma once
// How the node coordinates of a model file become the viewer's model units.
#include <vector>

#include "viewer/view/model.h"

// Each axis shifted by half its largest value (at least 0, every node counted) and divided by
// 10, truncating; the difference wraps as a 16-bit value would.
void centreAndScaleNodes(std::vector<Node>& nodes);
