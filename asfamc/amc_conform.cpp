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

// The sample's group of a table position; the look-up by name for a sample attached to
// another table.
BaAMCDOFGroup* groupAt(BaAMCSample& s, const BaAMCMotion& motion, int position, const BtStr& name) {
    if (s.groupNames == &motion.groupNames || !s.groupNames)
        return position >= 0 && position < s.groups.count ? &s.groups.data[position] : nullptr;
    return s.findGroup(name.c_str());
}

// The name a group of the sample is written under (found by its position).
BtStr groupNameOf(const BaAMCSample& s, const BaAMCDOFGroup* g, const BtStr& fallback) {
    const BtStr* n = BaAMCGroupName(s, static_cast<int>(g - s.groups.data));
    return n ? *n : fallback;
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
    // Per node: its group's position in the table, DOF count and attribute types.
    struct Plan {
        const BaASFNode* node;
        BtStr group;
        int position;
        int dofs;
        std::vector<Expected> types;
    };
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
    // Every DOF value is checked before any is converted, so a refusal changes nothing.
    for (const Plan& p : plans) {
        for (int k = 0; k < motion.samples.count; ++k) {
            BaAMCDOFGroup* g = groupAt(motion.samples.data[k], motion, p.position, p.group);
            if (!g) continue;
            for (int i = 0; i < p.dofs && i < g->values.count; ++i) {
                const BaAMCChannelValue& v = g->values.data[i];
                if (v.type != BaAMCChannelValue::Float && v.type != BaAMCChannelValue::Double) {
                    std::ostringstream text;
                    v.write(text);
                    BtError("Invalid value of %s for %s dof.", BtBriefQuote(text.str().c_str()).c_str(),
                            BtBriefQuote(groupNameOf(motion.samples.data[k], g, p.group).c_str()).c_str());
                    return;
                }
            }
        }
    }
    std::set<BtStr> noted[ExpectCount];
    for (const Plan& p : plans) {
        const int a = static_cast<int>(p.types.size());
        for (int k = 0; k < motion.samples.count; ++k) {
            BaAMCDOFGroup* g = groupAt(motion.samples.data[k], motion, p.position, p.group);
            if (!g) continue;
            const int n = g->values.count;
            for (int i = 0; i < p.dofs && i < n; ++i) g->values.data[i].type = BaAMCChannelValue::Float;
            for (int j = 0; j < a && p.dofs + j < n; ++j) {
                if (convertAttribute(g->values.data[p.dofs + j], p.types[static_cast<size_t>(j)]))
                    noted[p.types[static_cast<size_t>(j)]].insert(groupNameOf(motion.samples.data[k], g, p.group));
            }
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
