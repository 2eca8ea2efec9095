#pragma once
// The plain wire model builder that the importer's own must match node for node and member
// for member: an ordered map of the placed points and an ordered set of the pairs seen.
#include "importer/wire_model.h"

WireModel buildWireModelDirect(const MeshEdges& mesh, int grid);
