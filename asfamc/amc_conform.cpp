// Scale checks and value types of a motion against its skeleton.
#include "asfamc/amc_conform.h"

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "asfamc/amc_sample_text.h"
#include "toolkit/str_util.h"
#include "toolkit/message_list.h"

namespace {

enum Expected { ExpectDouble, ExpectFloat, ExpectBool, ExpectInt, ExpectString, ExpectUser, ExpectCount };

const char* const kTypeWords[ExpectCount] = {"double", "float", "bool", "int", "string", "user-defined"};

Expected expectedType(const BaASFNode& node, const char* attr) {
    if (node.isFloatAttr(attr)) return ExpectFloat;
    if (node.isDoubleAttr(attr)) return ExpectDouble;
    if (node.isIntAttr(attr)) return ExpectInt;
    if (node.isBooleanAttr(attr)) return ExpectBool;
    if (node.isStringAttr(attr)) return ExpectString;
    return ExpectUser;
}

// The text a number is written with; a string attribute keeps it.
BtStr writtenText(const BaAMCChannelValue& v) {
    BaAMCChannelValue known = v;
    known.unknown = false;
    BtMessageList ignored;
    std::ostringstream out;
    BaAMCWriteChannelValue(out, known, ignored);
    return BtStr(out.str().c_str());
}

// Converts one attribute value; true when it had to change. A value already of the
// expected type fits and is left as it is, so that a second conversion changes nothing.
bool convertAttribute(BaAMCChannelValue& v, Expected expected) {
    using V = BaAMCChannelValue;
    static const V::Type kTypes[ExpectCount] = {V::Double, V::Float, V::Bool, V::Int, V::String, V::Word};
    if (v.unknown) {
        v.type = kTypes[expected];
        return false;
    }
    bool noted = false;
    switch (expected) {
        case ExpectFloat:
            noted = v.type != V::Float && v.type != V::Double;
            break;
        case ExpectDouble:
            noted = v.type != V::Double;
            break;
        case ExpectInt:
            // A value already converted fits, so that conforming again changes nothing.
            noted = v.type != V::Double && v.type != V::Int;
            break;
        case ExpectBool: {
            bool truth = false;
            if (v.type == V::Bool) {
                // Already converted: left as it is, so that conforming again keeps it.
                return false;
            } else if (v.type == V::Double) {
                truth = v.value != 0.0;
            } else if (v.type == V::Word && v.text.toBool(&truth)) {
            } else {
                truth = false;
                noted = true;
            }
            v.value = truth ? 1.0 : 0.0;
            v.text.setNull();
            v.unknown = false;
            break;
        }
        case ExpectString:
            noted = v.type != V::String && v.type != V::Word;
            if (v.text.isNull()) {
                // A number keeps its text rather than becoming "": an empty text would lose
                // the value the file gave.
                v.text = v.type == V::Word || v.type == V::String ? BtStr("") : writtenText(v);
                v.value = 0.0;
            }
            break;
        case ExpectUser:
            noted = v.type != V::Word;
            if (v.text.isNull()) {
                v.text = "";
                v.value = 0.0;
            }
            break;
        default:
            break;
    }
    v.type = kTypes[expected];
    return noted;
}

// The sample's group at a position of the motion's table.
BaAMCDOFGroup* groupAt(BaAMCSample& s, int position) {
    return position >= 0 && position < s.groups.count ? &s.groups.data[position] : nullptr;
}

// The name a group of the sample is written under (found by its position).
BtStr groupNameOf(const BaAMCSample& s, const BaAMCDOFGroup* g, const BtStr& fallback) {
    const BtStr* n = BaAMCGroupName(s, static_cast<int>(g - s.groups.data));
    return n ? *n : fallback;
}

// One node's share of the conversion: its group's position in the motion's table, its DOF
// count and the expected types of its attributes.
struct Plan {
    const BaASFNode* node;
    BtStr group;
    int position;
    int dofs;
    std::vector<Expected> types;
};

// Converts the node's values of one group: DOF values become Float, attribute values their
// expected types; note(type) for each attribute value that had to change.
template <class Note>
void convertGroup(BtDArray<BaAMCChannelValue>& values, const Plan& p, Note note) {
    const int n = values.count;
    const int a = static_cast<int>(p.types.size());
    for (int i = 0; i < p.dofs && i < n; ++i) values.data[i].type = BaAMCChannelValue::Float;
    for (int j = 0; j < a && p.dofs + j < n; ++j) {
        const Expected t = p.types[static_cast<size_t>(j)];
        if (convertAttribute(values.data[p.dofs + j], t)) note(t);
    }
}

// Whether every DOF value is a number as a conversion node by node meets it: a node's DOF
// values are tested after the nodes before it have converted theirs, so a value that an
// earlier node typed as an attribute (a bool, a text) is refused when a later node of the
// same group takes it for a DOF. Posts the refusal. Nothing of the motion is changed here,
// so a refusal leaves every value as it was, where a conversion node by node would leave
// the nodes before the refused value converted.
bool dofValuesAreNumbers(BaAMCMotion& motion, const std::vector<Plan>& plans) {
    // Groups that more than one node converts are tested on converted copies; the others,
    // almost always all of them, on the values themselves.
    std::map<int, int> users;
    for (const Plan& p : plans)
        if (p.position >= 0) ++users[p.position];
    std::map<int, std::vector<BtDArray<BaAMCChannelValue>>> copies;
    for (const auto& [position, count] : users) {
        if (count < 2) continue;
        std::vector<BtDArray<BaAMCChannelValue>>& c = copies[position];
        c.resize(static_cast<size_t>(motion.samples.count));
        for (int k = 0; k < motion.samples.count; ++k)
            if (BaAMCDOFGroup* g = groupAt(motion.samples.data[k], position)) c[static_cast<size_t>(k)] = g->values;
    }
    for (const Plan& p : plans) {
        auto shared = copies.find(p.position);
        for (int k = 0; k < motion.samples.count; ++k) {
            BaAMCDOFGroup* g = groupAt(motion.samples.data[k], p.position);
            if (!g) continue;
            BtDArray<BaAMCChannelValue>* copy = shared == copies.end() ? nullptr : &shared->second[static_cast<size_t>(k)];
            const BtDArray<BaAMCChannelValue>& values = copy ? *copy : g->values;
            for (int i = 0; i < p.dofs && i < values.count; ++i) {
                const BaAMCChannelValue& v = values.data[i];
                if (v.type != BaAMCChannelValue::Float && v.type != BaAMCChannelValue::Double) {
                    std::ostringstream text;
                    v.write(text);
                    BtError("Invalid value of %s for %s dof.", BtBriefQuote(text.str().c_str()).c_str(),
                            BtBriefQuote(groupNameOf(motion.samples.data[k], g, p.group).c_str()).c_str());
                    return false;
                }
            }
            if (copy) convertGroup(*copy, p, [](Expected) {});
        }
    }
    return true;
}

}  // namespace

void BaAMCConvertValuesToASFTypes(BaAMCMotion& motion, const BaASFSkeleton& skeleton) {
    bool underRoot = false;
    if (motion.version < 2.1f) {
        if (skeleton.versionKind == BaASFVersion21 || skeleton.versionKind == BaASFVersion22) {
            underRoot = true;
        } else if (skeleton.versionKind != BaASFVersion11) {
            BtError("The skeleton's ASF version is not known, so its roots cannot be found in the motion.");
            return;
        }
    }
    std::vector<BaASFNode*> nodes;
    skeleton.collectNodes(nodes);
    std::map<BtStr, BtStr> groupOf;
    for (BaASFNode* node : nodes) {
        BtStr group = node->name;
        if (underRoot && node->isRoot()) {
            group = "root";
            if (node->name != "root") underRoot = false;
        }
        groupOf.emplace(node->name, group);
    }
    std::vector<Plan> plans;
    for (BaASFNode* node : nodes) {
        int d = static_cast<int>(node->dofs.entries.size());
        int a = static_cast<int>(node->attributes.size());
        if (d + a < 1) continue;
        Plan p{node, groupOf[node->name], -1, d, {}};
        p.position = motion.groupNames.find(p.group.c_str());
        for (const auto& attr : node->attributes)
            p.types.push_back(expectedType(*node, attr ? attr->name.c_str() : ""));
        plans.push_back(std::move(p));
    }
    if (motion.samples.count == 0) return;
    // Every sample of a motion is named by the motion's own table; one that points at
    // another table (taken from another motion, whose table may be gone) is attached to
    // this one, a test of one pointer per sample.
    for (int k = 0; k < motion.samples.count; ++k) {
        BaAMCSample& s = motion.samples.data[k];
        if (s.groupNames != &motion.groupNames) s.attachNames(motion.groupNames);
    }
    if (!dofValuesAreNumbers(motion, plans)) return;
    std::set<BtStr> noted[ExpectCount];
    for (const Plan& p : plans) {
        for (int k = 0; k < motion.samples.count; ++k) {
            BaAMCDOFGroup* g = groupAt(motion.samples.data[k], p.position);
            if (!g) continue;
            convertGroup(g->values, p, [&](Expected t) { noted[t].insert(groupNameOf(motion.samples.data[k], g, p.group)); });
        }
    }
    bool any = false;
    for (int t = 0; t < ExpectCount; ++t) {
        if (noted[t].empty()) continue;
        BaAMCWarnMissingValues(noted[t], kTypeWords[t]);
        any = true;
    }
    if (any) BtWarning("Converted amc attr values to expected types.");
}

void BaAMCConformToASF(BaAMCMotion& motion, const BaASFSkeleton& skeleton) {
    motion.effectiveUnits = std::make_unique<BaAMCEffectiveUnits>(skeleton, motion);
    for (const BaAMCASFScaleSet& set : motion.asfScales) {
        const bool named = !set.name.isNull();
        if (named && !skeleton.findRoot(set.name.c_str())) {
            BtError("AMC :asf-scale refers to root \"%s\" which is not in the ASF.", BtBriefQuote(set.name).c_str());
            break;
        }
        bool failed = false;
        for (const BaAMCASFScale& r : set.scales) {
            const BaASFNode* node = skeleton.findNode(r.name.isNull() ? nullptr : r.name.c_str());
            if (!node) {
                BtError("AMC :asf-scale refers to root/bone \"%s\" which is not in the ASF.", BtBriefQuote(r.name).c_str());
                failed = true;
                break;
            }
            if (named && r.name != set.name && !(node->isBone() && skeleton.hasAncestor(r.name, set.name))) {
                BtError("AMC :asf-scale refers to root/bone \"%s\" which is not in the hierarchy of root \"%s\".",
                        BtBriefQuote(r.name).c_str(), BtBriefQuote(set.name).c_str());
                failed = true;
                break;
            }
        }
        if (failed || BtHasGlobalError()) break;
    }
    if (BtHasGlobalError()) return;
    BaAMCConvertValuesToASFTypes(motion, motion.referenceSkeleton ? *motion.referenceSkeleton : skeleton);
}
