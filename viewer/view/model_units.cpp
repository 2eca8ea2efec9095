/*
 * Two passes turn raw node coordinates into model units in place: the first must finish finding
 * each axis's largest value before the second overwrites any node.
 */
#include "viewer/view/model_units.h"

#include <algorithm>

#include "viewer/view/fixed_point.h"

namespace {

int16_t centreAndScale(int16_t v, int16_t largest) {
    // With largest 1000, 0 becomes -50 and 1000 becomes 50.
    return static_cast<int16_t>(low16(static_cast<int32_t>(v) - largest / 2) / 10);
}

}  // namespace

void centreAndScaleNodes(std::vector<Node>& nodes) {
    int16_t largestX = 0, largestY = 0, largestZ = 0;
    for (const Node& node : nodes) {
        largestX = std::max(largestX, node.x);
        largestY = std::max(largestY, node.y);
        largestZ = std::max(largestZ, node.z);
    }
    for (Node& node : nodes)
        node = {centreAndScale(node.x, largestX), centreAndScale(node.y, largestY), centreAndScale(node.z, largestZ)};
}
