// volmark: prints the picture on the display to an 8-pin ESC/P printer.
#include <new>

#include "pc/machine/pc.h"
#include "printer/volmark.h"

int main(int argc, char** argv) {
    static PrinterRun run;
    try {
        runVolmark(run, argc, argv);
    } catch (const std::bad_alloc&) {
        pcFail(run.pc, 1, "out of memory");  // the last line of defence: the readers bound what they take
    }
}
