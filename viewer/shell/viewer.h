#pragma once
// Everything the viewer keeps for the whole run, in one record.
#include <cstdint>

#include "pc/pc.h"
#include "viewer/shell/model.h"
#include "viewer/view/draw_list.h"
#include "viewer/view/trig_tables.h"
#include "viewer/view/vertex_tables.h"
#include "viewer/view/view_state.h"

// Command codes: one for each button of the bar, in order.
enum : int16_t {
    cmdNone = -1,
    cmdLeft = 0, cmdRight, cmdUp, cmdDown, cmdStop, cmdZoomIn, cmdZoomOut, cmdSpeedUp, cmdSlowDown, cmdHelp,
    cmdXPlus, cmdXMinus, cmdYPlus, cmdYMinus, cmdZPlus, cmdZMinus, cmdSmooth, cmdHide, cmdReset, cmdQuit,
};

struct Viewer {
    Pc* pc = nullptr;
    Model model;
    int16_t mousePresent = 0;
    int16_t maxX = 0, maxY = 0;
    int16_t graphDriver = 0;  // as detection gave it; names the adapter in the title
    TrigTables trig;
    VertexTables vertices;
    ViewState view;
    int16_t resetPending = 0;
    int16_t redraw = 0;
    int16_t command = cmdNone;
    DrawState draw;
};
