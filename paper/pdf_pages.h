#pragma once
// Printed pages as a PDF: one page a sheet, the dots as one 1-bit image mask a page.
#include <cairo.h>

#include <string>

#include "paper/escp.h"
#include "pc/core/file_policy.h"

struct EscpPdf {
    cairo_surface_t* surface = nullptr;
    cairo_t* context = nullptr;
    WholeFile file;      // written beside its name, renamed into place by a complete close
    int writeError = 0;  // errno of the first failed write
    std::string path;    // as messages show it
};

// Begins the file (a link, anything but a regular file, another user's file is refused) with
// pages of the sheet's size.
bool escpPdfOpen(EscpPdf& pdf, const std::string& path, const EscpPaper& sheet, std::string& error);
// The page at the printer's resolution, or with paper the 360-dpi picture of round dots.
bool escpPdfAddPage(EscpPdf& pdf, const EscpPage& page, bool paper, std::string& error);
// Ends the document; true when every byte was written and the file has its name. Otherwise,
// and when abandon is set, no file is made and an old one stays as it was.
bool escpPdfClose(EscpPdf& pdf, std::string& error, bool abandon = false);
