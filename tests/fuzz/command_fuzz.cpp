// volmark's command line: arguments (split at NUL bytes) to the command text and its mode number.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/core/video_bios.h"
#include "printer/command_text.h"

// Builds an argument list from the input and takes it through the steps volmark itself uses, from
// command text to mode number to display mode. Each NUL ends an argument: the bytes 3, NUL, NUL, x
// give "3", an empty one and "x", and empty input still gives one empty argument. Pointers are
// collected only once the list is complete, as growing it could move the strings. The number
// reader also gets the raw bytes, NULs included.
int fuzzCommandText(const uint8_t* data, size_t size) {
    std::vector<std::string> arguments{"volmark"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    std::string text = commandText(static_cast<int>(argv.size()), argv.data());
    if (!text.empty() && text[0] == ' ') __builtin_trap();  // leading blanks are gone
    int16_t mode = modeNumber(text);
    printerDisplayMode(mode);
    readRoundedNumber(text);
    readRoundedNumber(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzCommandText(data, size); }
