#include "importer/mesh_reader.h"

#include "pc/core/file_policy.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

// Assimp reads a file whole and trusts the counts in its header, so the counts are checked here
// first: against the stated limits, and against what the file's size can hold. The text formats
// are also scanned for coordinates that are not finite numbers, which Assimp passes on silently.

namespace {

constexpr size_t longestCheckedLine = 4096;  // the rest of a longer line is passed over
constexpr size_t headerBytes = 65536;        // a PLY header must end within this
constexpr unsigned deepestNode = 256;

std::string countText(uint64_t n) { return std::to_string(n); }

std::string limitsText() {
    return "the importer reads at most " + countText(meshVertexLimit) + " vertices and " + countText(meshFaceLimit) +
           " faces";
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The file's lines in order, each cut to longestCheckedLine characters.
struct LineReader {
    std::FILE* file = nullptr;
    char buffer[65536];
    size_t length = 0, pos = 0;
    uint64_t lineNumber = 0;
};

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
        reader.pos += take + (end ? 1 : 0);
        if (end) break;
    }
    if (any) ++reader.lineNumber;
    return any;
}

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '/' || c == ','; };
    while (i < line.size()) {
        while (i < line.size() && separator(line[i])) ++i;
        size_t start = i;
        while (i < line.size() && !separator(line[i])) ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// A number that is NaN or infinite as written, or too large to be a double.
bool nonFinite(std::string_view token) {
    std::string text = lowered(token);
    size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (text.compare(sign, 3, "nan") == 0 || text.compare(sign, 3, "inf") == 0) return true;
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    return end != text.c_str() && !std::isfinite(value);
}

std::string nonFiniteError(const std::string& path, uint64_t line, std::string_view token) {
    return shownPath(path) + " line " + std::to_string(line) + ": the coordinate " + std::string(token.substr(0, 40)) +
           " is not a finite number";
}

// Where the first token of a line is one of the given words, counts it; checks the numbers
// after a coordinate word. Stops as soon as a count is over its limit.
struct TextScan {
    std::string_view vertexWord;       // the line word of a vertex, or empty when every line is numbers
    std::vector<std::string_view> faceWords;
    uint64_t firstDataLine = 1;        // lines before it are the header
};

bool scanText(const std::string& path, std::FILE* file, const TextScan& scan, std::string& error) {
    auto reader = std::make_unique<LineReader>();
    reader->file = file;
    std::string line;
    uint64_t vertices = 0, faces = 0;
    while (nextLine(*reader, line)) {
        if (reader->lineNumber < scan.firstDataLine) continue;
        auto words = tokens(line);
        if (words.empty() || words[0][0] == '#') continue;
        bool coordinates = scan.vertexWord.empty();
        if (!coordinates && lowered(words[0]) == scan.vertexWord) {
            coordinates = true;
            ++vertices;
        } else {
            std::string first = lowered(words[0]);
            for (std::string_view word : scan.faceWords) faces += first == word;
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

uint64_t parseCount(std::string_view token) {
    uint64_t value = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return value;
        value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(c - '0'), uint64_t{1} << 62);
    }
    return value;
}

size_t plyTypeSize(std::string_view type) {
    static constexpr struct {
        std::string_view name;
        size_t size;
    } types[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},  {"uint8", 1},   {"short", 2},   {"ushort", 2},
                 {"int16", 2}, {"uint16", 2},  {"int", 4},   {"uint", 4},    {"int32", 4},   {"uint32", 4},
                 {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto& t : types)
        if (t.name == type) return t.size;
    return 1;
}

struct PlyElement {
    std::string name;
    uint64_t count = 0;
    uint64_t leastBytes = 0;  // of one record
};

// The header's counts against the limits and the file's size; the ASCII body is scanned.
bool checkPly(const std::string& path, std::FILE* file, uint64_t size, std::string& error) {
    std::string head(headerBytes, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file));
    size_t end = head.find("end_header");
    size_t bodyStart = end == std::string::npos ? std::string::npos : head.find('\n', end);
    if (bodyStart == std::string::npos) return true;  // Assimp gives its own error
    ++bodyStart;
    bool ascii = false;
    std::vector<PlyElement> elements;
    uint64_t headerLines = 0;
    size_t at = 0;
    while (at < bodyStart) {
        size_t next = head.find('\n', at);
        auto words = tokens(std::string_view(head).substr(at, next - at));
        at = next + 1;
        ++headerLines;
        if (words.empty()) continue;
        if (words[0] == "format" && words.size() > 1) ascii = words[1] == "ascii";
        if (words[0] == "element" && words.size() > 2) elements.push_back({std::string(words[1]), parseCount(words[2]), 0});
        if (words[0] == "property" && !elements.empty()) {
            bool list = words.size() > 1 && words[1] == "list";
            elements.back().leastBytes += ascii ? 2 : plyTypeSize(words.size() > 2 ? words[list ? 2 : 1] : "");
        }
    }
    uint64_t body = size - bodyStart, least = 0;
    for (const PlyElement& e : elements) {
        bool vertex = e.name == "vertex";
        bool face = e.name == "face" || e.name == "edge";
        if (vertex && e.count > meshVertexLimit) return error = overLimit(path, "vertices", e.count), false;
        if (face && e.count > meshFaceLimit) return error = overLimit(path, "faces", e.count), false;
        least += e.count * std::max<uint64_t>(e.leastBytes, 1);
        if (least > body) {
            error = beyondSize(path, vertex ? "vertices" : face ? "faces" : "records", e.count, size);
            return false;
        }
    }
    if (!ascii) return true;
    std::rewind(file);
    return scanText(path, file, {"", {}, headerLines + 1}, error);
}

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
                continue;
            }
            counts.emplace_back(word);
        }
    }
    if (counts.size() < 2) return true;
    uint64_t vertices = parseCount(counts[0]), faces = parseCount(counts[1]);
    if (vertices > meshVertexLimit) return error = overLimit(path, "vertices", vertices), false;
    if (faces > meshFaceLimit) return error = overLimit(path, "faces", faces), false;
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
    if (head.size() >= 84) std::memcpy(&triangles, head.data() + 80, 4);
    bool binary = head.size() >= 84 && (!startsWith(lowered(head.substr(0, 5)), "solid") ||
                                         84 + 50 * uint64_t{triangles} == size);
    if (!binary) return scanText(path, file, {"vertex", {"facet"}, 1}, error);
    if (triangles > meshFaceLimit) return error = overLimit(path, "triangles", triangles), false;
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
    std::string head(512, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    std::rewind(file.get());
    std::string name = lowered(path.substr(path.find_last_of('/') + 1));
    auto extension = [&](std::string_view ext) {
        return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    };
    std::string start = lowered(head.substr(0, 8));
    auto firstWord = tokens(std::string_view(head).substr(0, head.find('\n')));
    bool off = !firstWord.empty() && lowered(firstWord[0]).ends_with("off") && firstWord[0].size() <= 5;
    if (startsWith(start, "ply")) return checkPly(path, file.get(), size, error);
    if (off || extension(".off")) return checkOff(path, file.get(), size, error);
    if (extension(".stl")) return checkStl(path, file.get(), size, head, error);
    if (extension(".obj")) return scanText(path, file.get(), {"v", {"f", "l", "p"}, 1}, error);
    return true;
}

namespace {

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
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        const MeshPoint& p = mesh.points[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
            error = shownPath(path) + ": vertex " + std::to_string(i + 1) + " has a coordinate that is not a finite number";
            return false;
        }
    }
    return true;
}

}  // namespace

bool readMesh(const std::string& path, Mesh& mesh, std::string& error) {
    if (!checkMeshFile(path, error)) return false;
    Assimp::Importer importer;
    // No post-processing step: the node tree is walked here, so no step of Assimp's can fail on it.
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene || !scene->mRootNode) {
        // Assimp catches what its readers throw, std::bad_alloc too, and keeps only its name.
        std::string reason = importer.GetErrorString();
        if (reason.find("bad_alloc") != std::string::npos) reason = "out of memory";
        error = "cannot read " + shownPath(path) + ": " + reason;
        return false;
    }
    if (!gatherScene(path, *scene, mesh, error)) return false;
    if (mesh.faceSizes.empty() && mesh.lines.empty()) {
        error = shownPath(path) + (mesh.pointPrimitives > 0 ? " holds only points, no faces or lines to draw"
                                                 : " holds no faces or lines to draw");
        return false;
    }
    return true;
}

MeshEdges meshOutlines(const Mesh& mesh) {
    MeshEdges edges;
    edges.points = mesh.points;
    size_t at = 0;
    for (uint32_t n : mesh.faceSizes) {
        for (uint32_t s = 0; s < n; ++s) edges.edges.push_back({mesh.faceCorners[at + s], mesh.faceCorners[at + (s + 1) % n]});
        at += n;
    }
    edges.edges.insert(edges.edges.end(), mesh.lines.begin(), mesh.lines.end());
    return edges;
}
