// What the page's mesh module adds for "Copy link": the model that the viewer shows of a file
// of one's own, as a model file (a mesh converted as the viewer converts it), so that a link
// carries the model itself and opens in the page's first module.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>

#include "pc/core/adapters.h"
#include "viewer/model/model_source.h"

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

bool readWhole(const char* path, std::string& text) {
    File file(std::fopen(path, "rb"), std::fclose);
    if (!file) return false;
    char buffer[65536];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, got);
    return !std::ferror(file.get());
}

}  // namespace

// Writes the model of the file at path, as the viewer shows it on the adapter named as
// PC_ADAPTER spells it (a mesh is sized for its screen), to modelPath: 0 when written, else 1
// with the reason on standard error.
extern "C" EMSCRIPTEN_KEEPALIVE int webWriteModel(const char* path, const char* adapter, const char* modelPath) {
    std::string text, fitLine, error;
    if (!readWhole(path, text)) {
        std::fprintf(stderr, "morvex: cannot read %s\n", path);
        return 1;
    }
    if (!isModelFile(path, std::string_view(text).substr(0, 512))) {
        MeshReading reading;
        if (const AdapterInfo* named = adapterNamed(adapter))
            adapterScreenMax(named->adapter, reading.screenMaxX, reading.screenMaxY);
        if (!meshModelText(path, text, fitLine, error, reading)) {
            std::fprintf(stderr, "morvex: %s\n", error.c_str());
            return 1;
        }
    }
    File file(std::fopen(modelPath, "wb"), std::fclose);
    if (!file || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) return 1;
    return std::fflush(file.get()) == 0 ? 0 : 1;
}
