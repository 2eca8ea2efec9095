#include "importer/mesh_reader.h"

#include "importer/binary_stl.h"
#include "pc/core/file_policy.h"

#include <assimp/DefaultIOStream.h>
#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

// Assimp reads a file whole and trusts the counts in its header, so the counts are checked here
// first: against the stated limits, and against what the file's size can hold. The text formats
// are also scanned for coordinates that are not finite numbers, which Assimp passes on silently.

namespace {

constexpr size_t longestCheckedLine = 4096;  // the rest of a longer line is passed over
constexpr size_t headerBytes = 65536;        // a PLY header must end within this
constexpr unsigned deepestNode = 256;
constexpr char pointCloudText[] = " holds only points (a point cloud), no faces or lines to draw";

std::string countText(uint64_t n) { return std::to_string(n); }

std::string limitsText() {
    return "the importer reads at most " + countText(meshVertexLimit) + " vertices and " + countText(meshFaceLimit) +
           " faces";
}

// Just the letters A to Z change, whatever the locale, and the length stays the same.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The file's lines in order, each cut to longestCheckedLine characters.
struct LineReader {
    // Borrowed: the reader never closes it.
    std::FILE* file = nullptr;
    char buffer[65536];
    // The bytes from pos up to length are read but not yet handed out; when the two are equal the
    // buffer is refilled.
    size_t length = 0, pos = 0;
    // Lines handed out so far, which makes it the number, from 1, of the line just returned.
    uint64_t lineNumber = 0;
};

// Joins the pieces of a line that crosses a buffer refill. A last line without a newline is still
// returned, and a blank line gives true with empty text; false means there was nothing left to
// read.
bool nextLine(LineReader& reader, std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        if (reader.pos == reader.length) {
            reader.length = std::fread(reader.buffer, 1, sizeof reader.buffer, reader.file);
            reader.pos = 0;
            if (reader.length == 0) break;
        }
        any = true;
        const char* start = reader.buffer + reader.pos;
        const char* end = static_cast<const char*>(std::memchr(start, '\n', reader.length - reader.pos));
        size_t take = end ? static_cast<size_t>(end - start) : reader.length - reader.pos;
        if (line.size() < longestCheckedLine) line.append(start, std::min(take, longestCheckedLine - line.size()));
        // Moves past all the bytes taken, even those the cut left out, and past the newline. A
        // line of 5000 characters so yields its first 4096, and the next call starts on the
        // following line.
        reader.pos += take + (end ? 1 : 0);
        if (end) break;
    }
    if (any) ++reader.lineNumber;
    return any;
}

// The words of a line into out, whose room is kept from line to line.
void splitTokens(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '/' || c == ','; };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
}

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    splitTokens(line, out);
    return out;
}

// The token is this word in any case (word is in lower case).
bool isWord(std::string_view token, std::string_view word) {
    if (token.size() != word.size()) return false;
    for (size_t i = 0; i < token.size(); ++i)
        if ((token[i] >= 'A' && token[i] <= 'Z' ? token[i] - 'A' + 'a' : token[i]) != word[i]) return false;
    return true;
}

// Digits and points alone, after a sign, and too few digits to reach 1e300: a finite number
// (as far as it is one), which most coordinates are, told without strtod.
bool plainlyFinite(std::string_view token) {
    size_t i = token[0] == '+' || token[0] == '-' ? 1 : 0;
    if (i == token.size() || token.size() - i > 300) return false;
    for (; i < token.size(); ++i)
        if ((token[i] < '0' || token[i] > '9') && token[i] != '.') return false;
    return true;
}

// A number that is NaN or infinite as written, or too large to be a double.
bool nonFinite(std::string_view token) {
    if (plainlyFinite(token)) return false;
    std::string text = lowered(token);
    size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (text.compare(sign, 3, "nan") == 0 || text.compare(sign, 3, "inf") == 0) return true;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && !std::isfinite(value);
}

// The reader takes a number's whole part, the digits before its point or exponent, as a 64-bit
// count, and one past 18446744073709551615 wraps round without a word: 1e20 written out is 0.
bool wholePartWraps(std::string_view token) {
    constexpr std::string_view largest = "18446744073709551615";
    size_t from = token[0] == '+' || token[0] == '-' ? 1 : 0;
    size_t to = token.find_first_not_of("0123456789", from);
    std::string_view whole = token.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    return whole.size() > largest.size() || (whole.size() == largest.size() && whole > largest);
}

std::string wrappingError(const std::string& path, uint64_t line, std::string_view token) {
    return shownPath(path) + " line " + std::to_string(line) + ": the coordinate " + std::string(token.substr(0, 40)) +
           " has more whole digits than the reader takes; write it with an exponent";
}

std::string nonFiniteError(const std::string& path, uint64_t line, std::string_view token) {
    return shownPath(path) + " line " + std::to_string(line) + ": the coordinate " + std::string(token.substr(0, 40)) +
           " is not a finite number";
}

// Lines that start a new part of an OBJ mesh, each kind bounded: Assimp spends kilobytes on a
// part, so a million of them, within every other limit, took gigabytes.
struct PartWord {
    std::string_view word;
    uint64_t limit;
    const char* what;
};

constexpr PartWord objPartWords[] = {{"g", 100'000, "groups"},
                                     {"o", 100'000, "objects"},
                                     {"usemtl", 10'000, "material changes"},
                                     {"mtllib", 16, "material libraries"}};

// Where the first token of a line is one of the given words, counts it; checks the numbers
// after a coordinate word. Stops as soon as a count is over its limit.
struct TextScan {
    std::string_view vertexWord;       // the line word of a vertex, or empty when every line is numbers
    std::vector<std::string_view> faceWords;
    uint64_t firstDataLine = 1;        // lines before it are the header
    std::span<const PartWord> parts = {};
};

bool scanText(const std::string& path, std::FILE* file, const TextScan& scan, std::string& error) {
    auto reader = std::make_unique<LineReader>();
    reader->file = file;
    std::string line;
    std::vector<std::string_view> words;
    uint64_t vertices = 0, faces = 0;
    std::vector<uint64_t> parts(scan.parts.size());
    while (nextLine(*reader, line)) {
        if (reader->lineNumber < scan.firstDataLine) continue;
        splitTokens(line, words);
        if (words.empty() || words[0][0] == '#') continue;
        bool coordinates = scan.vertexWord.empty();
        if (!coordinates && isWord(words[0], scan.vertexWord)) {
            coordinates = true;
            ++vertices;
        } else {
            for (std::string_view word : scan.faceWords) faces += isWord(words[0], word);
            for (size_t k = 0; k < parts.size(); ++k) {
                if (!isWord(words[0], scan.parts[k].word) || ++parts[k] <= scan.parts[k].limit) continue;
                error = shownPath(path) + " holds more than " + countText(scan.parts[k].limit) + " " +
                        scan.parts[k].what + "; the importer reads at most " + countText(scan.parts[k].limit);
                return false;
            }
        }
        if (vertices > meshVertexLimit || faces > meshFaceLimit) {
            error = shownPath(path) + " holds more than " + countText(vertices > meshVertexLimit ? meshVertexLimit : meshFaceLimit) +
                    (vertices > meshVertexLimit ? " vertices" : " faces") + "; " + limitsText();
            return false;
        }
        if (!coordinates) continue;
        for (size_t k = scan.vertexWord.empty() ? 0 : 1; k < words.size(); ++k) {
            if (nonFinite(words[k])) {
                error = nonFiniteError(path, reader->lineNumber, words[k]);
                return false;
            }
            if (wholePartWraps(words[k])) {
                error = wrappingError(path, reader->lineNumber, words[k]);
                return false;
            }
        }
    }
    return true;
}

std::string overLimit(const std::string& path, const char* what, uint64_t count) {
    return shownPath(path) + " holds " + countText(count) + " " + what + "; " + limitsText();
}

std::string beyondSize(const std::string& path, const char* what, uint64_t count, uint64_t size) {
    return shownPath(path) + ": its header claims " + countText(count) + " " + what + ", more than its " + countText(size) +
           " bytes can hold";
}

// Reads digits up to the first other character: "12x" gives 12, while "-3" and an empty token give
// 0.
uint64_t parseCount(std::string_view token) {
    uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return value;
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), uint64_t{1} << 62);
    }
    return value;
}

struct PlyType {
    std::string_view name;
    uint8_t size;
    bool integer, isSigned;
};

constexpr PlyType plyTypes[] = {
    {"char", 1, true, true},     {"uchar", 1, true, false},  {"int8", 1, true, true},     {"uint8", 1, true, false},
    {"short", 2, true, true},    {"ushort", 2, true, false}, {"int16", 2, true, true},    {"uint16", 2, true, false},
    {"int", 4, true, true},      {"uint", 4, true, false},   {"int32", 4, true, true},    {"uint32", 4, true, false},
    {"float", 4, false, true},   {"float32", 4, false, true}, {"double", 8, false, true}, {"float64", 8, false, true}};

const PlyType* plyType(std::string_view name) {
    for (const PlyType& type : plyTypes)
        if (type.name == name) return &type;
    return nullptr;
}

struct PlyProperty {
    const PlyType* count = nullptr;  // of a list; nullptr for a single value
    const PlyType* value = nullptr;
};

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    std::vector<PlyProperty> properties;
};

enum class PlyFormat : uint8_t { none, ascii, littleEndian, bigEndian };

struct PlyHeader {
    PlyFormat format = PlyFormat::none;
    std::vector<PlyElement> elements;
    uint64_t lines = 0;    // of the header, end_header included
    uint64_t bodyStart = 0;
};

std::string plyError(const std::string& path, const std::string& what) { return shownPath(path) + ": " + what; }

// The header line by line up to the line end_header; false with the error when a line is not PLY's.
bool parsePlyHeader(const std::string& path, std::string_view head, bool cut, PlyHeader& header, std::string& error) {
    static constexpr struct {
        std::string_view name;
        PlyFormat format;
    } formats[] = {{"ascii", PlyFormat::ascii},
                   {"binary_little_endian", PlyFormat::littleEndian},
                   {"binary_big_endian", PlyFormat::bigEndian}};
    size_t at = 0;
    while (at < head.size()) {
        size_t next = head.find('\n', at);
        if (next == std::string_view::npos) break;  // a last line without its end is not a header line
        auto words = tokens(head.substr(at, next - at));
        at = next + 1;
        ++header.lines;
        bool magic = header.lines == 1 && words.size() == 1 && words[0] == "ply";
        if (magic || words.empty() || words[0] == "comment" || words[0] == "obj_info") continue;
        if (words[0] == "end_header" && words.size() == 1) {
            header.bodyStart = at;
            if (header.format != PlyFormat::none) return true;
            error = plyError(path, "its PLY header names no format (ascii, binary_little_endian or binary_big_endian)");
            return false;
        }
        if (words[0] == "format") {
            header.format = PlyFormat::none;
            for (const auto& f : formats)
                if (words.size() == 3 && words[1] == f.name) header.format = f.format;
            if (header.format == PlyFormat::none) {
                error = plyError(path, "line " + std::to_string(header.lines) + " of its PLY header is not a known format");
                return false;
            }
        } else if (words[0] == "element" && words.size() == 3) {
            std::string name(words[1].substr(0, 40));
            // Assimp writes past its buffers when an element comes twice.
            for (const PlyElement& e : header.elements)
                if (e.name == name) {
                    error = plyError(path, "its PLY header names the element " + shownPath(name) + " twice");
                    return false;
                }
            header.elements.push_back({name, parseCount(words[2]), {}});
        } else if (words[0] == "property" && !header.elements.empty()) {
            bool list = words.size() == 5 && words[1] == "list";
            bool shaped = list || words.size() == 3;  // a type and a name, or a list's two types and a name
            PlyProperty property{list ? plyType(words[2]) : nullptr, shaped ? plyType(words[list ? 3 : 1]) : nullptr};
            if (!shaped || !property.value || (list && (!property.count || !property.count->integer))) {
                error = plyError(path, "line " + std::to_string(header.lines) + " of its PLY header is not a property of known types");
                return false;
            }
            header.elements.back().properties.push_back(property);
        } else {
            error = plyError(path, "line " + std::to_string(header.lines) + " of its PLY header is not PLY's");
            return false;
        }
    }
    error = plyError(path, cut ? "its PLY header has no end_header line in its first " + std::to_string(headerBytes >> 10) + " KiB"
                               : "its PLY header has no end_header line");
    return false;
}

// The body as the header lays it out, read a block at a time.
struct PlyBody {
    std::FILE* file = nullptr;
    uint64_t left = 0;  // bytes after the current place
    char buffer[65536];
    size_t length = 0, pos = 0;
};

bool plyFill(PlyBody& body) {
    if (body.pos < body.length) return true;
    body.length = std::fread(body.buffer, 1, sizeof body.buffer, body.file);
    body.pos = 0;
    return body.length > 0;
}

bool plySkip(PlyBody& body, uint64_t bytes) {
    if (bytes > body.left) return false;
    body.left -= bytes;
    while (bytes > 0) {
        if (!plyFill(body)) return false;
        size_t take = static_cast<size_t>(std::min<uint64_t>(bytes, body.length - body.pos));
        body.pos += take;
        bytes -= take;
    }
    return true;
}

// A list's count in a binary body; false when the body ends first or the count is negative.
bool plyBinaryCount(PlyBody& body, const PlyType& type, bool bigEndian, uint64_t& count) {
    unsigned char bytes[4];
    for (unsigned i = 0; i < type.size; ++i) {
        if (body.left == 0 || !plyFill(body)) return false;
        bytes[bigEndian ? i : type.size - 1 - i] = static_cast<unsigned char>(body.buffer[body.pos++]);
        --body.left;
    }
    uint64_t value = 0;
    for (unsigned i = 0; i < type.size; ++i) value = value << 8 | bytes[i];
    if (type.isSigned && (bytes[0] & 0x80)) return false;
    count = value;
    return true;
}

// The next word of an ASCII body; false at its end.
bool plyWord(PlyBody& body, std::string& word) {
    word.clear();
    for (;;) {
        if (body.left == 0 || !plyFill(body)) return !word.empty();
        char c = body.buffer[body.pos];
        bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
        if (blank && !word.empty()) return true;
        ++body.pos;
        --body.left;
        if (!blank && word.size() < 64) word += c;
    }
}

// Every record the header announces, each list's count against the bytes left after it and
// all lists together against the corner limit.
bool walkPlyBody(const std::string& path, const PlyHeader& header, std::FILE* file, uint64_t size, std::string& error) {
    auto body = std::make_unique<PlyBody>();
    body->file = file;
    body->left = size - header.bodyStart;
    bool ascii = header.format == PlyFormat::ascii, bigEndian = header.format == PlyFormat::bigEndian;
    uint64_t corners = 0;
    std::string word;
    for (const PlyElement& element : header.elements) {
        uint64_t fixedBytes = 0;
        bool lists = false;
        for (const PlyProperty& p : element.properties) {
            lists = lists || p.count != nullptr;
            fixedBytes += p.value->size;
        }
        auto ended = [&] {
            error = shownPath(path) + " ends within its " + countText(element.count) + " " + shownPath(element.name) + " records";
            return false;
        };
        if (!ascii && !lists) {
            if (!plySkip(*body, element.count * fixedBytes)) return ended();
            continue;
        }
        for (uint64_t r = 0; r < element.count; ++r)
            for (const PlyProperty& p : element.properties) {
                uint64_t count = 1;
                if (p.count) {
                    bool read = ascii ? plyWord(*body, word) : plyBinaryCount(*body, *p.count, bigEndian, count);
                    if (!read) return ended();
                    if (ascii) {
                        if (word.find_first_not_of("0123456789") != std::string::npos) {
                            error = shownPath(path) + ": a list in its " + shownPath(element.name) + " record " + countText(r + 1) +
                                    " has a count that is not a number";
                            return false;
                        }
                        count = parseCount(word);
                    }
                    uint64_t least = ascii ? count * 2 : count * p.value->size;  // "0 " a value in text
                    if (least > body->left + (ascii ? 1 : 0)) {
                        error = shownPath(path) + ": a list in its " + shownPath(element.name) + " record " + countText(r + 1) +
                                " claims " + countText(count) + " values, more than the " + countText(body->left) +
                                " bytes after it can hold";
                        return false;
                    }
                    corners += count;
                    if (corners > meshCornerLimit) {
                        error = shownPath(path) + " holds more than " + countText(meshCornerLimit) + " face corners; " +
                                limitsText();
                        return false;
                    }
                }
                if (!ascii) {
                    if (!plySkip(*body, count * p.value->size)) return ended();
                    continue;
                }
                for (uint64_t k = 0; k < count; ++k)
                    if (!plyWord(*body, word)) return ended();
            }
    }
    return true;
}

// The header exactly, its counts against the limits and the file's size, then the body's
// records and lists; an ASCII body is also scanned for coordinates that are not numbers.
bool checkPly(const std::string& path, std::FILE* file, uint64_t size, std::string& error) {
    std::string head(headerBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file));
    PlyHeader header;
    if (!parsePlyHeader(path, head, size > headerBytes, header, error)) return false;
    bool ascii = header.format == PlyFormat::ascii;
    uint64_t body = size - header.bodyStart, least = 0;
    for (const PlyElement& e : header.elements) {
        bool vertex = e.name == "vertex";
        bool face = e.name == "face" || e.name == "edge";
        if (vertex && e.count > meshVertexLimit) return error = overLimit(path, "vertices", e.count), false;
        if (face && e.count > meshFaceLimit) return error = overLimit(path, "faces", e.count), false;
        if (e.count > std::max(meshVertexLimit, meshFaceLimit))
            return error = overLimit(path, (shownPath(e.name) + " records").c_str(), e.count), false;
        uint64_t recordBytes = 0;
        for (const PlyProperty& p : e.properties) recordBytes += ascii ? 2 : p.count ? p.count->size : p.value->size;
        least += e.count * std::max<uint64_t>(recordBytes, 1);
        if (least > body) {
            error = beyondSize(path, vertex ? "vertices" : face ? "faces" : "records", e.count, size);
            return false;
        }
    }
    if (std::fseek(file, static_cast<long>(header.bodyStart), SEEK_SET) != 0) {
        error = "cannot read " + shownPath(path) + ": " + std::strerror(errno);
        return false;
    }
    if (!walkPlyBody(path, header, file, size, error)) return false;
    if (!ascii) return true;
    std::rewind(file);
    return scanText(path, file, {"", {}, header.lines + 1}, error);
}

// OFF's first word when it is a keyword (OFF, COFF, NOFF, STCNOFF, 4OFF, ...), not a count.
bool offKeyword(std::string_view word) { return word.size() <= 7 && lowered(word).ends_with("off"); }

// OFF: the keyword, then the counts of vertices and faces, then the records.
bool checkOff(const std::string& path, std::FILE* file, uint64_t size, std::string& error) {
    auto reader = std::make_unique<LineReader>();
    reader->file = file;
    std::string line;
    std::vector<std::string> counts;
    bool keyword = false;
    while (counts.size() < 2 && nextLine(*reader, line)) {
        for (std::string_view word : tokens(line)) {
            if (word[0] == '#') break;
            if (!keyword) {
                keyword = true;
                if (offKeyword(word)) continue;  // else the counts stand on the first line
            }
            counts.emplace_back(word);
        }
    }
    if (counts.size() < 2) return true;
    uint64_t vertices = parseCount(counts[0]), faces = parseCount(counts[1]);
    if (vertices > meshVertexLimit) return error = overLimit(path, "vertices", vertices), false;
    if (faces > meshFaceLimit) return error = overLimit(path, "faces", faces), false;
    if (faces == 0 && vertices > 0) {  // Assimp would only say that no face is valid
        error = shownPath(path) + pointCloudText;
        return false;
    }
    constexpr uint64_t leastVertex = 6, leastFace = 4;  // "0 0 0\n" and "1 0\n"
    if (vertices * leastVertex + faces * leastFace > size) {
        error = vertices * leastVertex > size ? beyondSize(path, "vertices", vertices, size)
                                               : beyondSize(path, "faces", faces, size);
        return false;
    }
    std::rewind(file);
    return scanText(path, file, {"", {}, reader->lineNumber + 1}, error);
}

// A binary STL holds its triangle count at byte 80 and 50 bytes a triangle after it.
bool checkStl(const std::string& path, std::FILE* file, uint64_t size, std::string_view head, std::string& error) {
    uint32_t triangles = 0;
    // Copied byte by byte, as the position in the buffer need not be aligned for an integer.
    if (head.size() >= 84) std::memcpy(&triangles, head.data() + 80, 4);
    // A binary file may also begin with "solid", so in that case the size decides: 1000 triangles
    // make exactly 50084 bytes. Anything shorter than 84 bytes is taken as text.
    bool binary = head.size() >= 84 && (!startsWith(lowered(head.substr(0, 5)), "solid") ||
                                         84 + 50 * uint64_t{triangles} == size);
    if (!binary) return scanText(path, file, {"vertex", {"facet"}, 1}, error);
    if (triangles > meshFaceLimit) return error = overLimit(path, "triangles", triangles), false;
    // Bytes after the last triangle are allowed; only too few are an error.
    if (84 + 50 * uint64_t{triangles} > size) return error = beyondSize(path, "triangles", triangles, size), false;
    return true;
}

}  // namespace

bool checkMeshFile(const std::string& path, std::string& error) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot read " + shownPath(path) + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = "cannot read " + shownPath(path) + ": not a regular file";
        return false;
    }
    uint64_t size = static_cast<uint64_t>(info.st_size);
    if (size > meshFileByteLimit) {
        error = shownPath(path) + " is " + countText(size >> 20) + " MiB; the importer reads mesh files of at most " +
                countText(meshFileByteLimit >> 20) + " MiB";
        return false;
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot read " + shownPath(path) + ": " + std::strerror(errno);
        return false;
    }
    std::string head(meshHeadBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    std::rewind(file.get());
    switch (meshFileKind(path, head)) {
    case MeshFileKind::ply: return checkPly(path, file.get(), size, error);
    case MeshFileKind::off: return checkOff(path, file.get(), size, error);
    case MeshFileKind::stl: return checkStl(path, file.get(), size, head, error);
    case MeshFileKind::obj: return scanText(path, file.get(), {"v", {"f", "l", "p"}, 1, objPartWords}, error);
    case MeshFileKind::other: return true;
    }
    return true;
}

MeshFileKind meshFileKind(const std::string& path, std::string_view head) {
    std::string name = lowered(path.substr(path.find_last_of('/') + 1));
    auto extension = [&](std::string_view ext) {
        return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    head = head.substr(0, meshHeadBytes);
    std::string start = lowered(head.substr(0, 8));
    auto firstWord = tokens(head.substr(0, head.find('\n')));
    bool off = !firstWord.empty() && offKeyword(firstWord[0]) && firstWord[0].size() <= 5;
    if (startsWith(start, "ply")) return MeshFileKind::ply;
    if (off || extension(".off")) return MeshFileKind::off;
    if (extension(".stl")) return MeshFileKind::stl;
    if (extension(".obj")) return MeshFileKind::obj;
    return MeshFileKind::other;
}

namespace {

// Assimp opens every file through this, the mesh and what it names (an OBJ's mtllib may name a
// FIFO or a device): only regular files within the size bound, only for reading. The open does
// not wait (O_NONBLOCK), and the file is judged by what was opened.
struct RegularFileStream : Assimp::DefaultIOStream {
    RegularFileStream(std::FILE* file, const char* name) : DefaultIOStream(file, name) {}
};

class RegularFileSystem : public Assimp::DefaultIOSystem {
public:
    // Assimp's own opens the file to see it, which waits on a FIFO.
    bool Exists(const char* name) const override {
        struct stat info;
        return stat(name, &info) == 0 && S_ISREG(info.st_mode);
    }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (std::strpbrk(mode, "wa+")) return nullptr;
        int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return nullptr;
        struct stat info;
        bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                       static_cast<uint64_t>(info.st_size) <= meshFileByteLimit;
        std::FILE* file = regular ? fdopen(fd, "rb") : nullptr;
        if (!file) {
            close(fd);
            return nullptr;
        }
        return new RegularFileStream(file, name);
    }
};

// Every mesh the node tree places, in world coordinates, with the transforms of its nodes.
bool gatherScene(const std::string& path, const aiScene& scene, Mesh& mesh, std::string& error) {
    uint64_t vertices = 0, faces = 0;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        vertices += scene.mMeshes[m]->mNumVertices;
        faces += scene.mMeshes[m]->mNumFaces;
    }
    if (vertices > meshCornerLimit) return error = overLimit(path, "face corners", vertices), false;
    if (faces > meshFaceLimit) return error = overLimit(path, "faces", faces), false;

    struct Placed {
        const aiNode* node;
        aiMatrix4x4 transform;
        unsigned depth;
    };
    mesh.points.reserve(vertices);
    mesh.faceCorners.reserve(3 * faces);
    mesh.faceSizes.reserve(faces);
    std::vector<Placed> pending = {{scene.mRootNode, scene.mRootNode->mTransformation, 0}};
    uint64_t placedFaces = 0;
    while (!pending.empty()) {
        Placed placed = pending.back();
        pending.pop_back();
        const aiNode& node = *placed.node;
        for (unsigned k = 0; k < node.mNumMeshes; ++k) {
            if (node.mMeshes[k] >= scene.mNumMeshes) continue;
            const aiMesh& source = *scene.mMeshes[node.mMeshes[k]];
            if (mesh.points.size() + source.mNumVertices > meshCornerLimit ||
                placedFaces + source.mNumFaces > meshFaceLimit) {
                error = shownPath(path) + " places its meshes more often than the limits allow; " + limitsText();
                return false;
            }
            placedFaces += source.mNumFaces;
            size_t base = mesh.points.size();
            for (unsigned v = 0; v < source.mNumVertices; ++v) {
                aiVector3D p = placed.transform * source.mVertices[v];
                mesh.points.push_back({p.x, p.y, p.z});
            }
            for (unsigned f = 0; f < source.mNumFaces; ++f) {
                const aiFace& face = source.mFaces[f];
                unsigned n = face.mNumIndices;
                bool inRange = std::all_of(face.mIndices, face.mIndices + n,
                                           [&](unsigned i) { return i < source.mNumVertices; });
                if (!inRange || n == 0) continue;
                if (n == 1) {
                    ++mesh.pointPrimitives;
                } else if (n == 2) {
                    mesh.lines.push_back({base + face.mIndices[0], base + face.mIndices[1]});
                } else {
                    if (mesh.faceCorners.size() + n > meshCornerLimit) {
                        error = shownPath(path) + " holds more than " + countText(meshCornerLimit) + " face corners; " +
                                limitsText();
                        return false;
                    }
                    for (unsigned c = 0; c < n; ++c) mesh.faceCorners.push_back(static_cast<uint32_t>(base + face.mIndices[c]));
                    mesh.faceSizes.push_back(n);
                }
            }
        }
        if (placed.depth + 1 >= deepestNode && node.mNumChildren > 0) {
            error = shownPath(path) + ": its node tree is deeper than " + std::to_string(deepestNode);
            return false;
        }
        for (unsigned c = 0; c < node.mNumChildren; ++c) {
            const aiNode* child = node.mChildren[c];
            if (child) pending.push_back({child, placed.transform * child->mTransformation, placed.depth + 1});
        }
    }
    return true;
}

// Assimp keeps coordinates as single-precision numbers: a finite double beyond about 3.4e38
// arrives as infinite, like an infinite or NaN one that no pre-check caught.
bool checkCoordinates(const std::string& path, const Mesh& mesh, std::string& error) {
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const MeshPoint& p = mesh.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = nonFiniteVertexError(path, i);
            return false;
        }
    }
    return true;
}

}  // namespace

std::string nonFiniteVertexError(const std::string& path, uint64_t vertex) {
    return shownPath(path) + ": vertex " + std::to_string(vertex + 1) +
           " has a coordinate that is infinite, not a number, or beyond 3.4e38 (the largest the reader keeps)";
}

bool readCheckedMesh(const std::string& path, Mesh& mesh, std::string& error) {
    Assimp::Importer importer;
    importer.SetIOHandler(new RegularFileSystem);  // the importer owns it
    // No post-processing step: the node tree is walked here, so no step of Assimp's can fail on it.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene || !scene->mRootNode) {
        // Assimp catches what its readers throw, std::bad_alloc too, and keeps only its name.
        std::string reason = importer.GetErrorString();
        if (reason.find("bad_alloc") != std::string::npos) throw std::bad_alloc();
        error = "cannot read " + shownPath(path) + ": " + shownPath(reason);  // it may quote the file
        return false;
    }
    if (!gatherScene(path, *scene, mesh, error)) return false;
    if (mesh.faceSizes.empty() && mesh.lines.empty()) {
        bool points = mesh.pointPrimitives > 0 || !mesh.points.empty();
        error = shownPath(path) + (points ? pointCloudText : " holds no faces or lines to draw");
        return false;
    }
    return checkCoordinates(path, mesh, error);
}

bool readMesh(const std::string& path, Mesh& mesh, std::string& error, CornerPoints corners) {
    if (!checkMeshFile(path, error)) return false;
    BinaryStlReading stl = readBinaryStl(path, mesh, error, corners);
    if (stl != BinaryStlReading::notTaken) return stl == BinaryStlReading::read;
    return readCheckedMesh(path, mesh, error);
}

std::vector<MeshEdge> meshOutlineEdges(const Mesh& mesh) {
    std::vector<MeshEdge> edges;
    edges.reserve(mesh.faceCorners.size() + mesh.lines.size());
    size_t at = 0;
    for (uint32_t n : mesh.faceSizes) {
        for (uint32_t s = 0; s < n; ++s) edges.push_back({mesh.faceCorners[at + s], mesh.faceCorners[at + (s + 1) % n]});
        at += n;
    }
    edges.insert(edges.end(), mesh.lines.begin(), mesh.lines.end());
    return edges;
}

MeshEdges meshOutlines(const Mesh& mesh) { return {mesh.points, meshOutlineEdges(mesh)}; }
