// morvex-import: turns a 3-D mesh file (OBJ, STL, PLY, OFF, and whatever else the importer
// reads) into an object.xxx wireframe model for the viewer.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pc/file_policy.h"
#include "tools/wire_model.h"

namespace {

const char usageText[] =
    "usage: morvex-import MESH [-o FILE] [--fit]\n"
    "\n"
    "Writes the edges of a mesh file (OBJ, STL, PLY, OFF, ...) as a morvex model.\n"
    "\n"
    "  -o FILE   write the model to FILE (default: object.xxx in the current\n"
    "            directory, which is never overwritten; an explicit FILE is replaced)\n"
    "  --fit     merge nodes on a growing grid until the model fits the viewer's\n"
    "            limits of 400 nodes and 800 members, instead of refusing it\n"
    "  --help    show this text\n";

struct Options {
    std::string meshPath;
    std::string outputPath = "object.xxx";
    bool outputNamed = false;
    bool fit = false;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "morvex-import: %s\n", message.c_str());
    return 1;
}

// Parses the command line; returns false with an error (empty for --help).
bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            error.clear();
            return false;
        } else if (arg == "--fit") {
            options.fit = true;
        } else if (arg == "-o") {
            if (i + 1 >= argc) {
                error = "-o needs a file name";
                return false;
            }
            options.outputPath = argv[++i];
            options.outputNamed = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + arg + " (see --help)";
            return false;
        } else if (options.meshPath.empty()) {
            options.meshPath = arg;
        } else {
            error = "only one mesh file can be imported at a time";
            return false;
        }
    }
    if (options.meshPath.empty()) {
        error = "no mesh file given (see --help)";
        return false;
    }
    return true;
}

// Every polygon's outline and every line primitive of the scene, in world coordinates.
bool readMesh(const std::string& path, MeshEdges& mesh, std::string& error) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, aiProcess_PreTransformVertices);
    if (!scene || !scene->mRootNode) {
        error = "cannot read " + path + ": " + importer.GetErrorString();
        return false;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* source = scene->mMeshes[m];
        size_t base = mesh.points.size();
        for (unsigned v = 0; v < source->mNumVertices; ++v) {
            const aiVector3D& p = source->mVertices[v];
            mesh.points.push_back({p.x, p.y, p.z});
        }
        for (unsigned f = 0; f < source->mNumFaces; ++f) {
            const aiFace& face = source->mFaces[f];
            unsigned n = face.mNumIndices;
            if (n < 2) continue;  // points carry no lines
            // a line joins its two ends; a polygon closes back to its first corner
            unsigned sides = n == 2 ? 1 : n;
            for (unsigned s = 0; s < sides; ++s) {
                unsigned a = face.mIndices[s], b = face.mIndices[(s + 1) % n];
                if (a >= source->mNumVertices || b >= source->mNumVertices) continue;
                mesh.edges.push_back({base + a, base + b});
            }
        }
    }
    if (mesh.edges.empty()) {
        error = path + " holds no faces or lines to draw";
        return false;
    }
    return true;
}

// A new file is made exclusively, an old regular file replaced through a temporary file
// and a rename, so a failure never leaves half a model; links and devices are refused.
bool writeModelFile(const Options& options, const std::string& text, std::string& error) {
    const std::string& target = options.outputPath;
    if (!options.outputNamed && access(target.c_str(), F_OK) == 0) {
        error = target + " exists already; name the output with -o to replace it";
        return false;
    }
    std::string reason;
    if (writeFileWhole(target, text, reason)) return true;
    error = "cannot write " + shownPath(target) + ": " + reason;
    return false;
}

std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int runImport(int argc, char** argv) {
    Options options;
    std::string error;
    if (!parseOptions(argc, argv, options, error)) {
        if (error.empty()) {
            std::fputs(usageText, stdout);
            return 0;
        }
        return fail(error);
    }
    MeshEdges mesh;
    if (!readMesh(options.meshPath, mesh, error)) return fail(error);

    WireModel model = buildWireModel(mesh, 1);
    if (model.nodes.size() > wireNodeLimit || model.members.size() > wireMemberLimit) {
        if (!options.fit) {
            return fail(baseName(options.meshPath) + " gives " + std::to_string(model.nodes.size()) + " nodes and " +
                        std::to_string(model.members.size()) + " members; the viewer takes at most " +
                        std::to_string(wireNodeLimit) + " nodes and " + std::to_string(wireMemberLimit) +
                        " members (use --fit to merge nodes until it fits)");
        }
        size_t nodesBefore = model.nodes.size(), membersBefore = model.members.size();
        int grid = fitWireModel(mesh, model);
        std::fprintf(stderr,
                     "morvex-import: merged nodes on a grid of %d units: %zu nodes became %zu, %zu members became %zu\n",
                     grid, nodesBefore, model.nodes.size(), membersBefore, model.members.size());
    }
    std::string title = "Imported from " + baseName(options.meshPath) + " by morvex-import";
    if (!writeModelFile(options, formatWireModel(model, title), error)) return fail(error);
    std::printf("%s: %zu nodes, %zu members\n", options.outputPath.c_str(), model.nodes.size(), model.members.size());
    return 0;
}

int main(int argc, char** argv) {
    try {
        return runImport(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("morvex-import: out of memory\n", stderr);  // the last line of defence: the readers bound what they take
        return 1;
    }
}
