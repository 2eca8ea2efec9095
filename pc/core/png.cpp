/*
 * Writes 16-colour pictures as palette PNGs and reads PNGs back as 8-bit RGB, both through libpng.
 * The writers differ in where the bytes go: pngWriteIndexed begins a file replacement and hands
 * its descriptor to pngWriteIndexedTo, while pngEncodeIndexed collects them in memory; both routes
 * meet in writeWithPng. Reading runs from pngOpenRows through repeated pngReadRow calls to
 * pngCloseRows, and pngRead wraps that sequence for a whole picture. An error in libpng comes back
 * by longjmp, so the helpers that encode and decode each set their own jump target on entry.
 */
#include "pc/core/png.h"

#include <png.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "pc/core/file_policy.h"

namespace {

// 16384 a side, so a picture has at most 2^28 pixels.
constexpr int largestSide = 1 << 14;  // pictures beyond this are refused, not allocated

// The result of fclose is dropped here, so a writer that must know whether the last bytes went out
// has to close the stream itself.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors through longjmp; the message is kept for the caller.
struct PngErrors {
    // Must have been set by a function that is still running when libpng fails; a jump into one
    // that has returned is undefined.
    jmp_buf jump;
    char message[200] = "";
};

// libpng requires that its error handler does not return, hence the longjmp at the end.
void onPngError(png_structp png, png_const_charp message) {
    PngErrors* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    // libpng's reader says only "Read Error" when the file runs out.
    if (std::strcmp(message, "Read Error") == 0) message = "the file ends before the picture does";
    // Its writer says only "Write Error": the failed write's reason (a full disk) says more.
    if (std::strcmp(message, "Write Error") == 0 && errno != 0) message = std::strerror(errno);
    // Copied because the text need not outlive this call; anything beyond 199 characters is cut
    // off.
    std::snprintf(errors->message, sizeof errors->message, "%s", message);
    longjmp(errors->jump, 1);
}

// Given to libpng in place of its default handler, which would print warnings to stderr.
void onPngWarning(png_structp, png_const_charp) {}

// The rows and colour numbers of a picture to write, made before libpng's jumps can happen.
std::vector<png_byte> shownRows(const uint8_t* pixels, int width, int height, bool twoColour) {
    std::vector<png_byte> rows(size_t(width) * size_t(height));
    for (size_t i = 0; i < rows.size(); ++i) {
        // Masking to four bits keeps the number inside the 16-entry palette: 0x1F becomes 15.
        uint8_t colour = pixels[i] & 0x0F;
        rows[i] = twoColour ? (colour >= 2 ? 15 : 0) : colour;
    }
    return rows;
}

// Everything that libpng touches between setjmp and its end lives here, so no destructor
// is skipped by a jump.
bool writeWithPng(FILE* file, const std::vector<png_byte>& rows, int width, int height, PixelAspect aspect,
                  std::string& error) {
    PngErrors errors;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // When png could not be made, info is null too, so one test covers both failures.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = "out of memory";
        return false;
    }
    std::vector<png_bytep> rowPointers(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        rowPointers[size_t(y)] = const_cast<png_bytep>(rows.data() + size_t(y) * size_t(width));
    png_color palette[16];
    for (int i = 0; i < 16; ++i) palette[i] = {standardPalette[i].r, standardPalette[i].g, standardPalette[i].b};
    // Returns 0 at first and nonzero when onPngError jumps back. png and info are not changed
    // between here and the final destroy, which keeps their values defined after a jump.
    if (setjmp(errors.jump)) {
        png_destroy_write_struct(&png, &info);
        error = errors.message;
        return false;
    }
    png_init_io(png, file);
    // Depth 8 rather than 4, because shownRows gives one whole byte to each pixel.
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 16);
    // The unit is left unknown since only the ratio matters: a 640x200 screen gives 12 across to 5
    // down.
    if (aspect.across != 0 && aspect.down != 0) png_set_pHYs(png, info, aspect.across, aspect.down, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    png_write_image(png, rowPointers.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// libpng's state of a picture read row by row; a jump from libpng lands in the procedure
// that called it, each of which holds no object with a destructor across the call.
struct PngRowReader {
    File file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // libpng keeps this member's address from png_create_read_struct on, so a reader must stay
    // where it was allocated.
    PngErrors errors;
    std::vector<png_byte> whole;  // an interlaced picture, which libpng can only give whole
    std::vector<png_byte> row;
};

namespace {

// Reads the header, checks the limits and settles the output format. The size in rows is filled in
// only after everything has succeeded.
bool openWithPng(PngRowReader& reader, PngRows& rows, std::string& error) {
    png_structp& png = reader.png;
    png_infop& info = reader.info;
    if (setjmp(reader.errors.jump)) {
        error = reader.errors.message;
        return false;
    }
    png_init_io(png, reader.file.get());
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (width == 0 || height == 0 || width > largestSide || height > largestSide) {
        error = "picture of " + std::to_string(width) + "x" + std::to_string(height) + " pixels is larger than " +
                std::to_string(largestSide) + "x" + std::to_string(largestSide);
        return false;
    }
    // An interlaced 8192x8192 picture passes the side limit but has 67108864 pixels, above the
    // 33554432 allowed, so it is refused; the message shows the limit as 2^25 >> 20 = 32.
    if (interlaced && uint64_t(width) * height > pngWholePixels) {
        error = "interlaced picture of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is larger than the " + std::to_string(pngWholePixels >> 20) +
                " million pixels an interlaced picture may have (save it without interlacing)";
        return false;
    }
    // Any colour type, depth and transparency to plain 8-bit RGB.
    png_set_expand(png);
    // These requests must come before png_read_update_info, which works out the row size from
    // them. Expanding can turn transparency into an alpha channel, which is then stripped.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    if (interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // pngOpenRows sizes its buffers at three bytes a pixel; with longer rows libpng would write
    // past their ends.
    if (png_get_rowbytes(png, info) != size_t(width) * 3) {
        error = "unexpected pixel layout";
        return false;
    }
    rows.width = int(width);
    rows.height = int(height);
    rows.interlaced = interlaced;
    return true;
}

// The caller owns the pointer vector, so a jump back into this frame skips no destructor.
bool readWholeWithPng(PngRowReader& reader, std::vector<png_bytep>& pointers, std::string& error) {
    if (setjmp(reader.errors.jump)) {
        error = reader.errors.message;
        return false;
    }
    png_read_image(reader.png, pointers.data());
    return true;
}

bool readRowWithPng(PngRowReader& reader, std::string& error) {
    // Set anew for each row: the target of the previous call ended with that call's frame.
    if (setjmp(reader.errors.jump)) {
        error = reader.errors.message;
        return false;
    }
    png_read_row(reader.png, reader.row.data(), nullptr);
    return true;
}

// Runs before any size is multiplied or allocated. It cannot tell how long the array is: the
// caller must supply width x height bytes.
bool pictureWritable(const uint8_t* pixels, int width, int height) {
    return pixels && width > 0 && height > 0 && width <= largestSide && height <= largestSide;
}

}  // namespace

bool pngWriteIndexedTo(int fd, const std::string& name, const uint8_t* pixels, int width, int height, bool twoColour,
                       std::string& error, PixelAspect aspect) {
    if (!pictureWritable(pixels, width, height)) {
        error = name + ": no picture to write";
        return false;
    }
    // The duplicate shares the caller's file offset, so the PNG starts at the current position of
    // fd and leaves it after the last byte.
    const int own = fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the stream's own: the caller's stays open for its commit
    File file(own >= 0 ? fdopen(own, "wb") : nullptr);
    if (!file) {
        error = name + ": " + std::strerror(errno);
        // Closed by hand, as no stream took it over, and only after errno has been used, since
        // close may change it.
        if (own >= 0) close(own);
        return false;
    }
    std::vector<png_byte> rows = shownRows(pixels, width, height, twoColour);
    std::string reason;
    bool written = writeWithPng(file.get(), rows, width, height, aspect, reason);
    if (!written) {
        error = name + ": " + reason;
        return false;
    }
    // stdio may still hold the last bytes, so a full disk can first show here.
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    // Released first because fclose ends the stream even when it fails, and the File must not
    // close it a second time.
    FILE* raw = file.release();
    if (std::fclose(raw) != 0) {
        error = name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool pngEncodeIndexed(const uint8_t* pixels, int width, int height, bool twoColour, std::string& bytes,
                      std::string& error, PixelAspect aspect) {
    if (!pictureWritable(pixels, width, height)) {
        error = "no picture to write";
        return false;
    }
    char* buffer = nullptr;
    size_t size = 0;
    FILE* memory = open_memstream(&buffer, &size);
    if (!memory) {
        error = std::strerror(errno);
        return false;
    }
    bool written = writeWithPng(memory, shownRows(pixels, width, height, twoColour), width, height, aspect, error);
    // fclose stands first so that it runs even after a failed write; it also brings buffer and
    // size up to date before they are read.
    written = std::fclose(memory) == 0 && written;
    if (written) bytes.assign(buffer, size);
    else if (error.empty()) error = "out of memory";
    // The buffer of open_memstream belongs to the caller, so it is freed on success and failure
    // alike.
    std::free(buffer);
    return written;
}

bool pngWriteIndexed(const std::string& path, const uint8_t* pixels, int width, int height, bool twoColour,
                     std::string& error, PixelAspect aspect) {
    if (!pictureWritable(pixels, width, height)) {
        error = shownPath(path) + ": no picture to write";
        return false;
    }
    WholeFile file;
    std::string reason;
    if (!wholeFileBegin(file, path, WriteTarget::file, 0666, reason)) {
        error = shownPath(path) + ": " + reason;
        return false;
    }
    if (!pngWriteIndexedTo(file.fd, shownPath(path), pixels, width, height, twoColour, error, aspect)) {
        wholeFileAbandon(file);  // the old picture stays as it was
        return false;
    }
    if (wholeFileCommit(file, reason)) return true;
    error = shownPath(path) + ": " + reason;
    return false;
}

bool pngOpenRows(const std::string& path, PngRows& rows, std::string& error) {
    // Lets one PngRows be used for several files; its reader must be null or a live one.
    pngCloseRows(rows);
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = shownPath(path) + ": " + std::strerror(errno);
        return false;
    }
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
        png_sig_cmp(signature, 0, sizeof signature) != 0) {
        error = shownPath(path) + ": not a PNG file";
        return false;
    }
    // libpng checks the signature itself, so it has to see those eight bytes again.
    std::rewind(file.get());
    auto reader = std::make_unique<PngRowReader>();
    reader->file = std::move(file);
    reader->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader->errors, onPngError, onPngWarning);
    reader->info = reader->png ? png_create_info_struct(reader->png) : nullptr;
    // rows owns the reader from here on, and each later failure releases it through pngCloseRows.
    rows.reader = reader.release();
    // Stands for a failed creation of png or info; openWithPng replaces it with its own reason.
    std::string reason = "out of memory";
    if (!rows.reader->info || !openWithPng(*rows.reader, rows, reason)) {
        error = shownPath(path) + ": " + reason;
        pngCloseRows(rows);
        return false;
    }
    rows.name = shownPath(path);
    rows.nextRow = 0;
    if (rows.interlaced) {
        PngRowReader& r = *rows.reader;
        r.whole.resize(size_t(rows.width) * size_t(rows.height) * 3);
        std::vector<png_bytep> pointers(size_t(rows.height));
        // Row y begins at byte y x width x 3: for a width of 100, row 2 begins at 600.
        for (int y = 0; y < rows.height; ++y) pointers[size_t(y)] = r.whole.data() + size_t(y) * rows.width * 3;
        if (!readWholeWithPng(r, pointers, reason)) {
            error = rows.name + ": " + reason;
            pngCloseRows(rows);
            return false;
        }
    } else {
        rows.reader->row.resize(size_t(rows.width) * 3);
    }
    return true;
}

bool pngReadRow(PngRows& rows, std::vector<Rgb>& row, std::string& error) {
    if (!rows.reader || rows.nextRow >= rows.height) {
        error = rows.name + ": no more rows";
        return false;
    }
    PngRowReader& r = *rows.reader;
    const png_byte* bytes = nullptr;
    if (rows.interlaced) {
        bytes = r.whole.data() + size_t(rows.nextRow) * rows.width * 3;
    } else {
        std::string reason;
        // libpng hands out rows strictly in order; nextRow only counts them and does not choose
        // the position.
        if (!readRowWithPng(r, reason)) {
            error = rows.name + ": " + reason;
            return false;
        }
        bytes = r.row.data();
    }
    row.resize(size_t(rows.width));
    for (size_t x = 0; x < row.size(); ++x) row[x] = {bytes[3 * x], bytes[3 * x + 1], bytes[3 * x + 2]};
    rows.nextRow++;
    return true;
}

void pngCloseRows(PngRows& rows) {
    if (rows.reader) {
        // Destroyed before the reader, which holds these pointers and the open file. info is null
        // if its creation failed.
        png_destroy_read_struct(&rows.reader->png, rows.reader->info ? &rows.reader->info : nullptr, nullptr);
        delete rows.reader;
    }
    rows.reader = nullptr;
}

bool pngRead(const std::string& path, Picture& picture, std::string& error) {
    PngRows rows;
    if (!pngOpenRows(path, rows, error)) return false;
    // A picture without interlacing can pass pngOpenRows with up to 2^28 pixels, so the limit for
    // whole pictures is checked here as well.
    if (uint64_t(rows.width) * rows.height > pngWholePixels) {
        error = rows.name + ": picture of " + std::to_string(rows.width) + "x" + std::to_string(rows.height) +
                " pixels is larger than the " + std::to_string(pngWholePixels >> 20) + " million pixels read whole";
        pngCloseRows(rows);
        return false;
    }
    // Filled separately and moved out at the end, so a damaged file leaves the caller's picture
    // unchanged.
    Picture read;
    read.width = rows.width;
    read.height = rows.height;
    read.pixels.reserve(size_t(rows.width) * size_t(rows.height));
    std::vector<Rgb> row;
    while (rows.nextRow < rows.height) {
        if (!pngReadRow(rows, row, error)) {
            pngCloseRows(rows);
            return false;
        }
        read.pixels.insert(read.pixels.end(), row.begin(), row.end());
    }
    pngCloseRows(rows);
    picture = std::move(read);
    return true;
}
