#pragma once
// PC_LPT1=page.pdf (or .png): the print rendered into the pages a printer would give.
#include "pc/core/printer_port.h"

// Renders what reached the port into its page file, as escp-render renders a capture on letter
// sheets, and says on standard error where the print went and on how many sheets. False when
// the page could not be written (the run then ends as not printed); true when it was, or when
// the port prints into no page or nothing reached it.
bool printIntoPage(const PrinterPort& port);
