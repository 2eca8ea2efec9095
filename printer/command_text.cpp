/*
 * Turns the program's arguments into one upper-case text and reads a number from its start.
 * modeNumber relies on commandText having removed leading blanks, since readRoundedNumber stops at
 * a blank and gives 0.
 */
#include "printer/command_text.h"

#include <cmath>

std::string commandText(int argc, const char* const* argv) {
    std::string tail;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) tail += ' ';
        tail += argv[i];
    }
    size_t start = tail.find_first_not_of(' ');
    std::string text = start == std::string::npos ? std::string() : tail.substr(start);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

int16_t readRoundedNumber(std::string_view text) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    double value = 0;
    double scale = 0;  // place value of the next fraction digit, 0 before the point
    bool anyDigit = false;
    for (; at < text.size(); ++at) {
        char c = text[at];
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (scale == 0) {
                value = value * 10 + (c - '0');
            } else {
                value += (c - '0') * scale;
                scale /= 10;
            }
        } else if (c == '.' && scale == 0) {
            scale = 0.1;
        } else {
            break;
        }
    }
    if (!anyDigit) return 0;
    // The magnitude is rounded and capped before the sign goes on: -2.5 becomes -3, and the result
    // stays within -32767 to 32767.
    double rounded = std::fmin(std::round(value), 32767.0);
    return static_cast<int16_t>(negative ? -rounded : rounded);
}

// Only two characters count: 123 gives 12, and an empty text gives 0.
int16_t modeNumber(std::string_view commandText) { return readRoundedNumber(commandText.substr(0, 2)); }
