#pragma once
// Sine and cosine tables of whole degrees, scaled by 1024.
#include <cstdint>

struct TrigTables {
    int16_t cosTable[360] = {};
    int16_t sinTable[360] = {};
};

void buildTrigTables(TrigTables& trig);
// Limits a value to -32000..32000; callers store the result back.
int16_t clampView(int32_t value);
