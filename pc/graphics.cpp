#include "pc/graphics.h"
#include "pc/pc.h"
// STUB
void graphicsAttach(Pc&) {}
int registerbgidriver(BgiDriver) { return 0; }
void detectgraph(int* driver, int* mode) { *driver = VGA; *mode = 2; }
void initgraph(int*, int*, const char*) {}
int graphresult() { return 0; }
int getmaxx() { return 639; }
int getmaxy() { return 479; }
void cleardevice() {}
void setviewport(int, int, int, int, int) {}
void clearviewport() {}
void setcolor(int) {}
void setlinestyle(int, unsigned, int) {}
void setfillstyle(int, int) {}
void settextjustify(int, int) {}
void rectangle(int, int, int, int) {}
void line(int, int, int, int) {}
void floodfill(int, int, int) {}
void fillpoly(int, const int*) {}
void outtextxy(int, int, const char*) {}
int textwidth(const char* text) { int n = 0; while (text[n]) ++n; return 8 * n; }
void closegraph() {}
bool graphicsModeOn() { return false; }
