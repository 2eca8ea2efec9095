/*
 * Sorts the draw list's entries by depth key, smallest first, as a Shell sort with halving gaps;
 * both comparisons are strict, so two equal keys are never swapped with each other.
 */
#include "tests/reference/reference_sort.h"

#include <utility>

void sortDrawListBySwaps(DrawState& draw) {
    auto key = [&](int position) { return draw.depthKey[draw.drawList[position]]; };
    const int count = draw.drawCount;
    for (int gap = count / 2; gap > 0; gap /= 2) {
        for (int i = 0; i < count - gap; ++i) {
            if (key(i) > key(i + gap)) std::swap(draw.drawList[i], draw.drawList[i + gap]);
            int k = i;
            for (int j = i - gap; j >= 0 && key(j) > key(k); j -= gap) {
                std::swap(draw.drawList[j], draw.drawList[k]);
                k = j;
            }
        }
    }
}
