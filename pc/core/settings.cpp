/*
 * Turns environment variables into one Settings value, or into an error that names the variable,
 * its value and what it takes. processEnvironment copies the process's variables into a list, and
 * parseSettings works on the list it is given alone, so any list can be tried. A variable that is
 * unset or empty leaves its default in place. The first invalid value ends the parse, and ok is
 * set only after the last check.
 */
#include "pc/core/settings.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

extern char** environ;

namespace {

// The message for PC_LPT1_FAULTS spells out the same numbers, so a change here needs one there.
constexpr int dosErrorsOfFaults[] = {24, 25, 27, 57, 68};

// Null means unset or empty, so callers need one test. An empty first entry also hides a later one
// of the same name. The pointer leads into env and lasts only while env is unchanged.
const char* lookup(const Environment& env, const char* name) {
    for (const auto& [key, value] : env)
        if (key == name) return value.empty() ? nullptr : value.c_str();  // the first one, as getenv finds it
    return nullptr;
}

// Control characters are written as escapes, so a value with a line break still gives one line.
std::string quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        // A plain char may be signed, which would make bytes from 0x80 negative and the table
        // index wrong. Those bytes pass unchanged, so UTF-8 stays readable; 0x1B becomes \x1B.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7F) out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
        else out += c;
    }
    return out + "\"";
}

std::string badValue(const char* variable, std::string_view value, const char* takes) {
    return std::string(variable) + "=" + quoted(value) + " is not valid: it takes " + takes;
}

// Empty items are kept, so "9000,,2800" gives three and the parser of the items refuses the middle
// one; a comma at the end fails likewise. The items are views into text and must not outlive it.
std::vector<std::string_view> splitCommas(std::string_view text) {
    std::vector<std::string_view> items;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) return items;
        start = comma + 1;
    }
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// 1 to 4 hexadecimal digits, an optional 0x in front.
bool parseHexWord(std::string_view text, uint16_t& value) {
    // More than 2 characters are required, so "0x" alone keeps its x and fails as a digit. The
    // length is checked after the prefix is gone: 4 digits fit 16 bits exactly.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty() || text.size() > 4) return false;
    uint32_t result = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        result = result * 16 + static_cast<uint32_t>(digit);
    }
    value = static_cast<uint16_t>(result);
    return true;
}

// A decimal number from 1 to 4294967295.
bool parseUnit(std::string_view text, uint32_t& value) {
    // Ten digits cannot overflow the 64-bit sum, so the range is tested once at the end:
    // 4294967296 gets that far and is refused. Leading zeros count as digits, and "03" is 3.
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result < 1 || result > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(result);
    return true;
}

// Compares the text, not a number, so "024" and "+24" are refused.
bool parseDosError(std::string_view text, int& value) {
    for (int error : dosErrorsOfFaults)
        if (text == std::to_string(error)) {
            value = error;
            return true;
        }
    return false;
}

std::string defaultDisplayPath(const Environment& env) {
    // A relative XDG_RUNTIME_DIR is ignored, as the XDG rules say.
    const char* runtime = lookup(env, "XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') return std::string(runtime) + "/pc-display";
    return {};  // in a folder of the user's own in the temporary folder, made when the display is opened
}

// The short form PC_DISPLAY=N, 1 to 99 without a leading 0; 0 for anything else (a path: "./2" is one).
int displayNumberNamed(std::string_view value) {
    // "42" gives 42, while "0", "07" and "100" give 0 and are then used as paths.
    if (value.empty() || value.size() > 2 || value[0] < '1' || value[0] > '9') return 0;
    int number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return number;
}

// Starts from a fresh result, so settings read before the error are not handed out.
SettingsResult failure(std::string error) {
    SettingsResult result;
    result.error = std::move(error);
    return result;
}

}  // namespace

// Display 1 is the default path itself; display 3 gets "-3" at its end.
std::string numberedDisplayPath(const std::string& defaultPath, int number) {
    return number <= 1 ? defaultPath : defaultPath + "-" + std::to_string(number);
}

SettingsResult parseSettings(const Environment& env) {
    SettingsResult result;
    Settings& s = result.settings;

    if (const char* value = lookup(env, "PC_ADAPTER")) {
        const AdapterInfo* named = adapterNamed(value);
        if (named) s.adapter = named->adapter;
        if (!named)
            return failure(badValue("PC_ADAPTER", value,
                                 "vga, mcga, ega, ega64, egamono, cga, herc, ibm8514, att400, pc3270 or none"));
    }

    if (const char* value = lookup(env, "PC_VIDEO")) {
        if (std::string_view(value) == "window") s.video = VideoOut::window;
        else if (std::string_view(value) == "none") s.video = VideoOut::none;
        else return failure(badValue("PC_VIDEO", value, "window or none"));
    }

    if (const char* value = lookup(env, "PC_SCALE")) {
        if (std::string_view(value) == "fit") s.integerScale = false;
        else if (std::string_view(value) == "integer") s.integerScale = true;
        else return failure(badValue("PC_SCALE", value, "fit (the largest picture the window holds, the default) or integer"));
    }

    if (const char* value = lookup(env, "PC_MOUSE")) {
        if (std::string_view(value) == "0") s.mouseInstalled = false;
        else if (std::string_view(value) == "1") s.mouseInstalled = true;
        else return failure(badValue("PC_MOUSE", value, "0 (no mouse driver) or 1 (a mouse, the default)"));
    }

    // Paths are taken as they stand; nothing here tests whether they can be opened.
    if (const char* value = lookup(env, "PC_SCRIPT")) s.scriptPath = value;
    if (const char* value = lookup(env, "PC_TRACE")) s.tracePath = value;
    if (const char* value = lookup(env, "PC_RECORD")) s.recordPath = value;
    if (const char* value = lookup(env, "PC_LPT1")) s.lpt1Path = value;
    if (const char* display = lookup(env, "PC_DISPLAY")) {
        s.displayChosen = true;
        s.displayNumber = displayNumberNamed(display);
        // Needed only for a number. When it is empty, displayPath is left alone and displayNumber
        // carries the choice until the folder is known.
        const std::string defaultPath = defaultDisplayPath(env);
        if (s.displayNumber == 0) s.displayPath = display;
        else if (!defaultPath.empty()) s.displayPath = numberedDisplayPath(defaultPath, s.displayNumber);
    } else {
        s.displayPath = defaultDisplayPath(env);
    }
    if (const char* temporary = lookup(env, "TMPDIR"); temporary && temporary[0] == '/') s.temporaryFolder = temporary;

    if (const char* value = lookup(env, "PC_LPT1_STATUS")) {
        for (std::string_view item : splitCommas(value)) {
            uint16_t word;
            // Blanks around an item are allowed, as in "9000, 2800". One bad item refuses the
            // whole list.
            if (!parseHexWord(trimBlanks(item), word))
                return failure(badValue("PC_LPT1_STATUS", value,
                                     "a comma-separated list of hexadecimal AX values of 1 to 4 digits, e.g. 9000,2800"));
            s.lpt1Status.push_back(word);
        }
    }

    if (const char* value = lookup(env, "PC_LPT1_FAULTS")) {
        const char* takes = "a comma-separated list of N:E, N a write unit from 1 and E a DOS error 24, 25, 27, 57 or 68, "
                            "each N once, e.g. 3:27,10:25";
        for (std::string_view item : splitCommas(value)) {
            item = trimBlanks(item);
            size_t colon = item.find(':');
            LptFault fault{};
            // For "3:27" the colon is at 1, giving unit 3 and error 27. Blanks beside the colon
            // and a second colon fail, because both parsers take nothing but their number.
            if (colon == std::string_view::npos || !parseUnit(item.substr(0, colon), fault.unit) ||
                !parseDosError(item.substr(colon + 1), fault.dosError))
                return failure(badValue("PC_LPT1_FAULTS", value, takes));
            for (const LptFault& earlier : s.lpt1Faults)
                if (earlier.unit == fault.unit) return failure(badValue("PC_LPT1_FAULTS", value, takes));
            s.lpt1Faults.push_back(fault);
        }
    }

    result.ok = true;
    return result;
}

Environment processEnvironment() {
    Environment env;
    // environ ends with a null entry and can itself be null, as after clearenv.
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        // Only the first = separates: "A=b=c" gives the name A and the value "b=c". Repeated names
        // stay in order, which lookup relies on to find the first.
        size_t equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        env.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return env;
}
