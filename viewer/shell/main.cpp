// morvex: animates the wireframe model of object.xxx.
#include <new>

#include "pc/pc.h"
#include "viewer/shell/program.h"

int main() {
    static Pc pc;
    try {
        pcStart(pc, "morvex", ProgramKind::viewer);
        runViewer(pc);
    } catch (const std::bad_alloc&) {
        pcFail(pc, 1, "out of memory");  // the last line of defence: the readers bound what they take
    }
}
