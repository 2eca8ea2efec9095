#pragma once
// The command line as the program reads it: the DOS command tail and the number in it.
#include <cstdint>
#include <string>
#include <string_view>

// Everything after the program name as DOS passes it: the arguments joined by single blanks,
// leading blanks removed, letters upper case.
std::string commandText(int argc, const char* const* argv);

// The start of a text read as a decimal number (optional sign, digits, a decimal point),
// up to the first character that cannot continue it, rounded to the nearest integer;
// 0 when no number stands there.
int16_t readRoundedNumber(std::string_view text);

// The display mode number: the first two characters of the command text as a number.
int16_t modeNumber(std::string_view commandText);
