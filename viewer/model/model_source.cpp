/*
 * Finds the model the viewer is to show and hands it over as text in a ModelText, and words the
 * messages for when there is none. A named file is opened and its first bytes decide: a model file
 * is passed on as it is, anything else goes through the mesh importer and is written out as model
 * text. Without a name, the current directory is searched for object.xxx in any mix of cases. A
 * model file passed by readNamedModel has already been read in part, so its head must be used
 * before the rest of the stream.
 */
#include "viewer/model/model_source.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "importer/import_heap.h"
#include "importer/mesh_import.h"
#include "pc/core/file_policy.h"

namespace {

void say(const std::string& line) { std::fprintf(stderr, "morvex: %s\n", line.c_str()); }

// Letters are lowered by hand for A to Z only, so the locale has no influence and ".XXX" counts as
// well. The length test keeps the subtraction below from wrapping round.
bool endsWithModelExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".xxx";
}

}  // namespace

// The extension alone is enough, whatever the contents. Otherwise the text must begin with two
// whole numbers and a comma: "12, -5" passes, while "12.5,3" and "12 ,5" do not, because the comma
// must follow the first number's digits at once.
bool isModelFile(const std::string& path, std::string_view head) {
    if (endsWithModelExtension(path)) return true;
    size_t i = 0;
    auto skipWhite = [&] {
        while (i < head.size() && (head[i] == ' ' || (head[i] >= '\t' && head[i] <= '\r'))) ++i;
    };
    auto number = [&] {
        skipWhite();
        if (i < head.size() && (head[i] == '+' || head[i] == '-')) ++i;
        size_t start = i;
        while (i < head.size() && head[i] >= '0' && head[i] <= '9') ++i;
        // A sign alone is no number; at least one digit must follow it.
        return i > start;
    };
    if (!number() || i >= head.size() || head[i] != ',') return false;
    ++i;
    return number();
}

// Leaves one of two forms. For a model file, text.head holds the first bytes, up to 512, and
// text.file stands just after them; for a mesh, text.head holds the whole converted text and
// text.file is not set. Failures are reported on stderr here, so the caller needs only the
// outcome.
LoadOutcome readNamedModel(const std::string& path, ModelText& text, const MeshReading& reading) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    std::string head(512, '\0');
    // Cut to what was read, so a short file leaves no zero bytes at the end of head.
    if (file) head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    // The read is tested as well as the opening, because on Linux a directory can be opened this
    // way and fails only when it is read.
    if (!file || std::ferror(file.get())) {
        say("cannot open " + shownPath(path) + ": " + std::strerror(errno));
        return LoadOutcome::namedUnreadable;
    }
    text.fileName = path;
    if (isModelFile(path, head)) {
        text.head = std::move(head);
        text.file = std::move(file);
        return LoadOutcome::loaded;
    }
    // Closed here, as the importer is given the path and not this stream.
    file.reset();
    std::string fitLine, error;
    if (!meshModelText(path, text.head, fitLine, error, reading)) {
        say(error);
        return LoadOutcome::badMesh;
    }
    if (!fitLine.empty()) say(fitLine);
    return LoadOutcome::loaded;
}

// On failure only error is set; text and fitLine keep what they held.
bool meshModelText(const std::string& path, std::string& text, std::string& fitLine, std::string& error,
                   const MeshReading& reading) {
    ImportOptions options;
    options.fit = true;
    // With byFormat, options.up keeps its default.
    if (reading.up != MeshUp::byFormat) options.up = reading.up == MeshUp::y ? UpAxis::y : UpAxis::z;
    options.screen = {reading.screenMaxX, reading.screenMaxY};
    holdFreedMemory();
    ImportResult result = importMesh(path, options);
    releaseFreedMemory();
    if (!result.ok) {
        error = result.error;
        return false;
    }
    // Left empty when nothing was fitted, which keeps readNamedModel from printing a line.
    fitLine = result.fit.fitted ? shownPath(path) + ": " + fitReportText(result.fit) : "";
    text = formatWireModel(result.model, importTitle(path));
    return true;
}

// Found from the program's own place, two levels up: /usr/bin/morvex leads to
// /usr/share/morvex/examples/cube/object.xxx. The result is empty when that is no regular file.
std::string installedExampleCube() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    const std::filesystem::path cube = program.parent_path().parent_path() / "share/morvex/examples/cube/object.xxx";
    return std::filesystem::is_regular_file(cube, error) ? cube.string() : "";
}

std::string modelSubject(const std::string& fileName) {
    return shownPath(std::filesystem::path(fileName).filename().string());
}

std::string missingModelText(const std::string& directory) {
    return "morvex: no model file object.xxx in " + shownPath(directory) +
           "; copy a model there as object.xxx, or name one: morvex MODEL (a model file or a mesh: OBJ, STL, PLY, "
           "OFF, ...)\n";
}

// The errno value is passed in, so calls made since the failure cannot have changed it.
std::string unreadableModelText(const std::string& fileName, int error) {
    return "morvex: cannot read " + shownPath(fileName) + ": " + std::strerror(error) + "\n";
}

std::string overLimitsModelText(const std::string& fileName, int nodes, int members) {
    return "morvex: " + shownPath(fileName) + " holds " + std::to_string(nodes) + " nodes and " +
           std::to_string(members) + " members; the viewer takes at most " + std::to_string(nodeLimit) +
           " nodes and " + std::to_string(memberLimit) + " members\n";
}

std::vector<std::string> modelFileCandidates(std::vector<std::string> names) {
    auto spellsModelName = [](const std::string& name) {
        static constexpr std::string_view wanted = "object.xxx";
        if (name.size() != wanted.size()) return false;
        for (size_t i = 0; i < name.size(); ++i) {
            char c = name[i] >= 'A' && name[i] <= 'Z' ? static_cast<char>(name[i] - 'A' + 'a') : name[i];
            if (c != wanted[i]) return false;
        }
        return true;
    };
    auto rank = [](const std::string& name) { return name == "object.xxx" ? 0 : name == "OBJECT.XXX" ? 1 : 2; };
    std::erase_if(names, [&](const std::string& name) { return !spellsModelName(name); });
    // Equal ranks go by byte order, so the choice does not depend on the order of the directory
    // listing, and duplicates end up side by side for unique.
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return rank(a) != rank(b) ? rank(a) < rank(b) : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Takes the first candidate that opens; a directory of that name or an unreadable file gives way
// to the next. A current directory that cannot be listed yields no names and so false. Unlike
// readNamedModel it reads nothing, so the stream is at its start.
bool openModelFile(ModelText& text) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(".", error)) {
        names.push_back(entry.path().filename().string());
    }
    for (const std::string& name : modelFileCandidates(names)) {
        if (!std::filesystem::is_regular_file(name, error)) continue;
        text.file.reset(std::fopen(name.c_str(), "rb"));
        if (!text.file) continue;
        text.fileName = name;
        return true;
    }
    return false;
}
