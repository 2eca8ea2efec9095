#include "importer/binary_stl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "importer/float_place.h"
#include "importer/place_table.h"

namespace {

constexpr uint64_t headerBytes = 80, countBytes = 4, triangleBytes = 50;
constexpr uint64_t normalBytes = 12, cornerBytes = 12;
constexpr uint64_t trianglesAPiece = 8192;  // 400 KB read at a time

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

// bytes from offset, all of them, or false (an error, or a file that got shorter).
bool readAt(int fd, void* data, size_t bytes, uint64_t offset) {
    char* at = static_cast<char*>(data);
    while (bytes > 0) {
        ssize_t got = pread(fd, at, bytes, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        bytes -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

// Assimp takes every file it reads for text first: one that starts with a byte order mark of
// UTF-8, UTF-16 or UTF-32 is cut or byte-swapped before its STL reader sees it.
bool startsWithByteOrderMark(std::string_view head) {
    constexpr std::string_view marks[] = {"\xEF\xBB\xBF", "\xFE\xFF", "\xFF\xFE", {"\0\0\xFE\xFF", 4}};
    return std::any_of(std::begin(marks), std::end(marks), [&](std::string_view mark) { return head.starts_with(mark); });
}

// Each corner a point of its own, or one point a float place.
struct CornerPlacing {
    CornerPoints corners;
    PlaceTable<FloatPlace> table;
};

const unsigned char* cornerBytesAt(const std::vector<unsigned char>& piece, uint64_t corner) {
    return piece.data() + corner / 3 * triangleBytes + normalBytes + corner % 3 * cornerBytes;
}

// Assimp places the mesh through its node tree's identity transforms, 1*x + 0*y + 0*z + 0 in
// floats: a finite coordinate stays as it is, except that -0 becomes +0.
void addCorner(CornerPlacing& placing, const float (&xyz)[3], Mesh& mesh) {
    const float x = xyz[0] + 0.0f, y = xyz[1] + 0.0f, z = xyz[2] + 0.0f;
    uint32_t point = static_cast<uint32_t>(mesh.points.size());
    if (placing.corners == CornerPoints::shared) point = placeId(placing.table, floatPlace(x, y, z));
    if (point == mesh.points.size()) mesh.points.push_back({double(x), double(y), double(z)});
    mesh.faceCorners.push_back(point);
}

// The triangles' corners, one piece of the file after another: false when the file got shorter,
// error set at a coordinate that is not finite.
bool readCorners(int fd, uint32_t triangles, const std::string& path, CornerPlacing& placing, Mesh& mesh,
                 std::string& error) {
    std::vector<unsigned char> piece(trianglesAPiece * triangleBytes);
    uint64_t offset = headerBytes + countBytes;
    for (uint64_t done = 0; done < triangles;) {
        uint64_t n = std::min<uint64_t>(trianglesAPiece, triangles - done);
        if (!readAt(fd, piece.data(), n * triangleBytes, offset)) return false;
        for (uint64_t corner = 0; corner < 3 * n; ++corner) {
            float xyz[3];
            std::memcpy(xyz, cornerBytesAt(piece, corner), sizeof xyz);
            if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) {
                error = nonFiniteVertexError(path, mesh.faceCorners.size());
                return true;
            }
            addCorner(placing, xyz, mesh);
        }
        done += n;
        offset += n * triangleBytes;
    }
    return true;
}

}  // namespace

BinaryStlReading readBinaryStl(const std::string& path, Mesh& mesh, std::string& error, CornerPoints corners) {
    OpenFile file{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    struct stat info;
    if (file.fd < 0 || fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return BinaryStlReading::notTaken;
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    std::string head(static_cast<size_t>(std::min<uint64_t>(size, meshHeadBytes)), '\0');
    if (size > meshFileByteLimit || size < headerBytes + countBytes || !readAt(file.fd, head.data(), head.size(), 0) ||
        meshFileKind(path, head) != MeshFileKind::stl || startsWithByteOrderMark(head))
        return BinaryStlReading::notTaken;
    uint32_t triangles = 0;
    std::memcpy(&triangles, head.data() + headerBytes, countBytes);
    if (triangles == 0 || triangles > meshFaceLimit || headerBytes + countBytes + triangleBytes * triangles != size)
        return BinaryStlReading::notTaken;
    // a closed mesh has about one point for two triangles
    mesh.points.reserve(corners == CornerPoints::shared ? size_t{triangles} / 2 + 3 : 3 * size_t{triangles});
    mesh.faceCorners.reserve(3 * size_t{triangles});
    CornerPlacing placing{corners, {}};
    std::string refusal;
    if (!readCorners(file.fd, triangles, path, placing, mesh, refusal) || !refusal.empty()) {
        mesh = Mesh{};
        if (refusal.empty()) return BinaryStlReading::notTaken;
        error = refusal;
        return BinaryStlReading::refused;
    }
    mesh.faceSizes.assign(triangles, 3);
    mesh.pointsOnePlaceEach = corners == CornerPoints::shared;
    return BinaryStlReading::read;
}
