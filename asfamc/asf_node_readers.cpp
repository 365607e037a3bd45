// The :root and :bonedata readers.
#include "asfamc/asf_node_readers.h"

#include <strings.h>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <optional>

#include "asfamc/asf_dof_names.h"
#include "units/axis_order.h"
#include "modeldata/md_error_watch.h"
#include "toolkit/message_list.h"

// Registers the root under its name; a later root with the same name replaces the earlier one in
// the map. Only ids above zero go into rootIds, so roots without a positive id never trip the id
// clash checks of the bone reader.
void BaASFNodeIndex::addRoot(BaASFRoot* root) {
    roots[root->name.c_str()] = root;
    if (root->id > 0) rootIds.insert(root->id);
}

// Same as addRoot for bones: the name entry is overwritten by a later bone of that name, and only
// positive ids are recorded in boneIds.
void BaASFNodeIndex::addBone(BaASFBone* bone) {
    bones[bone->name.c_str()] = bone;
    if (bone->id > 0) boneIds.insert(bone->id);
}

// Indexes the nodes the skeleton owns, through the overload for owning vectors.
void BaASFNodeIndex::rebuild(const BaASFSkeleton& skeleton) {
    rebuild(skeleton.roots, skeleton.bones);
}

// All four containers are cleared first, so the index holds only the nodes of these lists and
// nothing from an earlier rebuild. Null entries are skipped, and roots are added before bones.
void BaASFNodeIndex::rebuild(const std::vector<std::unique_ptr<BaASFRoot>>& rootList,
                             const std::vector<std::unique_ptr<BaASFBone>>& boneList) {
    roots.clear();
    bones.clear();
    rootIds.clear();
    boneIds.clear();
    for (const auto& r : rootList)
        if (r) addRoot(r.get());
    for (const auto& b : boneList)
        if (b) addBone(b.get());
}

// The same rebuild for arrays of raw pointers: a full clear, then each non-null root, then each
// non-null bone, using count and data directly.
void BaASFNodeIndex::rebuild(const BtDArray<BaASFRoot*>& rootList, const BtDArray<BaASFBone*>& boneList) {
    roots.clear();
    bones.clear();
    rootIds.clear();
    boneIds.clear();
    for (int i = 0; i < rootList.count; ++i)
        if (rootList.data[i]) addRoot(rootList.data[i]);
    for (int i = 0; i < boneList.count; ++i)
        if (boneList.data[i]) addBone(boneList.data[i]);
}

namespace {

using Kind = BaASFTokenKind;

// Posts an error with the line prefix; false, so that readers can return it.
bool fail(BaASFTokenizer& tok, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The formatted message goes on the global list first, and prefixError is called only after it has
// been posted.
bool fail(BaASFTokenizer& tok, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BtVAddError(BtGlobalMessages, format, args);
    va_end(args);
    tok.prefixError(0);
    return false;
}

// Keyword match ignoring case, so "AXIS", "Axis" and "axis" all select the axis branch. The
// boolean words of const lines are matched with exact case instead.
bool is(const char* token, const char* word) {
    return strcasecmp(token, word) == 0;
}

// The n >= m test keeps text + n - m from pointing before the start. For example,
// "hip.overridable" ends with ".overridable", while ".type" fails on any name shorter than five
// characters. An empty tail always matches.
bool endsWith(const char* text, const char* tail) {
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// The six boolean words of const lines, exact case; -1 for any other text.
int boolWord(const char* text) {
    // Indices 0 to 2 give 1 and 3 to 5 give 0. Because strcmp is exact, "True" or "YES" gives -1
    // and is refused by the callers.
    static const char* const words[] = {"true", "yes", "on", "false", "no", "off"};
    for (int i = 0; i < 6; ++i)
        if (std::strcmp(text, words[i]) == 0) return i < 3 ? 1 : 0;
    return -1;
}

// One number token on the global list; false (with "Invalid number.") when it is none.
bool readNumber(BaASFTokenizer& tok, char* buf, float* value) {
    // The watch catches a message from either step, the token read or the float parse. *value is
    // written even when the parse fails, so callers use it only on a true result.
    BaMDErrorWatch watch;
    tok.readTokenSkipLineEnds(buf, BaASFTokenizer::kBufferSize);
    *value = BaASFParseFloat(buf, BtGlobalMessages);
    return !watch.posted();
}

// Three numbers into out; the conversion is applied to each, and a value it makes
// non-finite is refused like a value that is no number.
template <class Convert>
bool readTriple(BaASFTokenizer& tok, char* buf, float out[3], Convert convert) {
    // Each number is converted right after it is parsed and checked after conversion. A length
    // large enough to overflow to infinity when turned into inches is therefore refused. The loop
    // stops at the first bad value, leaving out partly filled.
    for (int i = 0; i < 3; ++i) {
        float v;
        if (!readNumber(tok, buf, &v)) return false;
        out[i] = convert(v);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// The rotation axes of the list occur in rotorder in the same relative order.
bool fitsRotorder(const BaASFDofList& list, const BtArray<int>& rotorder) {
    // A greedy subsequence test: pos only moves forward, so each axis must be found at or after
    // the place of the one before it. With rotorder Z X Y, the axes X then Y match at positions 1
    // and 2. The axes Y then X fail, because the search for X starts at 2 and runs off the end. An
    // empty axis list always fits.
    int pos = 0;
    const BtDArray<int> axes = list.rotationAxes();
    for (int i = 0; i < axes.count; ++i) {
        const int axis = axes.data[i];
        while (pos < rotorder.count && rotorder.data[pos] != axis) ++pos;
        if (pos >= rotorder.count) return false;
    }
    return true;
}

// An axis-order word into order; false with the parser's message (and the given one
// before it when the value could not be read) on the list.
bool readAxisOrder(BaASFTokenizer& tok, char* buf, const char* what, BtArray<int>& order) {
    // Two ways to fail. A read failure adds "Unable to read value" before the prefix. A word that
    // does not parse to exactly three axes gets only the prefix, on the message
    // BaASFParseAxisOrder is relied on to post.
    BaMDErrorWatch watch;
    tok.readTokenSkipLineEnds(buf, BaASFTokenizer::kBufferSize);
    if (watch.posted()) {
        BtError("Unable to read value for %s.", what);
        tok.prefixError(0);
        return false;
    }
    BtArray<int> parsed = BaASFParseAxisOrder(buf, what);
    if (parsed.count != 3) {
        tok.prefixError(0);
        return false;
    }
    // order is assigned only on success, so a refused value leaves it unchanged. The later
    // rotorder.count == 3 tests depend on that.
    order = parsed;
    return true;
}

// The names of one node's constants and attributes while its section is read, so that a
// node with many of them is read in linear time (a scan of the node per name would not be).
// Built from what the node holds when first asked; the first of equal names answers, as
// BaASFNode::findConst and findAttr do.
class NodeNames {
public:
    // The node is not owned and must outlive this object. Nothing is read from it until the first
    // call.
    explicit NodeNames(BaASFNode& node) : m_node(&node) {}

    // The first lookup builds the maps. After that, each lookup is a single hash probe.
    BaASFConst* findConst(const char* name) {
        build();
        auto it = m_consts.find(name);
        return it == m_consts.end() ? nullptr : it->second;
    }
    // Also counts attributes the node already held before this section started, so readAttrLine
    // refuses their names as duplicates too.
    bool hasAttr(const char* name) {
        build();
        return m_attrs.count(name) != 0;
    }
    // The map entry is taken from the node's last constant, as the one addConst has just stored.
    // Callers add a name only after findConst returned null, so emplace never meets an existing
    // key here.
    void addConst(const BaASFConst& c) {
        build();
        m_node->addConst(c);
        m_consts.emplace(c.name.c_str(), m_node->constants.back().get());
    }
    // The node gets its own BaASFAttr carrying the name, and the set records the same name for
    // later duplicate checks.
    void addAttr(const char* name) {
        build();
        BaASFAttr a;
        a.name = name;
        m_node->addAttr(a);
        m_attrs.insert(name);
    }

private:
    // m_built is set first, so the scan runs at most once per object. Entries that are null or
    // have a null name are skipped, and emplace keeps the first of equal names.
    void build() {
        if (m_built) return;
        m_built = true;
        for (const auto& c : m_node->constants)
            if (c && !c->name.isNull()) m_consts.emplace(c->name.c_str(), c.get());
        for (const auto& a : m_node->attributes)
            if (a && !a->name.isNull()) m_attrs.insert(a->name.c_str());
    }

    // m_node is the node whose lists are mirrored; constants added through addConst are pointed to
    // in m_consts.
    BaASFNode* m_node;
    bool m_built = false;
    std::unordered_map<std::string, BaASFConst*> m_consts;
    std::unordered_set<std::string> m_attrs;
};

// A new constant of kind C with its value.
template <class C, class V>
void addConstant(NodeNames& node, const char* name, const V& value) {
    // C must have name and value members, and V must be assignable to value. The new constant is
    // added through NodeNames, so the lookup maps stay in step with the node.
    C c;
    c.name = name;
    c.value = value;
    node.addConst(c);
}

// The rest of a const line.
bool readConstLine(BaASFTokenizer& tok, NodeNames& node) {
    // Reads name/value pairs until the line, the section or the input ends, and returns true only
    // if the tokenizer has not failed. A quoted value becomes a string, or a boolean for a
    // ".overridable" name. An unquoted value must be a finite float, or a 0/non-zero boolean for
    // ".overridable". An existing constant keeps its type and only gets a new value.
    char name[BaASFTokenizer::kBufferSize];
    char value[BaASFTokenizer::kBufferSize];
    for (;;) {
        Kind k = tok.readToken(name, sizeof name);
        if (k == Kind::LineEnd || k == Kind::End || k == Kind::SectionEnd) return !tok.failed();
        if (BaASFIsOpenQuote(name)) return fail(tok, "Expected closing '\"'.");
        Kind vk = tok.readToken(value, sizeof value);
        if (vk != Kind::Word && vk != Kind::Quoted)
            return tok.failed() ? false : fail(tok, "No value given for constant \"%s\".", name);
        BaASFConst* existing = node.findConst(name);
        if (value[0] == '"') {
            if (BaASFIsOpenQuote(value)) return fail(tok, "Expected closing '\"'.");
            // The quotes are stripped by length. For example, the 5-character token "abc" with its
            // quotes becomes text of length 3 starting after the opening quote.
            BtStr text(value + 1, static_cast<int>(std::strlen(value)) - 2);
            if (existing) {
                // A quoted value for an existing boolean must be one of the six exact-case words,
                // "on" giving true and "off" false. For an existing string it replaces the text.
                // Any other existing type is refused as a type clash.
                if (existing->isBoolean()) {
                    int b = boolWord(text.c_str());
                    if (b < 0) return fail(tok, "Invalid boolean value \"%s\" for \"%s\".", text.c_str(), name);
                    static_cast<BaASFBooleanConst*>(existing)->value = b == 1;
                } else if (existing->isString()) {
                    static_cast<BaASFStrConst*>(existing)->value = text;
                } else {
                    return fail(tok, "Constant \"%s\" is given two different types of values.", name);
                }
            } else if (endsWith(name, ".overridable")) {
                int b = boolWord(text.c_str());
                if (b < 0) return fail(tok, "Invalid boolean value \"%s\" for \"%s\".", text.c_str(), name);
                addConstant<BaASFBooleanConst>(node, name, b == 1);
            } else {
                addConstant<BaASFStrConst>(node, name, text);
            }
            continue;
        }
        // Names ending in ".type" accept only quoted values, so an unquoted value for them is
        // refused before any number parse.
        if (endsWith(name, ".type")) return fail(tok, "Expected double quoted string value for constant \"%s\".", name);
        float v = 0;
        if (!BaASFScanFloat(value, &v) || !std::isfinite(v))
            return fail(tok, "Invalid floating point value given for constant \"%s\".", name);
        if (existing) {
            // An existing boolean takes any non-zero number as true. For example, "x.overridable
            // 2" sets it to true, and 0 sets it to false. A string constant given a number is
            // refused.
            if (existing->isBoolean())
                static_cast<BaASFBooleanConst*>(existing)->value = v != 0;
            else if (existing->isFloat())
                static_cast<BaASFFloatConst*>(existing)->value = v;
            else
                return fail(tok, "Constant \"%s\" is given two different types of values.", name);
        } else if (endsWith(name, ".overridable")) {
            addConstant<BaASFBooleanConst>(node, name, v != 0);
        } else {
            addConstant<BaASFFloatConst>(node, name, v);
        }
    }
}

// The rest of an attr line.
bool readAttrLine(BaASFTokenizer& tok, NodeNames& node) {
    // Adds each name on the rest of the line as a separate attribute. A name already on the node,
    // whether from an earlier line or the same one, is refused.
    char name[BaASFTokenizer::kBufferSize];
    for (;;) {
        Kind k = tok.readToken(name, sizeof name);
        if (k == Kind::LineEnd) return true;
        if (k == Kind::End || k == Kind::SectionEnd) return !tok.failed();
        if (BaASFIsOpenQuote(name)) return fail(tok, "Expected closing '\"'.");
        if (node.hasAttr(name)) return fail(tok, "Duplicate attribute name \"%s\".", name);
        node.addAttr(name);
    }
}

}  // namespace

// Reads DOF words across line ends until a token is not a DOF name for this version. That token is
// left in buf and in tok.kind(), which is why callers set reuse. For example, "order TX TY RZ axis
// XYZ" adds three DOFs and stops at "axis". A repeated DOF posts an error and stops.
void BaASFReadDofs(BaASFTokenizer& tok, BaASFDofList& list, char* buf) {
    for (;;) {
        Kind k = tok.readTokenSkipLineEnds(buf, BaASFTokenizer::kBufferSize);
        int code = k == Kind::Word ? BaASFDofCode(buf, tok.version) : -1;
        if (code < 0) return;
        if (list.hasDof(code)) {
            fail(tok, "Dof '%s' specified more than once.", BaASFDofName(code).c_str());
            return;
        }
        list.addDof(code);
    }
}

// Dispatches keywords until the section ends, with rules on their order: id and name come before
// the other data, rotorder before order. axis and order are required. If either is missing, only
// the first missing one is reported, with BtError and no line prefix.
void BaASFReadRoot(BaASFTokenizer& tok, const BaASFSkeleton& skeleton, BaASFRoot& root) {
    char buf[BaASFTokenizer::kBufferSize];
    // The version decides which keywords exist. id, name, rotorder, const and attr need 2.1 or
    // later, and scale needs 2.2.
    bool v21 = tok.version >= 2.1f, v22 = tok.version >= 2.2f;
    bool gotId = false, gotName = false, gotAxis = false, gotBodymass = false, gotCofmass = false, gotRotorder = false,
         gotOrder = false, gotPosition = false, gotOrientation = false, gotScale = false;
    bool reuse = false;
    NodeNames rootNames(root);
    for (;;) {
        // When reuse is set, the token that ended the previous DOF list is dispatched without
        // reading a new one.
        Kind k = reuse ? tok.kind() : tok.readTokenSkipLineEnds(buf, sizeof buf);
        reuse = false;
        if (tok.failed()) return;
        if (k == Kind::End) {
            fail(tok, "Unexpected end of input.");
            return;
        }
        if (k == Kind::SectionEnd) {
            if (!gotAxis)
                BtError("No 'axis' specified in :root section.");
            else if (!gotOrder)
                BtError("No 'order' specified in :root section.");
            return;
        }
        // The masses are not counted here, so id and name may still follow bodymass or cofmass.
        bool dataGiven = gotAxis || gotRotorder || gotOrder || gotPosition || gotOrientation || gotScale;
        bool word = k == Kind::Word;
        if (word && v21 && is(buf, "id")) {
            if (dataGiven) {
                fail(tok, "The id must come before all other data except name in :root section.");
                return;
            }
            if (gotId) {
                fail(tok, "Duplicate id specification in :root section.");
                return;
            }
            // The id must parse as an integer of 1 or more, so "id 0" and "id -3" are refused like
            // a non-number.
            BaMDErrorWatch watch;
            tok.readTokenSkipLineEnds(buf, sizeof buf);
            int id = BaASFParseInt(buf);
            if (watch.posted() || id < 1) {
                fail(tok, "Invalid value for \"id\" in :root section.");
                return;
            }
            root.id = id;
            gotId = true;
        } else if (word && v21 && is(buf, "name")) {
            if (dataGiven) {
                fail(tok, "Name must come before all other attributes except id in :root section.");
                return;
            }
            if (gotName) {
                fail(tok, "Duplicate name specification in :root section.");
                return;
            }
            // A name may be a plain word or a quoted token. A quoted token whose closing quote is
            // missing is refused next.
            Kind nk = tok.readTokenSkipLineEnds(buf, sizeof buf);
            if (nk != Kind::Word && nk != Kind::Quoted) {
                if (!tok.failed()) fail(tok, "Unexpected end of input.");
                return;
            }
            if (BaASFIsOpenQuote(buf)) {
                fail(tok, "Expected closing '\"'.");
                return;
            }
            // A root's name starts its line of the hierarchy, where ":" would open a
            // section and "end" would close the hierarchy.
            if (buf[0] == ':' || is(buf, "end")) {
                fail(tok, "Invalid root name \"%s\".", buf);
                return;
            }
            root.name = buf;
            gotName = true;
        } else if (word && is(buf, "axis")) {
            if (gotAxis) {
                fail(tok, "Duplicate axis keyword in :root section.");
                return;
            }
            // A refused axis order returns after readAxisOrder has posted its message; gotAxis
            // stays false.
            if (!readAxisOrder(tok, buf, "axis", root.axisOrder)) return;
            gotAxis = true;
        } else if (word && (is(buf, "bodymass") || is(buf, "cofmass"))) {
            // Version 1.1 has no name keyword, so there the masses need none before them.
            bool body = is(buf, "bodymass");
            // what is used only for the name-order message. The duplicate and value messages spell
            // the keyword in lower case.
            const char* what = body ? "Bodymass" : "Cofmass";
            if (v21 && !gotName) {
                fail(tok, "%s defined before name in :root section.", what);
                return;
            }
            if (body ? gotBodymass : gotCofmass) {
                fail(tok, "Duplicate %s specification in :root section.", body ? "bodymass" : "cofmass");
                return;
            }
            float v;
            if (!readNumber(tok, buf, &v)) {
                fail(tok, "Invalid value for %s in :root section.", body ? "bodymass" : "cofmass");
                return;
            }
            (body ? root.bodymass : root.cofmass) = v;
            (body ? gotBodymass : gotCofmass) = true;
        } else if (word && v21 && is(buf, "rotorder")) {
            // rotorder must come first because the fit check against it runs when order is read. A
            // rotorder given later could never be checked.
            if (gotOrder) {
                fail(tok, "The \"rotorder\" cannot be specified after \"order\" in :root section.");
                return;
            }
            if (gotRotorder) {
                fail(tok, "Duplicate rotorder keyword in :root section.");
                return;
            }
            if (!readAxisOrder(tok, buf, "rotorder", root.rotorder)) return;
            gotRotorder = true;
        } else if (word && is(buf, "order")) {
            if (gotOrder) {
                fail(tok, "Duplicate order keyword in :root section.");
                return;
            }
            // A message seen while reading the DOFs ends the section. The extra "Unable to read
            // order" is added only when the tokenizer itself has not failed.
            BaMDErrorWatch watch;
            BaASFDofList list;
            BaASFReadDofs(tok, list, buf);
            if (watch.posted()) {
                if (!tok.failed()) BtError("Unable to read order in :root section.");
                return;
            }
            // The conflict check runs only when rotorder holds three axes, which readAxisOrder
            // guarantees for a given rotorder.
            if (root.rotorder.count == 3 && !fitsRotorder(list, root.rotorder)) {
                fail(tok, "The \"order\" conflicts with \"rotorder\" in :root section.");
                return;
            }
            root.dofs.entries = std::move(list.entries);
            gotOrder = true;
            // BaASFReadDofs consumed the token after the DOFs, so the next pass dispatches it
            // instead of reading past it.
            reuse = true;
        } else if (word && (is(buf, "position") || is(buf, "orientation") || (v22 && is(buf, "scale")))) {
            // 0 is position, 1 orientation and 2 scale. Scale reaches this branch only from
            // version 2.2 on.
            int which = is(buf, "position") ? 0 : is(buf, "orientation") ? 1 : 2;
            static const char* const names[] = {"position", "orientation", "scale"};
            bool* got[] = {&gotPosition, &gotOrientation, &gotScale};
            if (*got[which]) {
                fail(tok, "Duplicate %s keyword in :root section.", names[which]);
                return;
            }
            float v[3];
            // Position is turned into inches with the skeleton's length unit, and orientation into
            // radians with the skeleton's angle setting. Scale is stored as read.
            bool ok = which == 0   ? readTriple(tok, buf, v, [&](float x) { return skeleton.units.length.toInches(x); })
                      : which == 1 ? readTriple(tok, buf, v, [&](float x) { return skeleton.angleToRadians(x); })
                                   : readTriple(tok, buf, v, [](float x) { return x; });
            if (!ok) {
                fail(tok, "Invalid value for %s in :root section.", names[which]);
                return;
            }
            if (which == 0) root.position = BtPoint(v[0], v[1], v[2]);
            if (which == 1) root.orientation = {v[0], v[1], v[2]};
            if (which == 2) root.scale = {v[0], v[1], v[2]};
            *got[which] = true;
        } else if (word && v21 && is(buf, "const")) {
            // const and attr lines fill the root's own constants and attributes through rootNames,
            // so duplicates are checked across the whole section.
            if (!readConstLine(tok, rootNames)) return;
        } else if (word && v21 && is(buf, "attr")) {
            if (!readAttrLine(tok, rootNames)) return;
        } else {
            // Any other token lands here, including a quoted token or a keyword that needs a later
            // version, such as "scale" in a 2.1 file.
            fail(tok, "Unexpected '%s' encountered in :root section.", buf);
            return;
        }
    }
}

namespace {

// The limits after a "limits" keyword; the token that ended them stays in buf.
bool readLimits(BaASFTokenizer& tok, const BaASFSkeleton& skeleton, BaASFBone& bone, char* buf) {
    // Reads lower/upper pairs and gives them to the bone's DOFs in order, so fewer limits than
    // DOFs are accepted. The list ends at the first token that does not parse as a limit. That
    // token is parsed into a scratch list, so nothing is posted globally, and it stays in buf for
    // the caller to dispatch.
    size_t next = 0;
    for (;;) {
        tok.readTokenSkipLineEnds(buf, BaASFTokenizer::kBufferSize);
        if (tok.failed()) return false;
        BtMessageList scratch;
        float lower = BaASFParseLimit(buf, scratch);
        if (scratch.hasMessages()) return true;  // not a number: the next keyword
        BaMDErrorWatch watch;
        tok.readTokenSkipLineEnds(buf, BaASFTokenizer::kBufferSize);
        float upper = BaASFParseLimit(buf, BtGlobalMessages);
        if (watch.posted()) return fail(tok, "Invalid value for upper limit in :bonedata section.");
        // The order of the bounds is checked on the values as read, before any angle conversion.
        if (lower > upper) return fail(tok, "Lower limit greater than upper limit in :bonedata section.");
        if (next >= bone.dofs.entries.size()) return fail(tok, "Too many limits specified in :bonedata section.");
        BaASFDof& dof = bone.dofs.entries[next++];
        if (BaASFIsRotationDof(dof.code)) {
            // Values of exactly plus or minus FLT_MAX are kept as they are. Only other bounds of
            // rotation DOFs are converted to radians, and a conversion result that is not finite
            // is refused.
            if (lower != -FLT_MAX && lower != FLT_MAX) lower = skeleton.angleToRadians(lower);
            if (upper != -FLT_MAX && upper != FLT_MAX) upper = skeleton.angleToRadians(upper);
            if (!std::isfinite(lower) || !std::isfinite(upper))
                return fail(tok, "Invalid value for limits in :bonedata section.");
        }
        dof.lower = lower;
        dof.upper = upper;
    }
}

// The value of a parent-scale-compensate line.
bool readParentScaleCompensate(BaASFTokenizer& tok, BaASFBone& bone) {
    // Takes exactly one value on the rest of the line, parsed by BtStr::toBool. Any further token
    // before the line ends is refused, and the bone changes only after both checks pass.
    char buf[BaASFTokenizer::kBufferSize];
    Kind k = tok.readToken(buf, sizeof buf);
    if (k == Kind::LineEnd || k == Kind::End || k == Kind::SectionEnd)
        return tok.failed() ? false : fail(tok, "No value given for parent-scale-compensate.");
    bool value = false;
    if (!BtStr(buf).toBool(&value)) return fail(tok, "Invalid value '%s' for parent-scale-compensate.", buf);
    k = tok.readToken(buf, sizeof buf);
    if (k != Kind::LineEnd && k != Kind::End && k != Kind::SectionEnd)
        return fail(tok, "Unexpected '%s' after value for parent-scale-compensate.", buf);
    if (tok.failed()) return false;
    bone.parentScaleCompensate = value;
    return true;
}

// The :bonedata reader: each completed bone goes to the index and then to `keep`, which
// takes it over; the skeleton gives the units.
template <class Keep>
void readBoneData(BaASFTokenizer& tok, const BaASFSkeleton& skeleton, BaASFNodeIndex& index, Keep keep) {
    // A begin/end state machine. begin opens a fresh bone and resets every flag. end checks the
    // required name, direction, length and axis, then hands the bone on. Any data outside a pair
    // is refused. On a failure the open bone is dropped, while bones completed earlier stay in the
    // index and with keep.
    char buf[BaASFTokenizer::kBufferSize];
    bool v21 = tok.version >= 2.1f, v22 = tok.version >= 2.2f;
    std::unique_ptr<BaASFBone> bone;
    // Re-emplaced at each begin, so constants and attributes are looked up only among those of the
    // bone being read.
    std::optional<NodeNames> boneNames;  // of the open bone
    bool gotId = false, gotName = false, gotDirection = false, gotLength = false, gotAxis = false, gotBodymass = false,
         gotCofmass = false, gotRotorder = false, gotDof = false, gotLimits = false;
    // Set by direction, length, axis, masses, rotorder, dof and limits, but not by const, attr or
    // parent-scale-compensate. Once set, id and name are refused.
    bool dataGiven = false;
    bool reuse = false;
    int completed = 0;
    for (;;) {
        Kind k = reuse ? tok.kind() : tok.readTokenSkipLineEnds(buf, sizeof buf);
        reuse = false;
        if (tok.failed()) return;
        bool word = k == Kind::Word;
        if (k == Kind::SectionEnd) {
            if (bone) fail(tok, "Expected 'end' keyword in :bonedata section.");
            return;
        }
        if (word && is(buf, "begin")) {
            if (bone) {
                fail(tok, "Expected 'end' keyword in :bonedata section.");
                return;
            }
            bone = std::make_unique<BaASFBone>();
            boneNames.emplace(*bone);
            gotId = gotName = gotDirection = gotLength = gotAxis = gotBodymass = gotCofmass = gotRotorder = gotDof =
                gotLimits = dataGiven = false;
            continue;
        }
        if (word && is(buf, "end")) {
            if (!bone) {
                fail(tok, "Unexpected 'end' encountered in :bonedata section.");
                return;
            }
            if (!gotName) {
                fail(tok, "Name undefined in :bonedata section.");
                return;
            }
            if (!gotDirection) {
                fail(tok, "Direction undefined in :bonedata section.");
                return;
            }
            if (!gotLength) {
                fail(tok, "Length undefined in :bonedata section.");
                return;
            }
            if (!gotAxis) {
                fail(tok, "Axis undefined in :bonedata section.");
                return;
            }
            // Cancellation is checked on every tenth finished bone, the 10th, 20th and so on. On
            // cancel the function returns silently, and that bone is neither indexed nor kept.
            if (++completed % 10 == 0 && BtCheckCanceled()) return;
            // The bone is indexed before keep takes the pointer. After the move, bone is null,
            // which is also what marks no bone as open for the next begin or section end.
            index.addBone(bone.get());
            keep(std::move(bone));
            continue;
        }
        if (!bone) {
            fail(tok, "Data specified outside of begin/end pair in :bonedata section.");
            return;
        }
        // The id must be 1 or more and must not match any root id or any bone id already in the
        // index, including bones finished earlier in this section.
        if (word && is(buf, "id")) {
            if (dataGiven) {
                fail(tok, "The id must come before all other data except name in :bonedata section.");
                return;
            }
            if (gotId) {
                fail(tok, "Duplicate id specification in :bonedata section.");
                return;
            }
            BaMDErrorWatch watch;
            tok.readTokenSkipLineEnds(buf, sizeof buf);
            int id = BaASFParseInt(buf);
            if (watch.posted() || id < 1) {
                fail(tok, "Invalid value for 'id' in :bonedata section.");
                return;
            }
            // Ids are checked against bones first, so an id used by both a bone and a root is
            // reported as a bone clash.
            if (index.boneIds.count(id)) {
                fail(tok, "Multiple bones have id %d.", id);
                return;
            }
            if (index.rootIds.count(id)) {
                fail(tok, "A root uses id %d.", id);
                return;
            }
            bone->id = id;
            gotId = true;
        } else if (word && is(buf, "name")) {
            if (dataGiven) {
                fail(tok, "Name must come before all other attributes except id in the :bonedata section.");
                return;
            }
            if (gotName) {
                fail(tok, "Duplicate name specification in :bonedata section.");
                return;
            }
            Kind nk = tok.readTokenSkipLineEnds(buf, sizeof buf);
            if (nk != Kind::Word && nk != Kind::Quoted) {
                if (!tok.failed()) fail(tok, "Unexpected '%s' encountered in :bonedata section.", tok.shown(buf));
                return;
            }
            if (BaASFIsOpenQuote(buf)) {
                fail(tok, "Expected closing '\"'.");
                return;
            }
            if (buf[0] == ':') {
                fail(tok, "Invalid bone name \"%s\".", buf);
                return;
            }
            // A bone name must not match a root name or the name of an earlier bone in the index.
            // Unlike a root name, "end" is not refused here.
            if (index.roots.count(buf)) {
                fail(tok, "A bone cannot have the same name, \"%s\", as a root.", buf);
                return;
            }
            if (index.bones.count(buf)) {
                fail(tok, "More than one bone is named \"%s\".", buf);
                return;
            }
            bone->name = buf;
            gotName = true;
        } else if (word && (is(buf, "direction") || is(buf, "length") || is(buf, "axis") || is(buf, "bodymass") ||
                            is(buf, "cofmass"))) {
            // Keywords that need the name first, with the whole texts of their two refusals.
            struct Key {
                const char* word;
                const char* before;
                const char* dup;
                bool* got;
            };
            const Key keys[] = {
                {"direction", "Direction specification defined before name in :bonedata section.",
                 "Duplicate direction specification in :bonedata section.", &gotDirection},
                {"length", "Length specification defined before name in :bonedata section.",
                 "Duplicate length specification in :bonedata section.", &gotLength},
                {"axis", "Axis defined before name in :bonedata section.",
                 "Duplicate axis specification in :bonedata section.", &gotAxis},
                {"bodymass", "Bodymass defined before name in :bonedata section.",
                 "Duplicate bodymass specification in :bonedata section.", &gotBodymass},
                {"cofmass", "Cofmass defined before name in :bonedata section.",
                 "Duplicate cofmass specification in :bonedata section.", &gotCofmass}};
            // The linear search needs no bound, because the enclosing condition only admits one of
            // the five words in the table.
            const Key* key = keys;
            while (!is(buf, key->word)) ++key;
            if (!gotName) {
                fail(tok, "%s", key->before);
                return;
            }
            if (*key->got) {
                fail(tok, "%s", key->dup);
                return;
            }
            bool ok = true;
            float v[3];
            const char* which = key->word;
            // Direction is stored without conversion. Length is converted to inches and refused if
            // the result is not finite. For example, a length overflowing in the conversion fails
            // as "Invalid value for length".
            if (key->got == &gotDirection) {
                ok = readTriple(tok, buf, v, [](float x) { return x; });
                if (ok) bone->direction = BtPoint(v[0], v[1], v[2]);
            } else if (key->got == &gotLength) {
                ok = readNumber(tok, buf, v) && std::isfinite(v[0] = skeleton.units.length.toInches(v[0]));
                if (ok) bone->length = v[0];
            } else if (key->got == &gotAxis) {
                // Three angles in radians followed by an axis order word. A bad angle has its own
                // message, and readAxisOrder posts its own, so neither falls through to the shared
                // message below.
                ok = readTriple(tok, buf, v, [&](float x) { return skeleton.angleToRadians(x); });
                if (!ok) {
                    fail(tok, "Invalid value for axis in :bonedata section.");
                    return;
                }
                if (!readAxisOrder(tok, buf, "axis orient order", bone->axisOrder)) return;
                bone->axisAngles = {v[0], v[1], v[2]};
            } else {
                ok = readNumber(tok, buf, v);
                if (ok) (key->got == &gotBodymass ? bone->bodymass : bone->cofmass) = v[0];
            }
            if (!ok) {
                fail(tok, "Invalid value for %s in :bonedata section.", which);
                return;
            }
            *key->got = true;
            dataGiven = true;
        } else if (word && v21 && is(buf, "rotorder")) {
            // rotorder must come before dof, for the same reason as in the root reader: the fit
            // check runs when the dof list is read.
            if (gotDof) {
                fail(tok, "The \"rotorder\" cannot be specified after \"dof\" in :bonedata section.");
                return;
            }
            if (gotRotorder) {
                fail(tok, "Duplicate rotorder keyword in :bonedata section.");
                return;
            }
            if (!readAxisOrder(tok, buf, "rotorder", bone->rotorder)) return;
            gotRotorder = dataGiven = true;
        } else if (word && is(buf, "dof")) {
            // limits are assigned to the DOF entries as they exist, so limits given before dof are
            // refused.
            if (gotLimits) {
                fail(tok, "Limits defined before dof in :bonedata section.");
                return;
            }
            if (!gotName) {
                fail(tok, "Dof defined before name in :bonedata section.");
                return;
            }
            if (gotDof) {
                fail(tok, "Duplicate dof specification in :bonedata section.");
                return;
            }
            BaMDErrorWatch watch;
            BaASFDofList list;
            BaASFReadDofs(tok, list, buf);
            if (watch.posted()) {
                if (!tok.failed()) fail(tok, "Unable to read dof in :bonedata section.");
                return;
            }
            if (bone->rotorder.count == 3 && !fitsRotorder(list, bone->rotorder)) {
                fail(tok, "The \"dof\" order conflicts with \"rotorder\" in :bonedata section.");
                return;
            }
            bone->dofs.entries = std::move(list.entries);
            gotDof = dataGiven = true;
            // The token that ended the DOF list is dispatched on the next pass.
            reuse = true;
        } else if (word && is(buf, "limits")) {
            if (!gotDof) {
                fail(tok, "Limits defined without the definition of dof in :bonedata section.");
                return;
            }
            if (gotLimits) {
                fail(tok, "Duplicate limits specification in :bonedata section.");
                return;
            }
            // readLimits leaves the token that ended the limits in buf, so reuse makes the loop
            // handle it as the next keyword.
            if (!readLimits(tok, skeleton, *bone, buf)) return;
            gotLimits = dataGiven = true;
            reuse = true;
        } else if (word && v21 && is(buf, "const")) {
            if (!readConstLine(tok, *boneNames)) return;
        } else if (word && v21 && is(buf, "attr")) {
            if (!readAttrLine(tok, *boneNames)) return;
        } else if (word && v22 && is(buf, "parent-scale-compensate")) {
            // parent-scale-compensate exists only from 2.2 on and does not count as data for the
            // id and name order rules.
            if (!readParentScaleCompensate(tok, *bone)) return;
        } else {
            fail(tok, "Unexpected '%s' encountered in :bonedata section.", buf);
            return;
        }
    }
}

}  // namespace

void BaASFReadBoneData(BaASFTokenizer& tok, BaASFSkeleton& skeleton, BaASFNodeIndex& index) {
    // Uses the caller's index, so roots already registered are checked against for names and ids.
    // Each finished bone is appended to the skeleton's owning list.
    readBoneData(tok, skeleton, index, [&](std::unique_ptr<BaASFBone> b) { skeleton.bones.push_back(std::move(b)); });
}

void BaASFReadBoneData(BaASFTokenizer& tok, std::vector<std::unique_ptr<BaASFRoot>>& roots,
                       std::vector<std::unique_ptr<BaASFBone>>& bones, const BaASFSkeleton& skeleton) {
    // A fresh index from the given lists, so clashes are checked against the roots and bones
    // already in them. New bones are appended to the same owning vector.
    BaASFNodeIndex index;
    index.rebuild(roots, bones);
    readBoneData(tok, skeleton, index, [&](std::unique_ptr<BaASFBone> b) { bones.push_back(std::move(b)); });
}

void BaASFReadBoneData(BaASFTokenizer& tok, BtDArray<BaASFRoot*>& roots, BtDArray<BaASFBone*>& bones,
                       const BaASFSkeleton& skeleton) {
    BaASFNodeIndex index;
    index.rebuild(roots, bones);
    // The raw array takes each bone over through release, so the bones in it are not owned by any
    // unique_ptr.
    readBoneData(tok, skeleton, index, [&](std::unique_ptr<BaASFBone> b) { bones.append(b.release()); });
}
