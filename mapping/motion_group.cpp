// Motion groups: deep-copied trees of motions.
#include "mapping/motion_group.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "mapping/sys_var_limits.h"

namespace {

// A deep copy of from into the empty node to, node by node from a work list rather than by
// recursion, for chains of any depth.
void deepCopyInto(BaMotionGroup& empty, const BaMotionGroup& from) {
    std::vector<std::pair<BaMotionGroup*, const BaMotionGroup*>> work{{&empty, &from}};
    while (!work.empty()) {
        auto [to, source] = work.back();
        work.pop_back();
        if (source->motion) to->motion = std::make_unique<BaMotion>(*source->motion);
        to->children.clear();
        to->children.setCount(source->children.count);  // new handles hold new empty nodes
        for (int i = 0; i < source->children.count; ++i)
            if (source->children.data[i].group)
                work.emplace_back(to->children.data[i].group.get(), source->children.data[i].group.get());
    }
}

// Takes over the content of from; the node's former children go with from.
void takeOver(BaMotionGroup& to, BaMotionGroup& from) {
    to.motion = std::move(from.motion);
    std::swap(to.children.data, from.children.data);
    std::swap(to.children.count, from.children.count);
    std::swap(to.children.capacity, from.children.capacity);
}

}  // namespace

BaMotionGroupRef::BaMotionGroupRef() : group(std::make_unique<BaMotionGroup>()) {}

BaMotionGroupRef::BaMotionGroupRef(const BaMotionGroupRef& other)
    : group(other.group ? std::make_unique<BaMotionGroup>(*other.group) : std::make_unique<BaMotionGroup>()) {}

BaMotionGroupRef::BaMotionGroupRef(const BaMotionGroup& node) : group(std::make_unique<BaMotionGroup>(node)) {}

BaMotionGroupRef::~BaMotionGroupRef() = default;

BaMotionGroupRef& BaMotionGroupRef::operator=(const BaMotionGroupRef& other) {
    if (this == &other) return *this;
    if (!group) group = std::make_unique<BaMotionGroup>();
    if (other.group)
        *group = *other.group;
    else
        group->clear();
    return *this;
}

BaMotionGroupRef& BaMotionGroupRef::operator=(const BaMotionGroup& node) {
    // Copy before the own node goes: node may be the own node or lie inside it.
    auto copy = std::make_unique<BaMotionGroup>(node);
    group = std::move(copy);
    return *this;
}

BaMotionGroup::BaMotionGroup(const BaMotionGroup& other) {
    deepCopyInto(*this, other);
}

BaMotionGroup::~BaMotionGroup() {
    clear();
}

void BaMotionGroup::clear() {
    motion.reset();
    // A group may be a chain of any depth: its nodes are taken out into one flat list first,
    // so that each is destroyed with no children left and nothing recurses.
    std::vector<std::unique_ptr<BaMotionGroup>> detached;
    BaMotionGroup* node = this;
    for (std::size_t next = 0;; ++next) {
        for (int i = 0; i < node->children.count; ++i)
            if (node->children.data[i].group) detached.push_back(std::move(node->children.data[i].group));
        node->children.clear();
        if (next == detached.size()) break;
        node = detached[next].get();
    }
}

void BaMotionGroup::setMotion(const BaMotion& m) {
    // Copy first: m may be the motion held here.
    auto copy = std::make_unique<BaMotion>(m);
    motion = std::move(copy);
}

void BaMotionGroup::clearMotion() {
    motion.reset();
}

void BaMotionGroup::copyFrom(const BaMotionGroup& other) {
    if (&other == this) return;  // a copy of itself changes nothing
    // other may lie in this node's subtree, which the copy replaces: copy it aside first.
    BaMotionGroup copy(other);
    std::unique_ptr<BaMotion> kept = std::move(motion);  // stays when other has none
    takeOver(*this, copy);
    if (!motion) motion = std::move(kept);
}

BaMotionGroup& BaMotionGroup::operator=(const BaMotionGroup& other) {
    if (this == &other) return *this;
    // Clearing first would destroy other when it is part of this subtree: copy it first.
    BaMotionGroup copy(other);
    clear();
    takeOver(*this, copy);
    return *this;
}

int BaResampledFrameCount(int first, int last, float startStep, float endStep) {
    float step = (startStep + endStep) * 0.5f;
    if (!std::isfinite(step) || !(step > 0.0f)) return 0;
    float q = static_cast<float>(static_cast<long long>(last) - first) / step;
    double count = static_cast<double>(q) + 1.5;
    if (!(count >= 0.0)) return 0;
    if (count >= static_cast<double>(BaMaxFrameCount)) return BaMaxFrameCount;
    return static_cast<int>(count);
}
