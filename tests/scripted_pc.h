#pragma once
// A machine whose keys and mouse come from a script given as text, for the tests of the rooms
// that answer the program's queries.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pc/machine/pc.h"

inline std::unique_ptr<Pc> scriptedPc(const std::string& text, bool mouse = true) {
    auto pc = std::make_unique<Pc>();
    pc->programName = "test";
    pc->mouse.installed = mouse;
    std::string error;
    EXPECT_TRUE(scriptParse(pc->script, text, "s.txt", error)) << error;
    return pc;
}
