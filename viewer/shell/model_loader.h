#pragma once
// Loading the viewer's model, as the program says it on its console and standard error.
#include <string>

#include "pc/machine/pc.h"
#include "viewer/model/model_source.h"
#include "viewer/model/model_text.h"

// Finds and reads the model file of the current directory, or the named one (a mesh converted
// by the importer); past the limits check it says "Please Wait - Getting Data" and writes what
// loadWarning gives to standard error. A failure's reason goes to standard error too. Started
// from a desktop's menu with neither, it shows the installed example cube. The host's subject
// names what is shown, for the window's title.
// A named mesh is turned upright by its format's axes or by up, and sized for the machine's adapter.
LoadOutcome loadModel(Pc& pc, Model& model, const std::string& modelPath, MeshUp up = MeshUp::byFormat);
