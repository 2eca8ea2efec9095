#pragma once
// PC_LPT1=page.pdf (or .png): the print rendered into the pages a printer would give.
#include "printer/printer_run.h"

// Renders what reached the port into its page file, as escp-render renders a capture on letter
// sheets, and says on standard error where the print went and on how many sheets. The status
// to end with: a page that cannot be written turns a print into statusNotPrinted.
int printIntoPage(PrinterRun& run, int status);
