#pragma once
// The approximate hidden-line picture painted from the last frame's lines.
#include "viewer/view/draw_list.h"

// Fills every face of the lines in the first drawCount slots, outlined in colour 7, with
// the current fill style.
void hideFill(const DrawState& draw);
