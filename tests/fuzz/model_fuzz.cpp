// The model file's bytes through the loader's parser, as the viewer reads object.xxx.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/shell/model_loader.h"

int fuzzModel(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ModelParse parse = parseModel(dosText(bytes));
    // What the viewer relies on afterwards: the members kept are those counted, within the limits.
    if (parse.outcome == LoadOutcome::loaded) {
        if (parse.model.memberCount != static_cast<int16_t>(parse.model.members.size())) __builtin_trap();
        if (parse.model.nodeCount > nodeLimit || parse.model.memberCount > memberLimit) __builtin_trap();
    }
    loadWarning(parse, "object.xxx");
    return 0;
}

// The regression tests include this file to replay kept inputs through the same entry.
#ifndef FUZZ_REPLAY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return fuzzModel(data, size); }
#endif
