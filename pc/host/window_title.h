#pragma once
// The window's title: the program, what it shows, and which display when that is not plain.
#include <string>

// "morvex: bracket.stl (display 2)": the display is named when it is not the default one, and
// a display shared with another viewer is said.
std::string windowTitle(const std::string& program, const std::string& subject, const std::string& displayName,
                        bool displayShared);
