/*
 * Gets the model's text from a named file, the current directory or the installed example, parses
 * it, and turns each way this can fail into the outcome the caller acts on. The text arrives as an
 * open file with its first bytes, as a file alone, or as bytes alone, and one parser call takes
 * all three. The checks after the parse go in order: read error, limits, then the console line and
 * the warning.
 */
#include "viewer/shell/model_loader.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>

#include "pc/machine/console.h"
#include "viewer/model/model_source.h"

LoadOutcome loadModel(Pc& pc, Model& model, const std::string& modelPath, MeshUp up) {
    ModelText text;
    std::string subject;
    if (!modelPath.empty()) {
        MeshReading reading{up, 0, 0};
        adapterScreenMax(pc.settings.adapter, reading.screenMaxX, reading.screenMaxY);
        LoadOutcome named = readNamedModel(modelPath, text, reading);
        if (named != LoadOutcome::loaded) return named;
    } else if (!openModelFile(text)) {
        // A menu has no folder to start in and no model to name: the example shows what the viewer does.
        const std::string cube = hostStartedFromDesktop(pc.host) ? installedExampleCube() : "";
        if (cube.empty() || readNamedModel(cube, text) != LoadOutcome::loaded) {
            std::error_code error;
            std::fputs(missingModelText(std::filesystem::current_path(error).string()).c_str(), stderr);
            return LoadOutcome::noFile;
        }
        subject = "the example cube (no object.xxx here)";
    }
    // Set before the parse, so the title's subject is in place even when the parse fails.
    pc.host.subject = subject.empty() ? modelSubject(text.fileName) : subject;
    ModelParse parse;
    try {
        parse = parseModelFile(text.file.get(), text.head);
    } catch (const std::bad_alloc&) {
        parse.outcome = LoadOutcome::noStorage;
    }
    const std::string& fileName = text.fileName;
    // To the parser a failed read looks like the end of the text, so the stream is asked before
    // the outcome is believed. A converted mesh has no file to ask.
    if (text.file && std::ferror(text.file.get())) {
        std::fputs(unreadableModelText(fileName, errno).c_str(), stderr);
        return modelPath.empty() ? LoadOutcome::noFile : LoadOutcome::namedUnreadable;
    }
    if (parse.outcome == LoadOutcome::overLimits) {
        std::fputs(overLimitsModelText(fileName, parse.model.nodeCount, parse.memberRecords).c_str(), stderr);
        return parse.outcome;
    }
    consoleWrite(pc, "\n  Please Wait - Getting Data");
    std::string warning = loadWarning(parse, fileName);
    if (!warning.empty()) std::fputs(warning.c_str(), stderr);
    // On any failure the caller's model stays as it was.
    if (parse.outcome == LoadOutcome::loaded) model = std::move(parse.model);
    return parse.outcome;
}
