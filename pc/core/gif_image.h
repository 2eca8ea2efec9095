#pragma once
// One image of a GIF: its descriptor and its pixels compressed by LZW, code for code and
// byte for byte what giflib's encoder writes, at a fraction of its time (a direct table of
// the strings met instead of giflib's hash table).
#include <cstddef>
#include <cstdint>
#include <vector>

// Appends the image descriptor (no colour table of its own, not interlaced), the code size,
// the codes in sub-blocks of up to 255 bytes and the empty block that ends them. pixels holds
// width x height colour numbers, row after row; only their low codeSize bits (2 to 4) count.
void gifAppendImage(std::vector<uint8_t>& out, int left, int top, int width, int height, const uint8_t* pixels,
                    int codeSize);
