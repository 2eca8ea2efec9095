#include "importer/import_heap.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr int heldBlockBytes = 32 << 20;       // blocks up to this come from the heap
constexpr int heldFreeBytes = 1 << 30;         // free memory kept at the heap's top
constexpr int usualThresholdBytes = 128 << 10;  // the C library's own starting values

}  // namespace

void holdFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, heldBlockBytes);
    mallopt(M_TRIM_THRESHOLD, heldFreeBytes);
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
    mallopt(M_TRIM_THRESHOLD, usualThresholdBytes);
    mallopt(M_MMAP_THRESHOLD, usualThresholdBytes);
    malloc_trim(0);
#endif
}
