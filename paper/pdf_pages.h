#pragma once
// Printed pages as a PDF: one page a sheet, the dots as one 1-bit image mask a page.
#include <cairo.h>

#include <string>

#include "paper/escp.h"

struct EscpPdf {
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    int fd = -1;
    int writeError = 0;  // errno of the first failed write
    bool created = false;  // the file is new: a failure removes it again
    std::string path;
};

// Creates the file (a link or anything but a regular file is refused) with pages of the sheet's size.
bool escpPdfOpen(EscpPdf& pdf, const std::string& path, const EscpPaper& sheet, std::string& error);
// The page at the printer's resolution, or with paper the 360-dpi picture of round dots.
bool escpPdfAddPage(EscpPdf& pdf, const EscpPage& page, bool paper, std::string& error);
// Ends the document and the file; true when every byte was written.
bool escpPdfClose(EscpPdf& pdf, std::string& error);
