/*
 * Answers each mouse query with zero and ignores requests to hide or move.
 */
#include "pc/mouse.h"
#include "pc/pc.h"
// STUB
int16_t mouseReset(Pc&) { return 0; }
void mouseHide(Pc&) {}
int16_t mouseButtons(Pc&) { return 0; }
int16_t mouseX(Pc&) { return 0; }
int16_t mouseY(Pc&) { return 0; }
void mouseMoveTo(Mouse&, int, int) {}
