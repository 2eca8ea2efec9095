// escp-render: shows an ESC/P capture (what volmark sent to the printer) as the printed pages,
// in a PDF or PNG pictures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "paper/print.h"
#include "pc/core/file_policy.h"

namespace {

// Takes the command line into Options, has printCaptureFile turn the capture into the output, then
// tells on standard error what the output leaves out. The arguments are settled in runEscpRender
// before render opens the capture; render hands the open stream and a PrintTarget to the print
// code, and the PrintOutcome it gets back decides the messages and the exit status. That status is
// 0 once the output is made, even if dots were lost, 1 when reading, printing or memory fails, and
// 2 for a wrong command line.
constexpr const char* usage =
    "Usage: escp-render [--paper] [--page letter|a4|fanfold] CAPTURE OUTPUT.pdf|OUTPUT.png\n"
    "Renders an ESC/P printer capture as the pages an 8-pin printer prints from it.\n"
    "CAPTURE is a file of printer bytes, or - for standard input. An OUTPUT that ends\n"
    "in .pdf is a PDF of one page a sheet; any other is a PNG.\n"
    "\n"
    "  --page P  the paper: letter (8.5 x 11 in, the default of a PDF), a4, or fanfold\n"
    "            (8.5 x 11 in continuous paper); a PNG with --page is one picture a\n"
    "            sheet, OUTPUT-1.png, OUTPUT-2.png, ...; a PNG without it is one strip\n"
    "            of the 8-inch print line, as long as the print (up to 45 inches)\n"
    "  --paper   the page as it looks: 360 x 360 dpi, round dots 1/72 inch across\n"
    "            (without it: one pixel a dot place, 120 dpi across, 72 dpi down)\n"
    "  --help    this text\n"
    "\n"
    "Black is ink, white is paper.\n";

struct Options {
    bool paper = false;
    const EscpPaper* sheet = nullptr;  // nullptr: the strip
    std::string capture, output;
};

int usageError(const std::string& message) {
    std::fprintf(stderr, "escp-render: %s\nTry 'escp-render --help'.\n", message.c_str());
    return 2;
}

// The checks are independent, so one run may print several of these lines, and none changes the
// exit status. The strip flag picks which paper limit is named.
void reportWhatIsNotShown(const std::string& capture, const EscpReport& report, bool strip) {
    if (report.cutShort)
        std::fprintf(stderr, "escp-render: %s: the capture ends inside %s (at byte %llu); the page shows what it holds\n",
                     shownPath(capture).c_str(), report.cutShortCommand.c_str(), static_cast<unsigned long long>(report.cutShortAt));
    if (report.dotsOffPage)
        std::fprintf(stderr, "escp-render: %s: %llu dots fall beyond the 8-inch print line or %s and are not shown\n",
                     shownPath(capture).c_str(), static_cast<unsigned long long>(report.dotsOffPage),
                     strip ? "45 inches of paper" : "a cut sheet's edge or the 1000th sheet");
    if (report.dots == 0)
        std::fprintf(stderr, "escp-render: %s: the capture prints no dots; the page is blank\n", shownPath(capture).c_str());
}

int render(const Options& options) {
    FILE* input = options.capture == "-" ? stdin : std::fopen(options.capture.c_str(), "rb");
    struct stat status;
    // On Linux, fopen can open a directory for reading and only the first read fails. Such an
    // input is made to look like a failed open, null with EISDIR as the reason, so that the next
    // block reports both cases.
    if (input && fstat(fileno(input), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        if (input != stdin) std::fclose(input);
        input = nullptr;
    }
    if (!input) {
        std::fprintf(stderr, "escp-render: cannot read %s: %s\n", shownPath(options.capture).c_str(), std::strerror(errno));
        return 1;
    }
    PrintTarget target{.path = options.output, .sheet = options.sheet, .paperLook = options.paper};
    PrintOutcome outcome = printCaptureFile(input, target);
    if (input != stdin) std::fclose(input);
    // Tested before ok so that a failed read is reported with the capture's name and its errno
    // text; the message for other failures goes out as the print code worded it.
    if (outcome.readError) {
        std::fprintf(stderr, "escp-render: cannot read %s: %s\n", shownPath(options.capture).c_str(),
                     std::strerror(outcome.readError));
        return 1;
    }
    if (!outcome.ok) {
        std::fprintf(stderr, "escp-render: %s\n", outcome.error.c_str());
        return 1;
    }
    // The print code is asked which paper it used because a null options.sheet does not settle it:
    // a PDF without --page goes on letter sheets, not on the strip.
    reportWhatIsNotShown(options.capture, outcome.report, printTargetPaper(target).strip);
    return 0;
}

}  // namespace

int runEscpRender(int argc, char** argv) {
    Options options;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument == "--version") {
            std::puts("escp-render " MORVEX_VERSION);
            return 0;
        }
        if (argument == "--paper") {
            options.paper = true;
        } else if (argument == "--page" || argument.rfind("--page=", 0) == 0) {
            // Both --page a4 and --page=a4 end up here, and substr(7) drops the seven characters
            // of "--page=". A --page with nothing after it gives an empty name.
            std::string name = argument == "--page" ? (i + 1 < argc ? argv[++i] : "") : argument.substr(7);
            options.sheet = escpFindSheet(name);
            if (!options.sheet)
                return usageError("--page takes letter, a4 or fanfold" + (name.empty() ? std::string() : ", not " + shownPath(name)));
        } else if (argument.size() > 1 && argument[0] == '-') {
            // A lone - is one character long, so it passes on to the files as standard input.
            return usageError("unknown option " + shownPath(argument));
        } else {
            files.push_back(argument);
        }
    }
    if (files.size() != 2) return usageError("expected a capture file and an output PNG or PDF");
    options.capture = files[0];
    options.output = files[1];
    return render(options);
}

int main(int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);  // a file size limit is a write error, never the end of the program
    try {
        return runEscpRender(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("escp-render: out of memory\n", stderr);  // the last line of defence: the readers bound what they take
        return 1;
    }
}
