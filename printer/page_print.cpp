/*
 * Turns the bytes a page port has gathered into letter sheets and reports the outcome on standard
 * error. False means a failure already reported; true includes having nothing to print.
 */
#include "printer/page_print.h"

#include <cstdio>

#include "paper/print.h"
#include "pc/core/file_policy.h"

bool printIntoPage(const PrinterPort& port) {
    if (!port.toPage || port.pageBytes.empty()) return true;  // nothing reached the printer
    const PrintTarget target{.path = port.path, .sheet = escpFindSheet("letter")};
    const PrintOutcome outcome = printCaptureBytes(port.pageBytes.data(), port.pageBytes.size(), target);
    if (!outcome.ok) {
        std::fprintf(stderr, "volmark: cannot print into the page: %s\n", outcome.error.c_str());
        return false;
    }
    std::string files = shownPath(port.path);
    // A PDF is one file at the path itself. Otherwise sheets are numbered files, so three are
    // shown as the first name to the third.
    if (!printTargetIsPdf(target)) {
        files = shownPath(printSheetFileName(port.path, 1));
        if (outcome.pages > 1) files += " to " + shownPath(printSheetFileName(port.path, outcome.pages));
    }
    std::fprintf(stderr, "volmark: printed %d sheet%s into %s\n", outcome.pages, outcome.pages == 1 ? "" : "s",
                 files.c_str());
    return true;
}
