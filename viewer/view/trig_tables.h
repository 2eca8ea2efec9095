#pragma once
// Sine and cosine tables of whole degrees, scaled by 1024.
#include <cstdint>

constexpr int trigEntries = 360;

struct TrigTables {
    int16_t cosTable[trigEntries] = {};
    int16_t sinTable[trigEntries] = {};
};

// Fills both tables by stepping a single-precision angle; returns the entries stored (360).
int buildTrigTables(TrigTables& trig);
// Limits a value to -32000..32000; callers store the result back.
int16_t clampView(int32_t value);
