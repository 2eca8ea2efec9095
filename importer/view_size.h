#pragma once
// The size of an imported model: as large as the viewer's starting turn allows, found by
// running that turn through the viewer's own projection, without a window.
#include "importer/wire_model.h"

// The graphics mode a model is sized for: its largest coordinates (VGA's unless told).
struct ViewScreen {
    int maxX = 639, maxY = 479;
};

// Where the model's points go on the screen through the starting turn.
struct TurnExtent {
    bool clipped = false;           // some point came too near the eye
    int left = 0, top = 0, right = 0, bottom = 0;  // in the drawing viewport, over every frame
    int widest = 0, tallest = 0;    // the largest span of one frame
};

// The model's points as the viewer loads them, turned from the defaults of Reset with no key
// pressed through a whole turn of 360 frames.
TurnExtent startingTurnExtent(const WireModel& model, const ViewScreen& screen);
// The model scaled as large as it can be while through the starting turn it stays clear of
// the drawing area's edge and spans at most two thirds of its width or height; nodes that come
// to coincide are merged.
WireModel sizedForStartingTurn(const WireModel& model, const ViewScreen& screen);
