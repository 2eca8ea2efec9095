#pragma once
// Where the viewer's model comes from: object.xxx of the current directory, or the file named
// on the command line, read as it is when it is a model file and converted by the importer
// when it is a mesh.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/model/model_text.h"

// A named mesh's up axis, as morvex --up gives it; by default as its format has it.
enum class MeshUp : uint8_t { byFormat, y, z };

// How a named mesh is converted: its up axis, and the graphics mode it is sized for.
struct MeshReading {
    MeshUp up = MeshUp::byFormat;
    int screenMaxX = 639, screenMaxY = 479;
};

// The directory names that spell object.xxx in any case, in the order they are tried.
std::vector<std::string> modelFileCandidates(std::vector<std::string> names);
// The first candidate of the current directory that opens as a regular file, open for
// reading; false when none does.
bool openModelFile(ModelText& text);
// The model text of a named file: a model file left open after its first bytes, or a mesh's
// text made by the importer. On failure the reason is on standard error and the outcome says
// which of the viewer's failures follows (namedUnreadable or badMesh).
LoadOutcome readNamedModel(const std::string& path, ModelText& text, const MeshReading& reading = {});
// The model text the viewer makes of a mesh: fitted to its limits, turned upright and sized as
// the reading says, titled after the file; the line about a fit (empty when none was needed),
// or false with the reason.
bool meshModelText(const std::string& path, std::string& text, std::string& fitLine, std::string& error,
                   const MeshReading& reading = {});
// True when the start of a file is a model file's count record ("N, M"), or its name ends in .xxx.
bool isModelFile(const std::string& path, std::string_view head);
// The example cube installed with the program (PREFIX/share/morvex/examples/cube/object.xxx
// beside PREFIX/bin/morvex), or empty when there is none.
std::string installedExampleCube();
// How the window's title names a model file: its name without the folders.
std::string modelSubject(const std::string& fileName);
// The stderr line for a current directory without a model file.
std::string missingModelText(const std::string& directory);
// The stderr line for a model file that could not be read to its end.
std::string unreadableModelText(const std::string& fileName, int error);
// The stderr line for a model file over the viewer's limits.
std::string overLimitsModelText(const std::string& fileName, int nodes, int members);
