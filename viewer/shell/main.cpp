// morvex: animates the wireframe model of object.xxx, or of the model or mesh file named.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "pc/core/file_policy.h"
#include "pc/machine/pc.h"
#include "viewer/shell/program.h"

namespace {

// Returned for a command line that cannot be used, before the machine is started; failures of a
// running viewer exit with 1, so a script can tell the two apart.
constexpr int usageStatus = 2;

const char usageText[] =
    "usage: morvex [--up y|z] [MODEL]\n"
    "\n"
    "Animates a wireframe model: object.xxx in the current directory, or MODEL,\n"
    "a model file of that format or a mesh (OBJ, STL, PLY, OFF, and the other\n"
    "formats morvex-import reads), converted as morvex-import --fit does.\n"
    "\n"
    "  --up y|z   a mesh's up axis (default: by its format, as morvex-import)\n"
    "  --help     show this text\n"
    "  --version  show the version\n"
    "\n"
    "Each viewer takes a display of its own, the first no running viewer holds\n"
    "(PC_DISPLAY=N names display N). PC_RECORD=FILE.gif records the screen as an\n"
    "animated GIF; the other settings of the emulated PC (PC_ADAPTER, PC_VIDEO,\n"
    "PC_SCRIPT, PC_SCALE, ...) are in morvex(1).\n";

}  // namespace

int main(int argc, char** argv) {
    std::string modelPath;
    MeshUp up = MeshUp::byFormat;
    bool modelNamed = false;
    // Arguments are taken strictly in order and the first one that ends the run decides: --help
    // after an unknown option is never reached, and the status is 2.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(usageText, stdout);
            return 0;
        }
        if (std::strcmp(arg, "--version") == 0) {
            std::puts("morvex " MORVEX_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "--up") == 0 || std::strncmp(arg, "--up=", 5) == 0) {
            // For --up=z, arg[4] is '=' and the value starts at arg + 5. For --up z, arg[4] is the
            // closing NUL, so the next argument is the value, and ++i keeps it from being taken as
            // the model. A last --up gets an empty value, which the check below refuses.
            const char* value = arg[4] == '=' ? arg + 5 : i + 1 < argc ? argv[++i] : "";
            if (std::strcmp(value, "y") != 0 && std::strcmp(value, "z") != 0) {
                std::fputs("morvex: --up takes y or z (see --help)\n", stderr);
                return usageStatus;
            }
            up = value[0] == 'y' ? MeshUp::y : MeshUp::z;
            continue;
        }
        // A lone "-" is no option and goes on to be taken as the model's name.
        if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "morvex: unknown option %s (see --help)\n", shownPath(arg).c_str());
            return usageStatus;
        }
        if (modelNamed) {
            std::fputs("morvex: only one model can be shown at a time (see --help)\n", stderr);
            return usageStatus;
        }
        modelPath = arg;
        modelNamed = true;
    }
    // An empty path means the current directory's model to loadModel, so an empty argument has to
    // be stopped here.
    if (modelNamed && modelPath.empty()) {
        std::fputs("morvex: the model's name is empty (see --help)\n", stderr);
        return usageStatus;
    }
    // Static keeps the machine off the stack, and declaring it outside the try block lets the
    // handler still use it.
    static Pc pc;
    try {
        pcStart(pc, "morvex", ProgramKind::viewer);
        runViewer(pc, modelPath, up);
    } catch (const std::bad_alloc&) {
        pcFail(pc, 1, "out of memory");  // the last line of defence: the readers bound what they take
    }
}
