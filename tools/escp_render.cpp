// escp-render: shows an ESC/P capture (what volmark sent to the printer) as the printed page, in a PNG.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "pc/png.h"
#include "tools/escp_page.h"

namespace {

constexpr const char* usage =
    "Usage: escp-render [--paper] CAPTURE OUTPUT.png\n"
    "Renders an ESC/P printer capture as the page an 8-pin printer prints from it.\n"
    "CAPTURE is a file of printer bytes, or - for standard input.\n"
    "\n"
    "  --paper   the page as it looks: 360 x 360 dpi, round dots 1/72 inch across\n"
    "            (without it: one pixel a dot place, 120 dpi across, 72 dpi down)\n"
    "  --help    this text\n"
    "\n"
    "The page is 8 inches of print line wide. Black is ink, white is paper.\n";

int usageError(const char* message) {
    std::fprintf(stderr, "escp-render: %s\nTry 'escp-render --help'.\n", message);
    return 2;
}

bool readAll(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    bool failed = std::ferror(file);
    if (failed) error = std::strerror(errno);
    if (file != stdin) std::fclose(file);
    return !failed;
}

void reportWhatIsNotShown(const std::string& capture, const EscpPage& page) {
    if (page.cutShort)
        std::fprintf(stderr, "escp-render: %s: the capture ends inside %s (at byte %zu); the page shows what it holds\n",
                     capture.c_str(), page.cutShortCommand.c_str(), page.cutShortAt);
    if (page.dotsOffPage)
        std::fprintf(stderr,
                     "escp-render: %s: %llu dots fall beyond the 8-inch print line or 45 inches of paper and are "
                     "not shown\n",
                     capture.c_str(), static_cast<unsigned long long>(page.dotsOffPage));
}

}  // namespace

int runEscpRender(int argc, char** argv) {
    bool paper = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--paper") paper = true;
        else if (argument.size() > 1 && argument[0] == '-') return usageError(("unknown option " + argument).c_str());
        else files.push_back(argument);
    }
    if (files.size() != 2) return usageError("expected a capture file and an output PNG");
    const std::string& capture = files[0];
    const std::string& output = files[1];

    std::vector<uint8_t> bytes;
    std::string error;
    if (!readAll(capture, bytes, error)) {
        std::fprintf(stderr, "escp-render: cannot read %s: %s\n", capture.c_str(), error.c_str());
        return 1;
    }
    EscpPage page = escpRender(bytes.data(), bytes.size());
    reportWhatIsNotShown(capture, page);

    std::vector<uint8_t> picture = paper ? escpPaperPicture(page) : escpGridPicture(page);
    int width = paper ? page.width * escpPaperScaleX : page.width;
    int height = paper ? page.height * escpPaperScaleY : page.height;
    if (!pngWriteIndexed(output, picture.data(), width, height, false, error)) {
        std::fprintf(stderr, "escp-render: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int main(int argc, char** argv) {
    try {
        return runEscpRender(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("escp-render: out of memory\n", stderr);  // the last line of defence: the readers bound what they take
        return 1;
    }
}
