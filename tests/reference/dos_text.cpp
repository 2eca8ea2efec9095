/*
 * Copies the bytes in a single forward pass.
 */
#include "tests/reference/dos_text.h"

namespace {

constexpr char dosEndOfFile = 0x1A;

}  // namespace

std::string dosText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == dosEndOfFile) break;
        // A CR as the very last byte has no LF after it and is kept.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(c);
    }
    return text;
}
