// A PNG file as pc-display loads it onto the display.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pc/png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
