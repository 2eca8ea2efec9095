#pragma once
// The importer's hash tables take a key's bits mixed, so that nearby coordinates spread over
// the slots (the finaliser of a well-known 64-bit hash).
#include <cstdint>

inline uint64_t mixed(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return h;
}
