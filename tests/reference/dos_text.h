#pragma once
// The whole of a file's bytes as a DOS text-mode read gives them, decoded at once: what the
// model loader's block-by-block reader must give.
#include <string>
#include <string_view>

// CR before LF dropped; Ctrl-Z ends the text.
std::string dosText(std::string_view bytes);
