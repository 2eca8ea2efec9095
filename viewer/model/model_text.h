#pragma once
// A model file's text and its parse into the member table: what the records hold, what was
// left out, the limits.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/view/model.h"

enum class LoadOutcome : uint8_t {
    loaded,
    noFile,      // no file spelling object.xxx opens as a regular file, or it cannot be read
    namedUnreadable,  // the file named on the command line cannot be opened or read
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
