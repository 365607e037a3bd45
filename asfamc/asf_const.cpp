// Constants and attributes of ASF nodes.
#include "asfamc/asf_const.h"

BaASFConst* BaASFBooleanConst::clone() const {
    return new BaASFBooleanConst(*this);
}

BaASFConst* BaASFStrConst::clone() const {
    return new BaASFStrConst(*this);
}

BaASFConst* BaASFFloatConst::clone() const {
    return new BaASFFloatConst(*this);
}

void BaASFCopyConstList(BaASFConstList& to, const BaASFConstList& from) {
    if (&to == &from) return;
    to.clear();
    to.reserve(from.size());
    for (const auto& c : from) to.emplace_back(c ? c->clone() : nullptr);
}

void BaASFCopyAttrList(BaASFAttrList& to, const BaASFAttrList& from) {
    // By index over the original count, so that a list appended to itself ends.
    for (size_t i = 0, n = from.size(); i < n; ++i) {
        auto copy = from[i] ? std::make_unique<BaASFAttr>(*from[i]) : nullptr;
        to.push_back(std::move(copy));
    }
}

void BaASFCopyConstList(BtList<BaASFConst*>& to, const BtList<BaASFConst*>& from) {
    if (&to == &from) return;
    to.deleteAll();
    for (BtListIterator<BaASFConst*> it(from); it; ++it) to.append(*it ? (*it)->clone() : nullptr);
}

void BaASFCopyAttrList(BtList<BaASFAttr*>& to, const BtList<BaASFAttr*>& from) {
    // The copies are made first, so that a list appended to itself ends.
    std::vector<BaASFAttr*> copies;
    for (BtListIterator<BaASFAttr*> it(from); it; ++it) copies.push_back(*it ? new BaASFAttr(**it) : nullptr);
    for (BaASFAttr* a : copies) to.append(a);
}
