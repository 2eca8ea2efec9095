#pragma once
// The BGI-like graphics layer: viewport, colours, styles, lines, rectangles, fills and
// the 8x8 text, drawn into display memory. Each call writes its trace line.
// Like the library it stands for, its state is the one current graphics context.
#include <cstdint>

struct Pc;

// Built-in drivers that registerbgidriver can make known.
enum BgiDriver { CGA_driver, EGAVGA_driver, HERC_driver };

// Driver numbers as detection gives them.
enum : int {
    DETECT = 0, CGA = 1, MCGA = 2, EGA = 3, EGA64 = 4, EGAMONO = 5,
    IBM8514 = 6, HERCMONO = 7, ATT400 = 8, VGA = 9, PC3270 = 10,
};

// Result codes of graphresult; grNoWindow is this machine's own: the window could not be opened.
enum : int {
    grOk = 0, grNotDetected = -2, grFileNotFound = -3, grInvalidMode = -10, grError = -11, grNoWindow = -12,
};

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
void floodfill(int x, int y, int border);
void fillpoly(int count, const int* points);  // count (x, y) pairs
void outtextxy(int x, int y, const char* text);
int textwidth(const char* text);
void closegraph();

// True between a successful initgraph and closegraph.
bool graphicsModeOn();
