/*
 * Decides whether a named file is a model or a mesh, produces model text from either, and words
 * the standard error lines for failed loads. The first 512 bytes are read once: they serve to
 * recognise the file and, for a model, are handed on as the start of its text. A mesh is instead
 * closed, imported whole and formatted as model text in memory.
 */
#include "viewer/shell/model_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "importer/mesh_import.h"
#include "pc/core/file_policy.h"

namespace {

void say(const std::string& line) { std::fprintf(stderr, "morvex: %s\n", line.c_str()); }

// Only ASCII capitals are folded, so the result does not depend on the locale.
bool endsWithModelExtension(const std::string& path) {
    if (path.size() < 4) return false;
    std::string tail = path.substr(path.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".xxx";
}

}  // namespace

// The name is tried first, so an .xxx file passes whatever it holds. Otherwise the head must start
// like a count record: in "12, 20" the first number stops at the comma, and the second skips the
// blank before its digits. "12 ,20" fails, as the parser also wants the comma right after the
// number. The values are not looked at here.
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
        return i > start;
    };
    if (!number() || i >= head.size() || head[i] != ',') return false;
    ++i;
    return number();
}

LoadOutcome readNamedModel(const std::string& path, ModelText& text) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    std::string head(512, '\0');
    // Cut to the bytes really read, or a short file would be followed by NULs. An empty file gives
    // an empty head and is no error.
    if (file) head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    if (!file || std::ferror(file.get())) {
        say("cannot open " + shownPath(path) + ": " + std::strerror(errno));
        return LoadOutcome::noFile;
    }
    text.fileName = path;
    if (isModelFile(path, head)) {
        // The stream already stands after these bytes, so head and file must travel together; the
        // parser decodes the head first.
        text.head = std::move(head);
        text.file = std::move(file);
        return LoadOutcome::loaded;
    }
    file.reset();
    ImportResult result = importMesh(path, {.fit = true, .dropFlatEdges = false});
    if (!result.ok) {
        say(result.error);
        return LoadOutcome::badMesh;
    }
    if (result.fit.fitted) say(shownPath(path) + ": " + fitReportText(result.fit));
    // With no file in text, the parser takes the head as the whole model.
    text.head = formatWireModel(result.model, importTitle(path));
    return LoadOutcome::loaded;
}

std::string missingModelText(const std::string& directory) {
    return "morvex: no model file object.xxx in " + shownPath(directory) +
           "; copy a model there as object.xxx, or name one: morvex MODEL (a model file or a mesh: OBJ, STL, PLY, "
           "OFF, ...)\n";
}

std::string unreadableModelText(const std::string& fileName, int error) {
    return "morvex: cannot read " + shownPath(fileName) + ": " + std::strerror(error) + "\n";
}

std::string overLimitsModelText(const std::string& fileName, int nodes, int members) {
    return "morvex: " + shownPath(fileName) + " holds " + std::to_string(nodes) + " nodes and " +
           std::to_string(members) + " members; the viewer takes at most " + std::to_string(nodeLimit) +
           " nodes and " + std::to_string(memberLimit) + " members\n";
}
