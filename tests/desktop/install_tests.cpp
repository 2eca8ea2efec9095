// The viewer on a desktop: the menu entry, the thumbnailer, and the Debian package that
// carries them with the programs, the manual pages and the icon.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "pc/core/png.h"
#include "tests/mesh_fixtures.h"
#include "tests/test_support.h"

namespace {

// Tests the desktop side from the outside: the built programs and the packaging tools run as child
// processes and are judged by exit status, output and the files they leave. Desktop files are read
// from the source tree, programs from the build tree, and whatever a test writes goes into a
// temporary folder of its own. Where a test depends on Debian or desktop tools, it asks
// commandExists first and skips itself when one is missing.
const std::string binaryDir = std::string(TOOLS_DIR) + "/..";
const std::string thumbnailer = binaryDir + "/viewer/morvex-thumbnail";

// The value of KEY= in a desktop-style file, or "".
std::string entryValue(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    std::string line;
    // The match must start at the line's first character, so Exec does not pick up a TryExec line.
    // Section headings are not looked at: the first line with the key wins, whichever section it
    // stands in.
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    // A missing key and a key with an empty value look the same to the caller.
    return "";
}

// The lookup needs a shell because command is built into it. The name goes into the shell text
// unquoted, so pass plain program names only.
bool commandExists(const std::string& name) {
    return runProgram("/bin/sh", {"-c", "command -v " + name}, "", {}).status == 0;
}

}  // namespace

TEST(DesktopEntry, IsValidAndOpensModelFilesWithTheViewer) {
    const std::string entry = std::string(SOURCE_DIR) + "/desktop/morvex.desktop";
    if (!commandExists("desktop-file-validate")) GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) missing";
    RunResult run = runProgram("/usr/bin/env", {"desktop-file-validate", entry}, "", {});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // The validator can print warnings or hints and still exit with 0, so silence is checked as
    // well as the status.
    EXPECT_EQ(run.out + run.err, "");
    std::string text = readFile(entry);
    EXPECT_EQ(entryValue(text, "Exec"), "morvex %f");
    EXPECT_EQ(entryValue(text, "Icon"), "morvex");
    std::string thumbnailerEntry = readFile(std::string(SOURCE_DIR) + "/desktop/morvex.thumbnailer");
    EXPECT_EQ(thumbnailerEntry.rfind("[Thumbnailer Entry]\n", 0), 0u);
    EXPECT_EQ(entryValue(thumbnailerEntry, "Exec"), "morvex-thumbnail -s %s %i %o");
    // Two missing keys would also compare equal; the search for the model type in the menu entry's
    // list, further down, rules that out.
    EXPECT_EQ(entryValue(thumbnailerEntry, "MimeType"), entryValue(text, "MimeType"));
    std::string types = readFile(std::string(SOURCE_DIR) + "/desktop/morvex-mime.xml");
    EXPECT_NE(types.find("<mime-type type=\"model/x-morvex\">"), std::string::npos);
    EXPECT_NE(entryValue(text, "MimeType").find("model/x-morvex;"), std::string::npos);
}

TEST(Thumbnailer, DrawsAModelOrAMeshAtTheSizeAskedAndRefusesABadFile) {
    std::string dir = makeTempDir("thumbnailer");
    writeFile(dir + "/cube.obj", cubeObjText);
    writeFile(dir + "/broken.stl", "solid nothing\nfacet normal 0 0\n");
    // The header claims two billion vertices and a single value follows, so a reader that believed
    // the count would ask for gigabytes.
    writeFile(dir + "/claims.ply", "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nend_header\n0\n");
    struct Case {
        std::string model;
        int size;
    } cases[] = {
        {std::string(SOURCE_DIR) + "/examples/triangles/object.xxx", 128},
        {"cube.obj", 256},
    };
    for (const Case& c : cases) {
        // Without this the second case could pass on the picture left by the first.
        std::filesystem::remove(dir + "/thumb.png");
        // The model is given once by an absolute path and once relative to the working folder. The
        // trace setting is there to be ignored: if it reached the viewer, never.txt could appear.
        RunResult run = runProgram(thumbnailer, {"-s", std::to_string(c.size), c.model, "thumb.png"}, dir,
                                   {{"PC_TRACE", dir + "/never.txt"}});
        ASSERT_EQ(run.status, 0) << c.model << ": " << run.err;
        Picture picture;
        std::string error;
        ASSERT_TRUE(pngRead(dir + "/thumb.png", picture, error)) << error;
        EXPECT_EQ(std::max(picture.width, picture.height), c.size);  // the model's part of the frame, its longer side
        // The shorter side must exceed a third of the size asked: at least 43 pixels for 128, 86
        // for 256. This catches a picture cropped to a sliver.
        EXPECT_GT(std::min(picture.width, picture.height), c.size / 3);
        size_t lit = 0;
        // The comparison binds looser than the sums and tighter than the assignment, so each pixel
        // that is not black adds one.
        for (const Rgb& p : picture.pixels) lit += p.r + p.g + p.b > 0;
        EXPECT_GT(lit, picture.pixels.size() / 100) << c.model;  // the model's lines, not an empty screen
        // With the bound above this leaves a wide band: a picture of 128 by 96 has 12288 pixels,
        // of which more than 122 and fewer than 9216 must be lit.
        EXPECT_LT(lit, picture.pixels.size() * 3 / 4) << c.model;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/never.txt"));  // the caller's settings are not used

    for (const char* bad : {"broken.stl", "missing.obj", "claims.ply"}) {
        RunResult run = runProgram(thumbnailer, {bad, "bad.png"}, dir, {});
        EXPECT_EQ(run.status, 1) << bad;
        EXPECT_NE(run.err.find("morvex-thumbnail: morvex cannot show "), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(dir + "/bad.png"));
    }
    // A wrong command line, here a size of 0 and then a missing output name, ends with 2, apart
    // from the 1 of a model that cannot be shown.
    EXPECT_EQ(runProgram(thumbnailer, {"-s", "0", "cube.obj", "x.png"}, dir, {}).status, 2);
    EXPECT_EQ(runProgram(thumbnailer, {"cube.obj"}, dir, {}).status, 2);
}

// A file manager ends a thumbnailer that takes too long: its viewer ends with it, and its
// temporary folder goes (at once on SIGTERM; at the next run after SIGKILL, which nothing catches).
TEST(Thumbnailer, AnEndedThumbnailerLeavesNoViewerAndNoFolderAndSaysWhatEndedItsViewer) {
    std::string dir = makeTempDir("thumbnailer-ended");
    std::filesystem::create_directory(dir + "/tmp");
    ASSERT_EQ(mkfifo((dir + "/slow.obj").c_str(), 0600), 0);  // no writer: the viewer waits to open it
    const std::vector<std::pair<std::string, std::string>> env = {{"TMPDIR", dir + "/tmp"}};
    // Reads the folder afresh at each call, so the same lambda serves before and after a signal.
    auto folders = [&] {
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/tmp")) n += entry.is_directory();
        return n;
    };
    // SIGKILL must come last: the folder it leaves behind is what the cube.obj run after the loop
    // has to clear.
    for (int signalNumber : {SIGTERM, SIGKILL}) {
        pid_t run = startProgram({thumbnailer, "slow.obj", "slow.png"}, dir, env, "ended");
        // The viewer's process id is taken while its parent still lives, since it cannot be found
        // as a child once the parent is gone.
        pid_t viewer = firstChild(run, std::chrono::seconds(10));
        ASSERT_GT(viewer, 0);
        EXPECT_TRUE(settlesAsItsOwnGroup(viewer, 0, std::chrono::seconds(10)));
        EXPECT_EQ(folders(), 1u);
        kill(run, signalNumber);
        // An end by signal is expected as 128 plus its number: 143 for SIGTERM, 137 for SIGKILL.
        EXPECT_EQ(waitForEnd(run, std::chrono::seconds(10)), 128 + signalNumber);
        EXPECT_TRUE(processEnds(viewer, std::chrono::seconds(5))) << strsignal(signalNumber);
        EXPECT_EQ(folders(), signalNumber == SIGKILL ? 1u : 0u) << strsignal(signalNumber);
    }
    writeFile(dir + "/cube.obj", cubeObjText);
    EXPECT_EQ(runProgram(thumbnailer, {"cube.obj", "cube.png"}, dir, env).status, 0);
    EXPECT_EQ(folders(), 0u);  // the folder of the run ended by SIGKILL went too

    // The other way round: the viewer is killed and the thumbnailer lives on, so it has to report
    // the signal, clear its folder and end with 1 as for a bad model.
    pid_t run = startProgram({thumbnailer, "slow.obj", "slow.png"}, dir, env, "viewer-ended");
    pid_t viewer = firstChild(run, std::chrono::seconds(10));
    ASSERT_GT(viewer, 0);
    kill(viewer, SIGKILL);
    EXPECT_EQ(waitForEnd(run, std::chrono::seconds(10)), 1);
    // The file name comes from the last argument given to startProgram above.
    EXPECT_EQ(readFile(dir + "/viewer-ended-stderr.txt"),
              "morvex-thumbnail: morvex cannot show slow.obj: it was ended by signal 9 (Killed)\n");
    EXPECT_EQ(folders(), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/slow.png"));
}

TEST(DebianPackage, HoldsTheProgramsPagesDesktopEntryThumbnailerAndIcon) {
    if (!commandExists("cpack") || !commandExists("dpkg-deb") || !commandExists("dpkg-shlibdeps"))
        GTEST_SKIP() << "cpack, dpkg-deb or dpkg-shlibdeps missing";
    std::string dir = makeTempDir("debian-package");
    // Packs what the build tree already holds, with the output sent to the temporary folder so
    // that the build tree gets no package.
    RunResult pack = runProgram("/usr/bin/env", {"cpack", "-G", "DEB", "--config", binaryDir + "/CPackConfig.cmake",
                                                 "-B", dir + "/out"},
                                dir, {});
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    std::string deb;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/out"))
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    ASSERT_FALSE(deb.empty()) << pack.out;

    // Only the start of each library's package name is looked for, so the version parts that
    // differ between releases do not matter.
    RunResult depends = runProgram("/usr/bin/env", {"dpkg-deb", "-f", deb, "Depends"}, dir, {});
    for (const char* library : {"libsdl2", "libpng", "libassimp", "libmeshoptimizer"})
        EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;

    // Unpacks the files without installing them, so the test needs no root rights and leaves the
    // system's own packages alone.
    ASSERT_EQ(runProgram("/usr/bin/env", {"dpkg-deb", "-x", deb, dir + "/root"}, dir, {}).status, 0);
    const std::string usr = dir + "/root/usr";
    for (const char* program : {"morvex", "volmark", "morvex-import", "pc-display", "escp-render", "morvex-thumbnail"})
        EXPECT_TRUE(std::filesystem::is_regular_file(usr + "/bin/" + program)) << program;
    for (const char* page : {"morvex", "volmark", "morvex-import", "pc-display", "escp-render", "morvex-thumbnail"})
        EXPECT_TRUE(std::filesystem::is_regular_file(usr + "/share/man/man1/" + page + ".1.gz")) << page;
    for (const char* file : {"/share/applications/morvex.desktop", "/share/thumbnailers/morvex.thumbnailer",
                             "/share/mime/packages/morvex.xml", "/share/icons/hicolor/scalable/apps/morvex.svg",
                             "/share/icons/hicolor/256x256/apps/morvex.png",
                             "/share/icons/hicolor/48x48/apps/morvex.png", "/share/morvex/examples/cube/object.xxx"})
        EXPECT_TRUE(std::filesystem::is_regular_file(usr + file)) << file;
    Picture icon;
    std::string error;
    ASSERT_TRUE(pngRead(usr + "/share/icons/hicolor/48x48/apps/morvex.png", icon, error)) << error;
    EXPECT_EQ(icon.width, 48);
    EXPECT_EQ(icon.height, 48);
    // The pages name the data folder of the prefix the package installs under.
    // Compressed, as Debian's policy has them; the copyright file gives the project's MIT licence.
    RunResult unpacked = runProgram("/usr/bin/env", {"gzip", "-dc", usr + "/share/man/man1/morvex.1.gz"}, dir, {});
    ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    const std::string copyright = readFile(usr + "/share/doc/morvex/copyright");
    EXPECT_NE(copyright.find("License: MIT"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("LICENSE"), std::string::npos);
    EXPECT_NE(readFile(std::string(SOURCE_DIR) + "/LICENSE").find("MIT License"), std::string::npos);
    std::string page = unpacked.out;
    EXPECT_NE(page.find("/usr/share/morvex/examples/"), std::string::npos);
    // CMake's default prefix on Unix is /usr/local, so finding it here would mean that the page
    // was made for another prefix than the package's.
    EXPECT_EQ(page.find("/usr/local"), std::string::npos);

    // Runs the program from the unpacked tree, which shows that the packaged copy starts outside
    // the build tree.
    RunResult version = runProgram(usr + "/bin/morvex", {"--version"}, dir, {});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, "morvex 1.0.0\n");
}
