#pragma once
// The depth sort as first written, a swap at every step: the order of equal keys that the
// viewer's sort must keep, and the reference its speed is measured against.
#include "viewer/view/draw_list.h"

void sortDrawListBySwaps(DrawState& draw);
