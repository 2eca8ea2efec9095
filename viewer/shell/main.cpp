// morvex: animates the wireframe model of object.xxx.
#include "pc/pc.h"
#include "viewer/shell/program.h"

int main() {
    static Pc pc;
    pcStart(pc, "morvex", ProgramKind::viewer);
    runViewer(pc);
}
