// make-icon: draws the morvex icon as a PNG of the size asked, from the corners and colours of
// desktop/morvex.svg: a wireframe cube in the viewer's depth colours on a black screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pc/core/png.h"

namespace {

constexpr double iconUnits = 256;  // the SVG's view box
constexpr double lineWidth = 10, frameWidth = 12;
constexpr uint8_t black = 0, blue = 1, lightGrey = 7, darkGrey = 8, white = 15;

struct Stroke {
    double x0, y0, x1, y1;
    uint8_t colour;
};

// Far edges first, the near face last, as the viewer's depth order draws them.
constexpr Stroke cube[] = {
    {112, 60, 204, 60, darkGrey},   {204, 60, 204, 152, darkGrey},  {204, 152, 112, 152, darkGrey},
    {112, 152, 112, 60, darkGrey},  {52, 104, 112, 60, lightGrey},  {144, 104, 204, 60, lightGrey},
    {144, 196, 204, 152, lightGrey}, {52, 196, 112, 152, lightGrey}, {52, 104, 144, 104, white},
    {144, 104, 144, 196, white},    {144, 196, 52, 196, white},     {52, 196, 52, 104, white},
};

double distanceToStroke(double x, double y, const Stroke& s) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double t = std::clamp(((x - s.x0) * dx + (y - s.y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - (s.x0 + t * dx), y - (s.y0 + t * dy));
}

// The screen's frame: a rounded square 8 units in from the edge.
uint8_t background(double x, double y) {
    constexpr double low = 8, high = 248, radius = 24;
    double cx = std::clamp(x, low + radius, high - radius), cy = std::clamp(y, low + radius, high - radius);
    double outside = std::hypot(x - cx, y - cy) - radius;  // negative inside the rounded square
    return std::abs(outside) <= frameWidth / 2 ? blue : black;
}

}  // namespace

int main(int argc, char** argv) {
    int size = argc == 3 ? std::atoi(argv[2]) : 0;
    if (size < 16 || size > 1024) {
        std::fputs("usage: make-icon OUTPUT.png SIZE (16 to 1024)\n", stderr);
        return 2;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(size) * size);
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double x = (px + 0.5) * iconUnits / size, y = (py + 0.5) * iconUnits / size;
            uint8_t colour = background(x, y);
            for (const Stroke& s : cube)
                if (distanceToStroke(x, y, s) <= lineWidth / 2) colour = s.colour;
            pixels[static_cast<size_t>(py) * size + px] = colour;
        }
    std::string error;
    if (!pngWriteIndexed(argv[1], pixels.data(), size, size, false, error)) {
        std::fprintf(stderr, "make-icon: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
