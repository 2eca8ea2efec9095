#pragma once
// Reads object.xxx from the current directory into the member table.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine/pc.h"
#include "viewer/view/model.h"

enum class LoadOutcome : uint8_t {
    loaded,
    noFile,      // no file spelling object.xxx opens as a regular file; the named one cannot be read
    overLimits,  // more than 400 nodes or 800 members: refused before anything else is read
    noStorage,   // a table that cannot be had; a negative count asks for such a table
    badMesh,     // a named mesh file the importer cannot read or use
};

// What the text held that the viewer could not use; none of it is an error on its own.
struct LoadReport {
    bool countsUnread = false;  // the count record did not give both counts; a missing one is 0
    int membersLeftOut = 0;   // a node number missing, or outside 1..nodeCount
    int nodesIncomplete = 0;  // fewer than three coordinates; the missing ones are 0
    int numbersClamped = 0;   // integers beyond 16 bits, stored as -32768 or 32767
    bool endedEarly = false;  // the text ended before every record had its numbers
    bool negativeNodeCount = false;
    bool negativeMemberCount = false;
};

// A model's text as the loader takes it: an open model file whose first bytes may already be
// read, or a whole text made in memory (head alone).
struct ModelText {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{nullptr, std::fclose};
    std::string head;
    std::string fileName;  // as messages name it
};

struct ModelParse {
    LoadOutcome outcome = LoadOutcome::loaded;
    Model model;  // nodeCount as the file says; memberCount the members kept
    int16_t memberRecords = 0;  // the member count as the file says
    LoadReport report;
};

// The whole model from a model file's text, already decoded as DOS text mode reads it,
// centred and scaled.
ModelParse parseModel(std::string_view text);
// The same from a model file read as DOS text, a block at a time: the bytes already read from
// its start, then the rest of the open file (none: the head is all). Only as far as the counts
// call for, in the same small memory whatever the file's size.
ModelParse parseModelFile(std::FILE* file, std::string_view head = {});
// One line for standard error about what was left out or changed, or empty.
std::string loadWarning(const ModelParse& parse, const std::string& fileName);
// The directory names that spell object.xxx in any case, in the order they are tried.
std::vector<std::string> modelFileCandidates(std::vector<std::string> names);

// Finds and reads the model file of the current directory, or the named one (a mesh converted
// by the importer); past the limits check it says "Please Wait - Getting Data" and writes what
// loadWarning gives to standard error. A failure's reason goes to standard error too.
LoadOutcome loadModel(Pc& pc, Model& model, const std::string& modelPath);
