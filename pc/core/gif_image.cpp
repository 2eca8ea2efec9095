#include "pc/core/gif_image.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t imageSeparator = 0x2C;
constexpr int longestCode = 4095;  // a code has 12 bits at most; the table is cleared when full

// The codes packed from the low bits up into bytes, the bytes into sub-blocks.
struct CodeWriter {
    std::vector<uint8_t>& out;
    size_t blockAt = 0;  // where the length byte of the sub-block being filled is
    uint64_t bits = 0;
    unsigned bitCount = 0;
};

void startBlock(CodeWriter& writer) {
    writer.blockAt = writer.out.size();
    writer.out.push_back(0);
}

void putByte(CodeWriter& writer, uint8_t byte) {
    if (writer.out[writer.blockAt] == 255) startBlock(writer);
    writer.out.push_back(byte);
    ++writer.out[writer.blockAt];
}

void putCode(CodeWriter& writer, unsigned code, unsigned width) {
    writer.bits |= uint64_t(code) << writer.bitCount;
    writer.bitCount += width;
    while (writer.bitCount >= 8) {
        putByte(writer, uint8_t(writer.bits));
        writer.bits >>= 8;
        writer.bitCount -= 8;
    }
}

// The last bits, then the empty sub-block; a sub-block left empty is not written.
void finish(CodeWriter& writer) {
    while (writer.bitCount > 0) {
        putByte(writer, uint8_t(writer.bits));
        writer.bits >>= 8;
        writer.bitCount = writer.bitCount > 8 ? writer.bitCount - 8 : 0;
    }
    if (writer.out[writer.blockAt] == 0) writer.out.pop_back();
    writer.out.push_back(0);
}

void putWord(std::vector<uint8_t>& out, int value) {
    out.push_back(uint8_t(value & 0xFF));
    out.push_back(uint8_t((value >> 8) & 0xFF));
}

}  // namespace

void gifAppendImage(std::vector<uint8_t>& out, int left, int top, int width, int height, const uint8_t* pixels,
                    int codeSize) {
    out.push_back(imageSeparator);
    putWord(out, left);
    putWord(out, top);
    putWord(out, width);
    putWord(out, height);
    out.push_back(0);  // no colour table of its own, not interlaced

    codeSize = std::clamp(codeSize, 2, 4);
    out.push_back(uint8_t(codeSize));
    const unsigned alphabet = 1u << codeSize, mask = alphabet - 1;
    const unsigned clearCode = alphabet, endCode = clearCode + 1;
    const size_t count = size_t(width) * size_t(height);
    // The colours the image uses, numbered densely: the table's rows hold only those, so that
    // for the few colours of a usual frame the table stays in the nearest cache.
    unsigned used = 0;
    for (size_t i = 0; i < count; ++i) used |= 1u << (pixels[i] & mask);
    uint8_t dense[16] = {};
    unsigned colours = 0;
    for (unsigned colour = 0; colour < alphabet; ++colour)
        if (used & (1u << colour)) dense[colour] = uint8_t(colours++);
    unsigned rowShift = 0;
    while ((1u << rowShift) < colours) ++rowShift;
    // A code's row starts at code << rowShift, and a string is known by where its row starts:
    // the string that the one at row r followed by pixel p makes starts its row at
    // next[r | dense[p]], 0 while there is none (every string's code is above the end code).
    // Each step of the search is then one load. A row is cleared when its code is handed out,
    // the rows of the single pixels whenever the table starts again.
    static thread_local std::vector<uint16_t> next;
    next.resize(size_t(longestCode + 1) << rowShift);
    auto clearRow = [&](unsigned code) {
        std::fill_n(next.begin() + ptrdiff_t(code << rowShift), size_t{1} << rowShift, uint16_t{0});
    };
    auto clearRoots = [&] {
        for (unsigned colour = 0; colour < alphabet; ++colour)
            if (used & (1u << colour)) clearRow(colour);
    };
    clearRoots();
    unsigned nextCode = endCode + 1, codeBits = unsigned(codeSize) + 1, widthLimit = 1u << codeBits;

    CodeWriter writer{out};
    startBlock(writer);
    // As giflib does: a code is written at the width in force, and the width grows after it
    // once the next code to hand out no longer fits.
    auto put = [&](unsigned code) {
        putCode(writer, code, codeBits);
        if (nextCode >= widthLimit && code <= unsigned(longestCode))
            widthLimit = 1u << ++codeBits;
    };
    put(clearCode);
    if (count == 0) {
        put(endCode);
        return finish(writer);
    }
    unsigned current = (pixels[0] & mask) << rowShift;
    for (size_t i = 1; i < count; ++i) {
        const unsigned pixel = pixels[i] & mask;
        uint16_t& string = next[current | dense[pixel]];
        if (string != 0) {
            current = string;
            continue;
        }
        put(current >> rowShift);
        current = pixel << rowShift;
        if (nextCode >= unsigned(longestCode)) {
            put(clearCode);
            nextCode = endCode + 1;
            codeBits = unsigned(codeSize) + 1;
            widthLimit = 1u << codeBits;
            clearRoots();
        } else {
            string = uint16_t(nextCode << rowShift);  // below 4096 << 4: a row start fits 16 bits
            clearRow(nextCode++);
        }
    }
    put(current >> rowShift);
    put(endCode);
    finish(writer);
}
