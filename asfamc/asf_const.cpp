// Constants and attributes of ASF nodes.
#include "asfamc/asf_const.h"

std::unique_ptr<BaASFConst> BaASFBooleanConst::clone() const {
    return std::make_unique<BaASFBooleanConst>(*this);
}

std::unique_ptr<BaASFConst> BaASFStrConst::clone() const {
    return std::make_unique<BaASFStrConst>(*this);
}

std::unique_ptr<BaASFConst> BaASFFloatConst::clone() const {
    return std::make_unique<BaASFFloatConst>(*this);
}

void BaASFCopyConstList(BaASFConstList& to, const BaASFConstList& from) {
    to.clear();
    to.reserve(from.size());
    for (const auto& c : from) to.push_back(c ? c->clone() : nullptr);
}

void BaASFCopyAttrList(BaASFAttrList& to, const BaASFAttrList& from) {
    for (const auto& a : from) to.push_back(a ? std::make_unique<BaASFAttr>(*a) : nullptr);
}
