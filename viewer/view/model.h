#pragma once
// The model: members as coordinate pairs, centred and scaled by the loader of the shell.
#include <cstdint>
#include <vector>

constexpr int16_t nodeLimit = 400;
constexpr int16_t memberLimit = 800;

struct Node {
    int16_t x, y, z;
};

struct Member {
    int16_t startX, startY, startZ;
    int16_t endX, endY, endZ;
};

struct Model {
    int16_t nodeCount = 0;
    int16_t memberCount = 0;
    std::vector<Member> members;  // memberCount of them, in file order
};
