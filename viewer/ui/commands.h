#pragma once
// The twenty commands, the key tables, the speed number and the help page.
#include <cstdint>

#include "pc/machine/pc.h"
#include "viewer/view/draw_list.h"
#include "viewer/view/screen.h"
#include "viewer/view/view_state.h"

// Command codes: one for each button of the bar, in order.
enum : int16_t {
    cmdNone = -1,
    cmdLeft = 0, cmdRight, cmdUp, cmdDown, cmdStop, cmdZoomIn, cmdZoomOut, cmdSpeedUp, cmdSlowDown, cmdHelp,
    cmdXPlus, cmdXMinus, cmdYPlus, cmdYMinus, cmdZPlus, cmdZMinus, cmdSmooth, cmdHide, cmdReset, cmdQuit,
};

// What a command leaves for the main loop to do.
struct CommandEffect {
    int16_t redraw = 0;      // draw frames from the next pass on
    bool resetView = false;  // the start-up view before the next frame
};

// Key table lookups: a command code, or -1.
int16_t commandForKey(int code);          // an ordinary key, already upper-cased
int16_t commandForExtendedKey(int scan);  // the second code of an extended key

// The command's action and the six speeds clamped; redraw is decided anew.
CommandEffect runCommand(Pc& pc, const Screen& screen, ViewState& view, const DrawState& draw, int16_t code);
// The value in decimal at (1, 1) of the cleared drawing viewport, in the current colour.
void showNumber(int16_t value);
void showHelpPage(Pc& pc, const Screen& screen);
// Empties the keyboard buffer, waits for a key or a mouse button, consumes the whole key.
void waitKeyOrClick(Pc& pc, const Screen& screen);
