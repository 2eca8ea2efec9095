// morvex-import: turns a 3-D mesh file (OBJ, STL, PLY, OFF, and whatever else the importer
// reads) into an object.xxx wireframe model for the viewer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "importer/import_heap.h"
#include "importer/mesh_import.h"
#include "pc/core/file_policy.h"

namespace {

// Parses the options, has importMesh turn the mesh into a WireModel, formats that as text and
// writes it out. One Options runs through it all: its import part steers the mesh reading, its
// output part the write. The first failure ends the run, so no model is written unless the import
// succeeded. The reason for a failure travels up to runImport as a string, where fail prints it
// and gives the exit status. Standard output gets the result line, standard error the errors and
// the fit report.
const char usageText[] =
    "usage: morvex-import MESH [-o FILE] [--fit] [--up y|z] [--keep-flat]\n"
    "                     [--edges all|features[=DEGREES]] [--triangulate]\n"
    "\n"
    "Writes the edges of a mesh file (OBJ, STL, PLY, OFF, ...) as a morvex model,\n"
    "upright and sized to fill the viewer's starting view.\n"
    "\n"
    "  -o FILE      write the model to FILE (default: object.xxx in the current\n"
    "               directory, which is never overwritten; an explicit FILE is replaced)\n"
    "  --fit        simplify the mesh's triangles until the model fits the viewer's\n"
    "               limits of 400 nodes and 800 members, instead of refusing it\n"
    "  --up y|z     the mesh's up axis (default: by its format; STL, 3MF, AMF,\n"
    "               Blender, 3DS and a few more are Z-up, the others Y-up)\n"
    "  --keep-flat  draw the edges between two triangles of one plane too (the\n"
    "               diagonal of a square face), which are left out by default\n"
    "  --edges features[=DEGREES]  draw only borders and creases sharper than\n"
    "               DEGREES (30 by default), of a finer simplification; all: every\n"
    "               edge but the flat ones (the default)\n"
    "  --triangulate  add the left-out diagonals where the limits allow, so that\n"
    "               faces close as triangles for the viewer's Hide (W)\n"
    "  --help       show this text\n";

struct Options {
    std::string meshPath;
    std::string outputPath = "object.xxx";
    // Kept beside outputPath because the path alone cannot tell: -o object.xxx equals the default
    // name, yet allows the old file to be replaced.
    bool outputNamed = false;
    bool version = false;  // --version: say it, nothing else
    ImportOptions import;
};

constexpr int failureStatus = 1, usageStatus = 2;

int fail(const std::string& message, int status = failureStatus) {
    std::fprintf(stderr, "morvex-import: %s\n", message.c_str());
    return status;
}

// --edges all, features or features=DEGREES.
bool parseEdges(const std::string& value, ImportOptions& import) {
    // A featureDegrees of 0 stands for all; features=0 is refused below, so it cannot pass for all
    // by accident.
    if (value == "all") {
        import.featureDegrees = 0;
        return true;
    }
    if (value == "features") {
        import.featureDegrees = featureDegreesDefault;
        return true;
    }
    if (!value.starts_with("features=")) return false;
    std::string number = value.substr(9);
    char* end = nullptr;
    double degrees = std::strtod(number.c_str(), &end);
    // strtod stops at the first character it cannot use: 30deg leaves end at the d and is refused,
    // 45 reaches the closing zero. The range is a negated test so that nan, which strtod accepts,
    // fails it too, as do inf, 0 and 180.
    if (number.empty() || *end != '\0' || !(degrees > 0 && degrees < 180)) return false;
    import.featureDegrees = degrees;
    return true;
}

// Parses the command line; returns false with an error (empty for --help).
bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    // Arguments are taken from left to right and a later option overrides an earlier one:
    // --keep-flat --drop-flat leaves the flat edges out.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // runImport reads false with an empty error as a call for help and ends with 0; with a
            // text in it, the same false ends with 2.
            error.clear();
            return false;
        } else if (arg == "--version") {
            // Returns before the check for a mesh path, so --version needs no file. Arguments
            // after it are not looked at, but a wrong one before it has already failed.
            options.version = true;
            return true;
        } else if (arg == "--fit") {
            options.import.fit = true;
        } else if (arg == "--drop-flat") {
            options.import.keepFlatEdges = false;  // the default; kept for old command lines
        } else if (arg == "--keep-flat") {
            options.import.keepFlatEdges = true;
        } else if (arg == "--triangulate") {
            options.import.triangulate = true;
        } else if (arg == "--up" || arg.starts_with("--up=")) {
            // The ++i uses up the value, which would otherwise be taken for the mesh file on the
            // next turn. The same pattern serves --edges.
            std::string value = arg == "--up" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(5);
            options.import.up = upAxisNamed(value);
            if (!options.import.up) {
                error = "--up takes y or z";
                return false;
            }
        } else if (arg == "--edges" || arg.starts_with("--edges=")) {
            std::string value = arg == "--edges" ? (i + 1 < argc ? argv[++i] : "") : arg.substr(8);
            if (!parseEdges(value, options.import)) {
                error = "--edges takes all or features[=DEGREES], DEGREES above 0 and below 180";
                return false;
            }
        } else if (arg == "-o") {
            // Whatever follows is taken as the name, even if it starts with a dash. The joined
            // form -oFILE is not known and ends as an unknown option.
            if (i + 1 >= argc) {
                error = "-o needs a file name";
                return false;
            }
            options.outputPath = argv[++i];
            options.outputNamed = true;
        } else if (!arg.empty() && arg[0] == '-') {
            error = "unknown option " + shownPath(arg) + " (see --help)";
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

// A new file is made exclusively, an old regular file replaced through a temporary file
// and a rename, so a failure never leaves half a model; links and devices are refused.
bool writeModelFile(const Options& options, const std::string& text, std::string& error) {
    const std::string& target = options.outputPath;
    // Only the default name is protected. The test comes after the import, so an object.xxx in the
    // way is reported once the mesh has been read.
    if (!options.outputNamed && access(target.c_str(), F_OK) == 0) {
        error = target + " exists already; name the output with -o to replace it";
        return false;
    }
    std::string reason;
    if (writeFileWhole(target, text, reason)) return true;
    error = "cannot write " + shownPath(target) + ": " + reason;
    return false;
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
        return fail(error, usageStatus);
    }
    if (options.version) {
        std::puts("morvex-import " MORVEX_VERSION);
        return 0;
    }
    ImportResult result = importMesh(options.meshPath, options.import);
    if (!result.ok) return fail(result.error);
    // Told before the write, so it appears even when the write then fails.
    if (result.fit.fitted) std::fprintf(stderr, "morvex-import: %s\n", fitReportText(result.fit).c_str());
    const WireModel& model = result.model;
    if (!writeModelFile(options, formatWireModel(model, importTitle(options.meshPath)), error)) return fail(error);
    std::printf("%s: %zu nodes, %zu members\n", shownPath(options.outputPath).c_str(), model.nodes.size(), model.members.size());
    return 0;
}

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a write error, never the end of the program
    holdFreedMemory();  // the program ends after its one import
    try {
        return runImport(argc, argv);
    } catch (const std::bad_alloc&) {
        // A fixed text through fputs, since building a std::string for fail could ask for the
        // memory that has just run out.
        std::fputs("morvex-import: out of memory\n", stderr);  // the last line of defence: the readers bound what they take
        return 1;
    }
}
