#include "importer/import_heap.h"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>

namespace {

constexpr int heldBlockBytes = 32 << 20;        // blocks up to this come from the heap
constexpr int heldFreeBytes = 1 << 30;          // free memory kept at the heap's top
constexpr int usualThresholdBytes = 128 << 10;  // the C library's own starting values

}  // namespace

void holdFreedMemory() {
    mallopt(M_MMAP_THRESHOLD, heldBlockBytes);
    mallopt(M_TRIM_THRESHOLD, heldFreeBytes);
}

void releaseFreedMemory() {
    mallopt(M_TRIM_THRESHOLD, usualThresholdBytes);
    mallopt(M_MMAP_THRESHOLD, usualThresholdBytes);
    malloc_trim(0);
}

#else

void holdFreedMemory() {}
void releaseFreedMemory() {}

#endif
