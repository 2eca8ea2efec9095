#include "printer/page_print.h"

#include <cstdio>

#include "pc/file_policy.h"
#include "tools/escp_output.h"

int printIntoPage(PrinterRun& run, int status) {
    const PrinterPort& port = run.port;
    if (!port.toPage || port.pageBytes.empty()) return status;  // nothing reached the printer
    EscpStream stream;
    escpStartBytes(stream, port.pageBytes.data(), port.pageBytes.size(), *escpFindSheet("letter"));
    const EscpOutput output{.path = port.path, .pdf = escpNamesPdf(port.path), .oneSheetAsNamed = true};
    std::vector<std::string> written;
    std::string error;
    if (!escpWritePages(stream, output, written, error)) {
        std::fprintf(stderr, "volmark: cannot print into the page: %s\n", error.c_str());
        return statusNotPrinted;
    }
    const int sheets = stream.pagesGiven;
    std::string files;
    for (const std::string& file : written) files += (files.empty() ? "" : ", ") + shownPath(file);
    std::fprintf(stderr, "volmark: printed %d sheet%s into %s\n", sheets, sheets == 1 ? "" : "s", files.c_str());
    return status;
}
