#include "viewer/model/model_text.h"

#include <algorithm>
#include <cstdio>

#include "viewer/view/model_units.h"

// The model text is read field by field with the rules of the C library's formatted input:
// white space before a number is skipped, a comma must follow its number at once, a blank
// skips any white space, and a record stops at the first character that does not fit, the
// next record starting exactly there. A file is read as it is scanned, a block at a time,
// and never past what the counts call for: its size does not matter.

namespace {

constexpr int discardLength = 119;  // a discarded line takes at most this many characters
constexpr char dosEndOfFile = 0x1A;
constexpr size_t fileBlock = 65536;

// The kinds of field in a record pattern.
enum class Field : uint8_t { decimal, integer, real };

constexpr Field countPattern[] = {Field::decimal, Field::decimal};
constexpr Field nodePattern[] = {Field::decimal, Field::decimal, Field::decimal, Field::real, Field::real,
                                 Field::real,    Field::real,    Field::real,    Field::real, Field::real};
constexpr Field memberPattern[] = {Field::integer, Field::integer, Field::real, Field::real,
                                   Field::real,    Field::real,    Field::real, Field::real};
constexpr int maxIntegerFields = 3;

// A model file as DOS text mode reads it, decoded a block at a time.
struct DosFile {
    std::string_view head;  // bytes of the file's start already read, decoded first
    std::FILE* file = nullptr;  // the rest; none when the head is the whole text
    std::string window;  // decoded characters not yet consumed, from the scanner's pos on
    bool carriageReturnHeld = false;  // the block ended in CR: dropped if LF comes next
    bool ended = false;
};

struct Scanner {
    std::string_view text;  // the characters at hand
    size_t pos = 0;
    DosFile* source = nullptr;  // refills text when set
    int clamped = 0;
};

// The next block of the file decoded onto the characters at hand; false at its end.
bool refill(Scanner& s) {
    DosFile& f = *s.source;
    if (f.ended) return false;
    f.window.erase(0, s.pos);
    s.pos = 0;
    char buffer[fileBlock];
    const char* block = buffer;
    size_t got = 0;
    if (!f.head.empty()) {
        block = f.head.data();
        got = f.head.size();
        f.head = {};
    } else if (f.file) {
        got = std::fread(buffer, 1, sizeof buffer, f.file);
    }
    if (got == 0) {
        f.ended = true;
        if (f.carriageReturnHeld) f.window.push_back('\r');
    }
    for (size_t i = 0; i < got; ++i) {
        const char c = block[i];
        if (f.carriageReturnHeld && c != '\n') f.window.push_back('\r');
        f.carriageReturnHeld = false;
        if (c == dosEndOfFile) {
            f.ended = true;
            break;
        }
        if (c == '\r') {
            f.carriageReturnHeld = true;
            continue;
        }
        f.window.push_back(c);
    }
    s.text = f.window;
    return true;
}

// True when count characters are at hand from pos on; reads on as far as needed.
bool have(Scanner& s, size_t count) {
    while (s.text.size() - s.pos < count) {
        if (!s.source || !refill(s)) return false;
    }
    return true;
}

// The character ahead places after pos, or NUL past the end.
char at(Scanner& s, size_t ahead) { return have(s, ahead + 1) ? s.text[s.pos + ahead] : '\0'; }
bool atEnd(Scanner& s) { return !have(s, 1); }
char peek(Scanner& s) { return at(s, 0); }

bool isWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

void skipWhite(Scanner& s) {
    while (!atEnd(s) && isWhite(peek(s))) ++s.pos;
}

// An optional sign; returns true for a minus.
bool readSign(Scanner& s) {
    char c = peek(s);
    if (c != '+' && c != '-') return false;
    ++s.pos;
    return c == '-';
}

// Digits of a base into a 16-bit value; a value beyond 16 bits is clamped and counted.
// Returns false when there is no digit.
bool readDigits(Scanner& s, int base, bool negative, int16_t& out) {
    constexpr int64_t ceiling = 1 << 20;  // far beyond 16 bits, and no overflow however long the digits run
    int64_t value = 0;
    size_t digits = 0;  // counted, not measured by pos: a refill moves pos back to the window's start
    while (!atEnd(s) && digitValue(peek(s)) < base) {
        value = std::min(value * base + digitValue(peek(s)), ceiling);
        ++s.pos, ++digits;
    }
    if (digits == 0) return false;
    if (negative) value = -value;
    int64_t stored = std::clamp<int64_t>(value, INT16_MIN, INT16_MAX);
    if (stored != value) ++s.clamped;
    out = static_cast<int16_t>(stored);
    return true;
}

bool readDecimal(Scanner& s, int16_t& out) {
    skipWhite(s);
    bool negative = readSign(s);
    return readDigits(s, 10, negative, out);
}

// Decimal, hexadecimal after 0x or 0X, octal after a leading 0.
bool readInteger(Scanner& s, int16_t& out) {
    skipWhite(s);
    bool negative = readSign(s);
    if (peek(s) != '0') return readDigits(s, 10, negative, out);
    const char next = at(s, 1);
    if ((next == 'x' || next == 'X') && have(s, 3) && digitValue(at(s, 2)) < 16) {
        s.pos += 2;
        return readDigits(s, 16, negative, out);
    }
    return readDigits(s, 8, negative, out);  // the leading 0 is itself an octal digit
}

// A real number, read and dropped: sign, digits with an optional point, an optional exponent.
bool readReal(Scanner& s) {
    skipWhite(s);
    readSign(s);
    size_t digits = 0;
    while (isDecimalDigit(peek(s))) ++s.pos, ++digits;
    if (peek(s) == '.') {
        ++s.pos;
        while (isDecimalDigit(peek(s))) ++s.pos, ++digits;
    }
    if (digits == 0) return false;
    char e = peek(s);
    if (e == 'e' || e == 'E') {
        size_t afterE = 1;
        if (at(s, afterE) == '+' || at(s, afterE) == '-') ++afterE;
        if (have(s, afterE + 1) && isDecimalDigit(at(s, afterE))) {
            s.pos += afterE;
            while (isDecimalDigit(peek(s))) ++s.pos;
        }
    }
    return true;
}

// One record of a pattern "F, F, ... F ": the integer fields go to out in order.
// Returns how many fields were read before the record ended. The blank that ends the
// pattern is left to the caller: every field skips white space before it anyway, and so
// nothing after the last record is ever read.
template <size_t N>
int readRecord(Scanner& s, const Field (&pattern)[N], int16_t* out) {
    int integers = 0;
    for (size_t k = 0; k < N; ++k) {
        if (k > 0) {
            if (peek(s) != ',' || atEnd(s)) return static_cast<int>(k);
            ++s.pos;
            skipWhite(s);
        }
        bool ok = pattern[k] == Field::real      ? readReal(s)
                  : pattern[k] == Field::decimal ? readDecimal(s, out[integers++])
                                                 : readInteger(s, out[integers++]);
        if (!ok) return static_cast<int>(k);
    }
    return static_cast<int>(N);
}

// Discards the rest of a line, line break included, but never more than 119 characters.
void discardLine(Scanner& s) {
    for (int taken = 0; taken < discardLength && !atEnd(s); ++taken) {
        if (s.text[s.pos++] == '\n') return;  // atEnd made the character at hand
    }
}

}  // namespace

namespace {

ModelParse parseText(Scanner& s) {
    ModelParse parse;
    Model& model = parse.model;
    LoadReport& report = parse.report;

    int16_t counts[2] = {0, 0};
    parse.report.countsUnread = readRecord(s, countPattern, counts) < 2;
    if (!parse.report.countsUnread) skipWhite(s);  // the blank after the counts: a line break is no discard
    model.nodeCount = counts[0];
    parse.memberRecords = counts[1];
    if (counts[0] > nodeLimit || counts[1] > memberLimit) {
        parse.outcome = LoadOutcome::overLimits;
        return parse;
    }

    discardLine(s);
    discardLine(s);

    if (counts[0] < 0) {
        report.negativeNodeCount = true;
        parse.outcome = LoadOutcome::noStorage;
        return parse;
    }
    std::vector<Node> nodes(counts[0], Node{0, 0, 0});
    for (Node& node : nodes) {
        int16_t xyz[maxIntegerFields] = {0, 0, 0};
        if (readRecord(s, nodePattern, xyz) < 3) {
            ++report.nodesIncomplete;
            if (atEnd(s)) report.endedEarly = true;
        }
        node = {xyz[0], xyz[1], xyz[2]};
    }

    centreAndScaleNodes(nodes);

    if (counts[1] < 0) {
        report.negativeMemberCount = true;
        parse.outcome = LoadOutcome::noStorage;
        return parse;
    }
    model.members.reserve(counts[1]);
    for (int i = 0; i < counts[1]; ++i) {
        int16_t ends[maxIntegerFields] = {0, 0, 0};
        int fields = readRecord(s, memberPattern, ends);
        if (fields < 2 && atEnd(s)) report.endedEarly = true;
        bool inRange = fields >= 2 && ends[0] >= 1 && ends[0] <= counts[0] && ends[1] >= 1 && ends[1] <= counts[0];
        if (!inRange) {
            ++report.membersLeftOut;
            continue;
        }
        const Node& a = nodes[ends[0] - 1];
        const Node& b = nodes[ends[1] - 1];
        model.members.push_back({a.x, a.y, a.z, b.x, b.y, b.z});
    }
    model.memberCount = static_cast<int16_t>(model.members.size());
    report.numbersClamped = s.clamped;
    return parse;
}

}  // namespace

ModelParse parseModel(std::string_view text) {
    Scanner s{text};
    return parseText(s);
}

ModelParse parseModelFile(std::FILE* file, std::string_view head) {
    DosFile source;
    source.head = head;
    source.file = file;
    Scanner s;
    s.source = &source;
    return parseText(s);
}

std::string loadWarning(const ModelParse& parse, const std::string& fileName) {
    const LoadReport& r = parse.report;
    std::vector<std::string> parts;
    if (r.negativeNodeCount) parts.push_back("negative node count " + std::to_string(parse.model.nodeCount));
    if (r.negativeMemberCount) parts.push_back("negative member count " + std::to_string(parse.memberRecords));
    if (r.countsUnread) parts.push_back("the first line holds no node and member counts");
    if (r.membersLeftOut > 0) {
        parts.push_back("members left out: " + std::to_string(r.membersLeftOut) + " of " +
                        std::to_string(parse.memberRecords) + " (node number missing or outside 1.." +
                        std::to_string(parse.model.nodeCount) + ")");
    }
    if (r.nodesIncomplete > 0) {
        parts.push_back("node records without three coordinates: " + std::to_string(r.nodesIncomplete) +
                        " (taken as 0)");
    }
    if (r.endedEarly) parts.push_back("the file ends before its last record");
    if (r.numbersClamped > 0) parts.push_back("numbers beyond 16 bits clamped: " + std::to_string(r.numbersClamped));
    if (parts.empty()) return {};
    std::string line = "morvex: " + fileName + ": ";
    for (size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
    return line + "\n";
}
