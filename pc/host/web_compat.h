#pragma once
// What the code uses of glibc beyond the C library, for the web build's C library (musl).
// WebAssembly never traps on floating point, so masking its exceptions has nothing to do.
#ifdef __cplusplus
extern "C" inline int fedisableexcept(int) { return 0; }
#endif
