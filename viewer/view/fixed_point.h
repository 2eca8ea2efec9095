#pragma once
// Integer rules of the view engine: 16-bit fields that wrap, 32-bit products and sums
// that wrap, divisions that truncate toward zero. All wrap-around goes through unsigned
// types, so no signed overflow ever happens.
#include <cstdint>

// The low 16 bits of a value, read as a two's complement number.
constexpr int16_t low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value))); }

// A 16-bit field plus another, wrapping modulo 2^16.
constexpr int16_t add16(int16_t a, int16_t b) { return low16(static_cast<int32_t>(a) + static_cast<int32_t>(b)); }

constexpr int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t sub32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t mul32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
constexpr int32_t negate32(int32_t a) { return sub32(0, a); }
// A 32-bit shift left by 10 that drops the bits shifted out.
constexpr int32_t shiftLeft10(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 10); }

// Division by 1024 truncating toward zero (-1023 gives 0), never a shift.
constexpr int32_t divide1024(int32_t value) { return value / 1024; }

// Truncating division by a divisor that is never 0 or -1 (the caller guarantees it).
constexpr int32_t divideTruncating(int32_t value, int32_t divisor) { return value / divisor; }

// An angle plus its speed as a 16-bit sum, reduced into 0..359.
constexpr int16_t advanceAngle(int16_t angle, int16_t speed) {
    int16_t reduced = static_cast<int16_t>(add16(angle, speed) % 360);
    return reduced < 0 ? static_cast<int16_t>(reduced + 360) : reduced;
}
