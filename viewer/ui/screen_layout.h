#pragma once
// Where things are on the screen: the bar of two button rows at the top, the frame below
// it, the drawing viewport inside the frame. Every division of the screen is made here.
#include "viewer/view/screen.h"

constexpr int buttonColumns = 10;

struct Box {
    int left, top, right, bottom;  // absolute, inclusive
};

struct Span {
    int first, last;  // inclusive
};

struct ScreenLayout {
    Box whole;          // the whole screen
    Box frame;          // the outline below the bar; its top line is the bar's bottom
    Box drawing;        // inside the frame: the viewport of every frame
    int rowSplit;       // a pointer below this y is on the lower row
    Span upperRow, lowerRow;      // the outer outlines of the buttons, y
    int upperLabelY, lowerLabelY;  // the centre lines of the labels
    int columnWidth;
    int titleX, titleY;  // where the title line of start-up begins
};

ScreenLayout screenLayout(const Screen& screen);
// The outer outline of a column's buttons, x: one pixel between neighbours.
Span buttonColumn(const ScreenLayout& layout, int column);
// The x that a column's labels are placed from, each moved left by half its width.
int labelX(const ScreenLayout& layout, int column);
// A box made the current viewport, clipping on.
void setViewportTo(const Box& box);
