#pragma once
// Text for a message box on the desktop, whose lines are never wider than the screen.
#include <string>

// Breaks every line longer than `columns` at its last space before them (a word longer than
// a line is broken where the line ends); the line breaks it has are kept.
std::string wrapToColumns(const std::string& text, size_t columns);
