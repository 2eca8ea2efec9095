#include "importer/binary_stl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

constexpr uint64_t headerBytes = 84;  // 80 of text, then the count
constexpr uint64_t triangleBytes = 50;  // a normal and three corners of three floats, then two bytes
constexpr size_t trianglesAPiece = 1310;  // a read of 64 KB

bool namedStl(const std::string& path) {
    std::string_view name(path);
    name.remove_prefix(name.find_last_of('/') + 1);  // npos + 1 is 0
    if (name.size() <= 4) return false;  // ".stl" alone is no name with that ending
    std::string_view ending = name.substr(name.size() - 4);
    constexpr std::string_view stl = ".stl";
    for (size_t i = 0; i < 4; ++i)
        if ((ending[i] >= 'A' && ending[i] <= 'Z' ? ending[i] - 'A' + 'a' : ending[i]) != stl[i]) return false;
    return true;
}

bool readWhole(int fd, unsigned char* into, size_t bytes) {
    while (bytes > 0) {
        ssize_t got = read(fd, into, bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        into += got;
        bytes -= static_cast<size_t>(got);
    }
    return true;
}

// Assimp places the mesh with its nodes' transforms, which are the identity here: x * 1 plus
// zeros, which turns a coordinate of -0 into +0 and leaves every other finite one as it is.
double placed(float coordinate) { return double(coordinate + 0.0f); }

bool finite(float coordinate) {
    uint32_t bits;
    std::memcpy(&bits, &coordinate, 4);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

// The triangles of a piece, their corners in order; false at a coordinate that is not finite.
bool takeTriangles(const unsigned char* piece, size_t triangles, Mesh& mesh) {
    for (size_t t = 0; t < triangles; ++t) {
        float corners[9];
        std::memcpy(corners, piece + t * triangleBytes + 12, sizeof corners);  // after the normal
        for (float c : corners)
            if (!finite(c)) return false;
        for (size_t k = 0; k < 9; k += 3)
            mesh.points.push_back({placed(corners[k]), placed(corners[k + 1]), placed(corners[k + 2])});
    }
    return true;
}

bool readOpened(int fd, Mesh& mesh) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    unsigned char header[headerBytes];
    if (size > meshFileByteLimit || size < headerBytes || !readWhole(fd, header, sizeof header)) return false;
    uint32_t count;
    std::memcpy(&count, header + 80, 4);
    const uint64_t triangles = count;
    if (triangles == 0 || triangles > meshFaceLimit || headerBytes + triangleBytes * triangles != size) return false;
    mesh.points.reserve(3 * triangles);
    std::vector<unsigned char> piece(trianglesAPiece * triangleBytes);
    for (uint64_t at = 0; at < triangles; at += trianglesAPiece) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(trianglesAPiece, triangles - at));
        if (!readWhole(fd, piece.data(), n * triangleBytes) || !takeTriangles(piece.data(), n, mesh)) return false;
    }
    mesh.faceCorners.resize(3 * triangles);
    for (uint32_t i = 0; i < mesh.faceCorners.size(); ++i) mesh.faceCorners[i] = i;
    mesh.faceSizes.assign(triangles, 3);
    return true;
}

}  // namespace

bool readPlainBinaryStl(const std::string& path, Mesh& mesh) {
    mesh = Mesh{};
    if (!namedStl(path)) return false;
    // As Assimp's files are opened: no wait on a FIFO put in the file's place, judged by what was opened.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool read = false;
    try {
        read = readOpened(fd, mesh);
    } catch (const std::bad_alloc&) {
        // the box reads it then, and says that memory ran out
    }
    close(fd);
    if (!read) mesh = Mesh{};
    return read;
}
