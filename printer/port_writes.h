#pragma once
// The print's way to "lpt1": the channel opened and every write unit, each tried again
// through the error dialogue.
#include <cstddef>
#include <cstdint>

#include "printer/printer_run.h"

// Opens "lpt1", through the error dialogue until it opens.
void openChannel(PrinterRun& run);
// One write unit to the printer, tried again whole through the error dialogue.
void printerWrite(PrinterRun& run, const uint8_t* bytes, size_t size);
void printerWriteByte(PrinterRun& run, uint8_t byte);
