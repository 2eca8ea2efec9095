#pragma once
// A least-significant-digit radix sort of records by the bits lowBit .. bits of a key below
// 2^bits, 12 bits a pass; records of equal keys keep their order. A record's key is
// sortKey(record); a pass whose digit is the same in every record is skipped.
#include <cstddef>
#include <cstdint>
#include <vector>

inline uint64_t sortKey(uint64_t key) { return key; }

template <class Record>
void radixSort(std::vector<Record>& records, unsigned bits, unsigned lowBit = 0) {
    constexpr unsigned digitBits = 12;
    constexpr uint64_t digitMask = (uint64_t{1} << digitBits) - 1;
    std::vector<Record> other;
    std::vector<size_t> starts;  // off the stack, which is small in the web build
    for (unsigned shift = lowBit; shift < bits; shift += digitBits) {
        starts.assign((size_t{1} << digitBits) + 1, 0);
        for (const Record& r : records) ++starts[((sortKey(r) >> shift) & digitMask) + 1];
        bool oneDigit = false;
        for (size_t d = 1; d <= (size_t{1} << digitBits); ++d) {
            oneDigit |= starts[d] == records.size();
            starts[d] += starts[d - 1];
        }
        if (oneDigit) continue;
        other.resize(records.size());
        for (const Record& r : records) other[starts[(sortKey(r) >> shift) & digitMask]++] = r;
        records.swap(other);
    }
}

// The bits that hold every value up to largest.
inline unsigned bitsFor(uint64_t largest) {
    unsigned bits = 0;
    while (bits < 64 && (largest >> bits) != 0) ++bits;
    return bits;
}
