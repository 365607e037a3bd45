// The running summaries over a body's elements.
#include "scene/element_summaries.h"

#include <cfloat>
#include <cmath>

#include "scene/body_element.h"

BagElementBox::BagElementBox() : lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX} {}

void BagElementBox::add(const Bag_BodyElement& e) {
    if (Bag_VertexListElement::isVertexListKind(e.kind)) {
        // The common kinds in one pass over their vertices instead of six calls. Neither
        // side can be NaN here, so std::fmin and std::fmax reduce to one comparison each
        // (the second operand on a tie, as the library's do).
        float elo[3], ehi[3];
        static_cast<const Bag_VertexListElement&>(e).bounds(elo, ehi);
        for (int a = 0; a < 3; ++a) {
            lo[a] = lo[a] < elo[a] ? lo[a] : elo[a];
            hi[a] = hi[a] > ehi[a] ? hi[a] : ehi[a];
        }
        return;
    }
    lo[0] = std::fmin(lo[0], e.minX()), hi[0] = std::fmax(hi[0], e.maxX());
    lo[1] = std::fmin(lo[1], e.minY()), hi[1] = std::fmax(hi[1], e.maxY());
    lo[2] = std::fmin(lo[2], e.minZ()), hi[2] = std::fmax(hi[2], e.maxZ());
}

void BagMaterialTally::startRun(BagMaterial* material) {
    auto [it, added] = m_slot.try_emplace(material, m_order.size());
    if (added) {
        m_order.push_back(material);
        m_counts.push_back(0);
    }
    m_runMaterial = material;
    m_runSlot = it->second;
}

BagMaterial* BagMaterialTally::dominant() const {
    BagMaterial* best = nullptr;
    int most = 0;
    for (std::size_t k = 0; k < m_order.size(); ++k) {
        if (m_counts[k] > most) {
            most = m_counts[k];
            best = m_order[k];
        }
    }
    return best;
}
