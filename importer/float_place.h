#pragma once
// A point's place as the bits of its three float coordinates: two points weld when they are
// one float place bit for bit (a -0 and a +0 are two places).
#include <cstdint>
#include <cstring>

struct FloatPlace {
    uint32_t x, y, z;
};

// A float's bits, by memcpy: the web build's library has no std::bit_cast.
inline uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

inline FloatPlace floatPlace(float x, float y, float z) { return {bitsOf(x), bitsOf(y), bitsOf(z)}; }
