#include "printer/port_writes.h"

#include "printer/dialogues.h"

void openChannel(PrinterRun& run) {
    for (;;) {
        int error = printerPortOpen(run.port);
        if (error == 0) return;
        errorPrompt(run, error);
    }
}

void printerWrite(PrinterRun& run, const uint8_t* bytes, size_t size) {
    // After a failure only what has not reached the device yet goes out again.
    size_t done = 0;
    for (;;) {
        int error = printerPortWrite(run.port, bytes, size, done);
        if (error == 0) return;
        errorPrompt(run, error);
    }
}

void printerWriteByte(PrinterRun& run, uint8_t byte) { printerWrite(run, &byte, 1); }
