// A PNG file as pc-display loads it onto the display.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include <vector>

#include "pc/core/png.h"

namespace {

// Chunk checksums are made right, so that the decoder looks past them at what the chunks hold.
std::vector<uint8_t> withChunkChecksums(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t at = 8;  // after the signature
    while (at + 12 <= bytes.size()) {
        size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        uLong crc = crc32(0, bytes.data() + at + 4, uInt(length + 4));
        uint8_t* out = bytes.data() + at + 8 + length;
        for (int i = 0; i < 4; ++i) out[i] = uint8_t(crc >> (24 - 8 * i));
        at += length + 12;
    }
    return bytes;
}

}  // namespace

int fuzzPng(const uint8_t* input, size_t size) {
    std::vector<uint8_t> file = withChunkChecksums(input, size);
    const uint8_t* data = file.data();
    // A file in memory, read through its path like any other.
    static int fd = memfd_create("png-fuzz", MFD_CLOEXEC);
    static std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) std::abort();
    Picture picture;
    std::string error;
    if (pngRead(path, picture, error)) {
        if (picture.width <= 0 || picture.height <= 0) __builtin_trap();
        if (picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzPng(data, size); }
