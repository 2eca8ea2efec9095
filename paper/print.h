#pragma once
// A printer capture printed into files: a PDF of one page a sheet, PNG pictures of the sheets,
// or one PNG strip of the print line. escp-render and volmark's print into a file both
// print through here, so their pages are the same dot for dot.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "paper/escp.h"

struct PrintTarget {
    std::string path;                 // ends in .pdf (any case): a PDF; otherwise PNG
    const EscpPaper* sheet = nullptr;  // nullptr: a PDF on letter, a PNG as one strip
    bool paperLook = false;           // 360 dpi, round dots 1/72 inch across
};

struct PrintOutcome {
    bool ok = false;
    int readError = 0;  // errno of a failed read of the capture
    std::string error;  // a failed write: "PATH: reason"
    int pages = 0;      // pages written
    EscpReport report;  // what the capture held that the pages do not show
};

// True when the target's path names a PDF.
bool printTargetIsPdf(const PrintTarget& target);
// The paper a target prints on.
const EscpPaper& printTargetPaper(const PrintTarget& target);
// The file of sheet `number` of a PNG print on sheets: OUTPUT.png becomes OUTPUT-N.png;
// a name without .png gets -N at its end.
std::string printSheetFileName(const std::string& output, int number);

// Prints the capture read from a file, or held in memory. Each file is written whole: one that
// could not be completed is never given its name, and an old file of that name stays as it was.
PrintOutcome printCaptureFile(FILE* capture, const PrintTarget& target);
PrintOutcome printCaptureBytes(const uint8_t* bytes, size_t size, const PrintTarget& target);
