#include "viewer/view/trig_tables.h"

#include <cmath>

namespace {

constexpr double lastAngle = 6.265732014996718;    // 359 degrees in radians
constexpr double degreeStep = 0.017453292520882225;  // one degree in radians

// 1024 times a value in -1..1, plus one half, truncated toward zero.
int16_t scaledEntry(double value) { return static_cast<int16_t>(1024.0 * value + 0.5); }

}  // namespace

// The angle is kept in single precision on purpose: its rounding decides four entries
// and gives the 360th one.
int buildTrigTables(TrigTables& trig) {
    float angle = 0.0f;
    int index = 0;
    while (static_cast<double>(angle) < lastAngle && index < trigEntries) {
        double radians = static_cast<double>(angle);
        trig.cosTable[index] = scaledEntry(std::cos(radians));
        trig.sinTable[index] = scaledEntry(std::sin(radians));
        ++index;
        angle = static_cast<float>(radians + degreeStep);
    }
    return index;
}

int16_t clampView(int32_t value) {
    if (value > 32000) return 32000;
    if (value < -32000) return -32000;
    return static_cast<int16_t>(value);
}
