/*
 * Turns each page's dots into a 1-bit mask, paints it black through cairo and streams the
 * resulting PDF into a file. The calls go open, then pages, then close; the EscpPdf carries the
 * cairo objects, the file and the first write error between them. cairo keeps the address of that
 * EscpPdf for writePiece, so the struct must stay in place until the close. Errors stick in
 * cairo's objects, so the drawing calls go unchecked and endPage looks once a page.
 */
#include "paper/pdf_pages.h"

#include <cairo-pdf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr double pointsPerInch = 72;

// cairo hands the document over in pieces as it makes it.
cairo_status_t writePiece(void* closure, const unsigned char* data, unsigned int length) {
    EscpPdf& pdf = *static_cast<EscpPdf*>(closure);
    while (length > 0) {
        ssize_t put = write(pdf.file.fd, data, length);
        if (put < 0 && errno == EINTR) continue;
        // A write may take only part of the piece, and the loop goes on from there. A return of 0
        // counts as EIO, since retrying it might never end.
        if (put <= 0) {
            if (!pdf.writeError) pdf.writeError = put < 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        data += put;
        length -= unsigned(put);
    }
    return CAIRO_STATUS_SUCCESS;
}

// Bit x of a row of cairo's 1-bit format: 32-bit words, the first pixel in the bit the
// machine's byte order puts first.
void setMaskBit(unsigned char* row, int x) {
    // Pixel 37 is in the word at byte 4 of the row: bit 5 on a little-endian machine, bit 26 on a
    // big-endian one.
    uint32_t word;
    std::memcpy(&word, row + 4 * (x / 32), 4);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    word |= uint32_t(1) << (x % 32);
#else
    word |= uint32_t(0x80000000) >> (x % 32);
#endif
    std::memcpy(row + 4 * (x / 32), &word, 4);
}

// The ink of a picture (colour 0) as a mask image.
cairo_surface_t* inkMask(const std::vector<uint8_t>& picture, int width, int height) {
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
    // A failed surface goes back as it is: the pattern made from it carries the error into the
    // context, where endPage finds it.
    if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) return mask;
    cairo_surface_flush(mask);
    unsigned char* data = cairo_image_surface_get_data(mask);
    int stride = cairo_image_surface_get_stride(mask);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = data + size_t(y) * size_t(stride);
        std::memset(row, 0, size_t(stride));
        for (int x = 0; x < width; ++x)
            if (picture[size_t(y) * size_t(width) + x] == 0) setMaskBit(row, x);
    }
    cairo_surface_mark_dirty(mask);
    return mask;
}

// The errno text comes first because cairo's status says only that a write failed, not why.
std::string failure(const EscpPdf& pdf, cairo_status_t status) {
    return pdf.path + ": " + (pdf.writeError ? std::strerror(pdf.writeError) : cairo_status_to_string(status));
}

bool endPage(EscpPdf& pdf, std::string& error) {
    cairo_show_page(pdf.context);
    cairo_status_t status = cairo_status(pdf.context);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf.surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = failure(pdf, status);
        return false;
    }
    return true;
}

}  // namespace

bool escpPdfOpen(EscpPdf& pdf, const std::string& path, const EscpPaper& sheet, std::string& error) {
    pdf = EscpPdf();
    pdf.path = shownPath(path);
    std::string reason;
    if (!wholeFileBegin(pdf.file, path, WriteTarget::file, 0666, reason)) {
        error = pdf.path + ": " + reason;
        return false;
    }
    pdf.surface = cairo_pdf_surface_create_for_stream(writePiece, &pdf, sheet.widthPoints, sheet.heightPoints);
    pdf.context = cairo_create(pdf.surface);
    // cairo_create on a failed surface gives a context in error, so this one check covers both.
    cairo_status_t status = cairo_status(pdf.context);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = failure(pdf, status);
        escpPdfClose(pdf, reason, true);
        return false;
    }
    return true;
}

bool escpPdfAddPage(EscpPdf& pdf, const EscpPage& page, bool paper, std::string& error) {
    if (escpPageBlank(page)) return endPage(pdf, error);  // nothing to draw: an empty page costs next to nothing
    std::vector<uint8_t> picture = paper ? escpPaperPicture(page) : escpGridPicture(page);
    int width = paper ? page.width * escpPaperScaleX : page.width;
    int height = paper ? page.height * escpPaperScaleY : page.height;
    double across = paper ? escpColumnsPerInch * escpPaperScaleX : escpColumnsPerInch;
    double down = paper ? escpRowsPerInch * escpPaperScaleY : escpRowsPerInch;
    cairo_surface_t* mask = inkMask(picture, width, height);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(mask);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_t* cr = pdf.context;
    cairo_save(cr);
    // Paper look: 72 / 360 = 0.2 points a pixel both ways. Grid: 72 / 120 = 0.6 across and 1 down,
    // so letter's 1020 columns fill its 612 points.
    cairo_scale(cr, pointsPerInch / across, pointsPerInch / down);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_mask(cr, pattern);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(mask);
    return endPage(pdf, error);
}

bool escpPdfClose(EscpPdf& pdf, std::string& error, bool abandon) {
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (pdf.context) cairo_destroy(pdf.context);
    if (pdf.surface) {
        // Finishing sends the document's last pieces through writePiece, so the status is read
        // after it. Destroying an unfinished surface can write too, so the file is abandoned or
        // committed only once the surface is gone.
        if (!abandon) cairo_surface_finish(pdf.surface);
        status = cairo_surface_status(pdf.surface);
        cairo_surface_destroy(pdf.surface);
    }
    pdf.context = nullptr;
    pdf.surface = nullptr;
    bool ok = !abandon && status == CAIRO_STATUS_SUCCESS && !pdf.writeError;
    std::string reason;
    if (!ok) {
        wholeFileAbandon(pdf.file);
    } else if (!wholeFileCommit(pdf.file, reason)) {
        error = pdf.path + ": " + reason;
        return false;
    }
    if (!ok && !abandon) error = failure(pdf, status);
    return ok;
}
