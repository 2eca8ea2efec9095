#include "viewer/view/trig_tables.h"
// STUB
void buildTrigTables(TrigTables&) {}
int16_t clampView(int32_t value) { return value > 32000 ? 32000 : value < -32000 ? -32000 : static_cast<int16_t>(value); }
