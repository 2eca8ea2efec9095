#pragma once
// The BGI-like graphics layer: viewport, colours, styles, lines, rectangles, fills and
// the 8x8 text, drawn into display memory. Each call writes its trace line.
// Like the library it stands for, its state is the one current graphics context.
#include <cstdint>

#include "pc/core/bgi.h"
#include "pc/core/coloured_line.h"

struct Pc;

// Binds the layer to the machine it draws on; called once before any graphics call.
void graphicsAttach(Pc& pc);

int registerbgidriver(BgiDriver driver);
void detectgraph(int* driver, int* mode);
void initgraph(int* driver, int* mode, const char* path);
int graphresult();
int getmaxx();
int getmaxy();
void cleardevice();
void setviewport(int left, int top, int right, int bottom, int clip);
void clearviewport();
void setcolor(int colour);
void setlinestyle(int style, unsigned pattern, int thickness);
void setfillstyle(int pattern, int colour);
void settextjustify(int horizontal, int vertical);
void rectangle(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
// setcolor(colour) and then line(x1, y1, x2, y2) for each line in turn, in one call: the
// same pixels, state and trace, without the cost of two calls a line.
void colouredLines(const ColouredLine* lines, int count);
void floodfill(int x, int y, int border);
void fillpoly(int count, const int* points);  // count (x, y) pairs
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
void closegraph();

// True while each graphics call writes its trace line.
bool graphicsTraced();
// True between a successful initgraph and closegraph.
bool graphicsModeOn();
