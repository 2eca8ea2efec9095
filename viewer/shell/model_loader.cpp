#include "viewer/shell/model_loader.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <new>

#include "pc/machine/console.h"
#include "viewer/model/model_source.h"

LoadOutcome loadModel(Pc& pc, Model& model, const std::string& modelPath) {
    ModelText text;
    if (!modelPath.empty()) {
        LoadOutcome named = readNamedModel(modelPath, text);
        if (named != LoadOutcome::loaded) return named;
    } else if (!openModelFile(text)) {
        std::error_code error;
        std::fputs(missingModelText(std::filesystem::current_path(error).string()).c_str(), stderr);
        return LoadOutcome::noFile;
    }
    ModelParse parse;
    try {
        parse = parseModelFile(text.file.get(), text.head);
    } catch (const std::bad_alloc&) {
        parse.outcome = LoadOutcome::noStorage;
    }
    const std::string& fileName = text.fileName;
    if (text.file && std::ferror(text.file.get())) {
        std::fputs(unreadableModelText(fileName, errno).c_str(), stderr);
        return LoadOutcome::noFile;
    }
    if (parse.outcome == LoadOutcome::overLimits) {
        std::fputs(overLimitsModelText(fileName, parse.model.nodeCount, parse.memberRecords).c_str(), stderr);
        return parse.outcome;
    }
    consoleWrite(pc, "\n  Please Wait - Getting Data");
    std::string warning = loadWarning(parse, fileName);
    if (!warning.empty()) std::fputs(warning.c_str(), stderr);
    if (parse.outcome == LoadOutcome::loaded) model = std::move(parse.model);
    return parse.outcome;
}
