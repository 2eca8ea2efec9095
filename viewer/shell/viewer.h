#pragma once
// Everything the viewer keeps for the whole run, in one record.
#include <cstdint>

#include "pc/machine/pc.h"
#include "viewer/ui/commands.h"
#include "viewer/view/draw_list.h"
#include "viewer/view/model.h"
#include "viewer/view/screen.h"
#include "viewer/view/trig_tables.h"
#include "viewer/view/vertex_tables.h"
#include "viewer/view/view_state.h"

struct Viewer {
    Pc* pc = nullptr;  // the machine it runs on
    Screen screen;
    Model model;
    TrigTables trig;
    VertexTables vertices;
    ViewState view;
    int16_t resetPending = 0;
    int16_t redraw = 0;
    int16_t command = cmdNone;
    int16_t hideNoted = 0;  // the note about a model without triangles is given once
    DrawState draw;
};
