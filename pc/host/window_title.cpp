/*
 * Builds the title from left to right, leaving out empty parts; the display's name and the sharing
 * note share one pair of brackets.
 */
#include "pc/host/window_title.h"

std::string windowTitle(const std::string& program, const std::string& subject, const std::string& displayName,
                        bool displayShared) {
    std::string title = program;
    if (!subject.empty()) title += ": " + subject;
    std::string display = displayName.empty() ? "" : "display " + displayName;
    // Without a name the note stands alone: "morvex (shared with another viewer)".
    if (displayShared) display += std::string(display.empty() ? "" : ", ") + "shared with another viewer";
    if (!display.empty()) title += " (" + display + ")";
    return title;
}
