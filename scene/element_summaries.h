// Running summaries over a body's elements, fed one element at a time in list order: the box
// of their bounds and the most used material. A body's separate steps and the one walk of a
// load share them, so that both find the same to the bit.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <vector>

class Bag_BodyElement;
class BagMaterial;

// The box over the elements' bounds, as BagBody::computeBounds keeps it.
struct BagElementBox {
    float lo[3];
    float hi[3];

    BagElementBox();
    void add(const Bag_BodyElement& e);
};

// The material most elements use, the first met among equals; null materials not counted.
class BagMaterialTally {
public:
    void add(BagMaterial* material) {
        if (!material) return;
        // Elements come in runs of one material (a load groups them so): the run's slot is
        // looked up once.
        if (material != m_runMaterial) startRun(material);
        ++m_counts[m_runSlot];
    }
    // Null when no element had a material.
    BagMaterial* dominant() const;

private:
    void startRun(BagMaterial* material);

    std::vector<BagMaterial*> m_order;
    std::vector<int> m_counts;
    std::unordered_map<BagMaterial*, std::size_t> m_slot;
    BagMaterial* m_runMaterial = nullptr;
    std::size_t m_runSlot = 0;
};
