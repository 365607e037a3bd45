// Motion groups: deep-copied trees of motions.
#include "mapping/motion_group.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "mapping/sys_var_limits.h"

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
    copyFrom(other);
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
    // Node by node from a work list rather than by recursion, for chains of any depth.
    std::vector<std::pair<BaMotionGroup*, const BaMotionGroup*>> work{{this, &other}};
    while (!work.empty()) {
        auto [to, from] = work.back();
        work.pop_back();
        if (from->motion) to->motion = std::make_unique<BaMotion>(*from->motion);
        to->children.clear();
        to->children.setCount(from->children.count);  // new handles hold new empty nodes
        for (int i = 0; i < from->children.count; ++i)
            if (from->children.data[i].group) work.emplace_back(to->children.data[i].group.get(), from->children.data[i].group.get());
    }
}

BaMotionGroup& BaMotionGroup::operator=(const BaMotionGroup& other) {
    if (this == &other) return *this;
    // Clearing first would destroy other when it is part of this subtree: copy it first.
    BaMotionGroup copy(other);
    clear();
    motion = std::move(copy.motion);
    std::swap(children.data, copy.children.data);
    std::swap(children.count, copy.children.count);
    std::swap(children.capacity, copy.children.capacity);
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
