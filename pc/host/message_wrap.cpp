/*
 * Breaks text into lines piece by piece, copying each input line into a new string.
 */
#include "pc/host/message_wrap.h"

std::string wrapToColumns(const std::string& text, size_t columns) {
    if (columns == 0) return text;
    std::string wrapped;
    size_t lineStart = 0;
    while (lineStart <= text.size()) {
        size_t lineEnd = text.find('\n', lineStart);
        const bool lastLine = lineEnd == std::string::npos;
        if (lastLine) lineEnd = text.size();
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        while (line.size() > columns) {
            // The search may land on index `columns` itself, because that space is dropped: "hello
            // world" at 5 gives "hello" and "world". A space at index 0 does not count, as it
            // would leave an empty line.
            size_t cut = line.rfind(' ', columns);
            const bool atSpace = cut != std::string_view::npos && cut > 0;
            if (!atSpace) cut = columns;
            wrapped.append(line.substr(0, cut)).push_back('\n');
            line.remove_prefix(atSpace ? cut + 1 : cut);
        }
        wrapped.append(line);
        if (lastLine) break;
        wrapped.push_back('\n');
        lineStart = lineEnd + 1;
    }
    return wrapped;
}
