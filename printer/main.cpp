// volmark: prints the picture on the display to an 8-pin ESC/P printer.
#include "printer/volmark.h"

int main(int argc, char** argv) {
    static PrinterRun run;
    runVolmark(run, argc, argv);
}
