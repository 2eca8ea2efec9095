#pragma once
// A stream's pages written out: one PDF of a page a sheet, or PNG pictures (one a sheet, or
// the one strip). escp-render and volmark's print to a page file write through this alone,
// so the same capture gives the same pages dot for dot.
#include <string>
#include <vector>

#include "tools/escp_page.h"

struct EscpOutput {
    std::string path;     // .pdf: a PDF; anything else: PNG
    bool pdf = false;
    bool paper = false;   // the 360-dpi picture of round dots, not one pixel a dot place
    // A PNG of sheets is PATH-1.png, PATH-2.png, ...; with this set, a print of one sheet is PATH itself.
    bool oneSheetAsNamed = false;
};

// True when a file name ends in .pdf (any case); false for PNG.
bool escpNamesPdf(const std::string& path);
// PATH.png becomes PATH-N.png for sheet N; a name without .png gets -N at its end.
std::string escpSheetFileName(const std::string& path, int number);

// Writes every page of the stream; `written` names the files made, in order. A PDF that
// cannot be finished is removed again when it was new. False with the reason, which names the file.
bool escpWritePages(EscpStream& stream, const EscpOutput& output, std::vector<std::string>& written,
                    std::string& error);
