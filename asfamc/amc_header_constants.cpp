// The AMC header's constant vectors: look-ups, removals, merging, types and bones.
#include <set>

#include "asfamc/amc_header.h"
#include "toolkit/str_util.h"

namespace {

// Deletes and takes out every constant that `take` selects; with `once`, the first only.
template <class Pred>
void eraseConstants(std::vector<BaAMCConstant*>& v, Pred take, bool once) {
    // Compacts in place: each kept pointer moves down to index `out`, so the kept order is
    // preserved and deleted ones leave no gap. With `once`, `done` turns true after the first
    // deletion, and nothing more is taken.
    size_t out = 0;
    bool done = false;
    for (size_t i = 0; i < v.size(); ++i) {
        if (!done && take(v[i])) {
            delete v[i];
            done = once;
            continue;
        }
        v[out++] = v[i];
    }
    v.resize(out);
}

// Deletes every constant and leaves the vector empty, so no dangling pointer stays behind.
void deleteAll(std::vector<BaAMCConstant*>& v) {
    for (BaAMCConstant* c : v) delete c;
    v.clear();
}

// A set gathers the bones so each appears once, in sorted order. Constants without a bone are
// skipped, and the result is appended to whatever `out` already holds.
void bonesOf(const std::vector<BaAMCConstant*>& v, std::vector<BtStr>& out) {
    std::set<BtStr> bones;
    for (const BaAMCConstant* c : v)
        if (!c->bone.isNull()) bones.insert(c->bone);
    out.insert(out.end(), bones.begin(), bones.end());
}

}  // namespace

// True for names such as "height.type": the '.' is neither first nor last, and exactly "type"
// follows it. ".type" and "height." are false.
bool BaAMCIsTypeDeclaration(const BtStr& name) {
    int dot = -1;
    if (!name.find('.', &dot) || dot == 0 || dot == name.length() - 1) return false;
    return BtStr(name.c_str() + dot + 1) == "type";
}

// Returns the first constant whose name and bone both match; later duplicates are never returned.
BaAMCConstant* BaAMCHeader::findConstant(const BtStr& n, const BtStr& bone) {
    for (BaAMCConstant* c : constants)
        if (c->name == n && c->bone == bone) return c;
    return nullptr;
}

const BaAMCConstant* BaAMCHeader::findConstant(const BtStr& n, const BtStr& bone) const {
    return const_cast<BaAMCHeader*>(this)->findConstant(n, bone);
}

// The removals copy their keys first: a name or bone given may be the one held by a
// constant that they delete.
void BaAMCHeader::removeConstant(const BtStr& name, const BtStr& boneName) {
    const BtStr n = name, bone = boneName;
    eraseConstants(
        constants, [&](const BaAMCConstant* c) { return c->name == n && c->bone == bone; }, true);
}

// First deletes one constant of that bone whose name starts with n followed by '.', such as
// "height.type" for "height". It then deletes the constant itself. Each step removes at most one
// entry.
void BaAMCHeader::removeConstantAndType(const BtStr& name, const BtStr& boneName) {
    const BtStr n = name, bone = boneName;
    BtStr prefix = n + ".";
    eraseConstants(
        constants,
        [&](const BaAMCConstant* c) { return c->bone == bone && c->name.comparePrefix(prefix.c_str()) == 0; }, true);
    removeConstant(n, bone);
}

// Source constants not present here are cloned in. With `replace`, a string constant takes the
// source's string value and any other kind is left alone. Without it, a string that is not a type
// declaration, and whose declared type is absent or "string", gets the source string appended
// after "|": "a" merged with "b" gives "a|b".
void BaAMCHeader::mergeConstants(const std::vector<BaAMCConstant*>& source, bool replace) {
    // By index over the count at the start, so that merging the header's own vector ends.
    for (size_t i = 0, n = source.size(); i < n; ++i) {
        const BaAMCConstant* s = source[i];
        // The search covers the current constants, including clones added earlier in this call: a
        // name repeated in `source` is cloned once and then joined onto.
        BaAMCConstant* e = findConstant(s->name, s->bone);
        if (!e) {
            constants.push_back(s->clone());
            continue;
        }
        if (replace) {
            if (e->isString() && s->isString()) {
                static_cast<BaAMCStrConstant*>(e)->value = static_cast<const BaAMCStrConstant*>(s)->value;
                e->bone = s->bone;
            }
            continue;
        }
        // Non-string constants and type declarations are never merged into.
        if (!e->isString() || BaAMCIsTypeDeclaration(e->name)) continue;
        BtStr t = declaredConstantType(e->name, e->bone);
        if ((t.isNull() || t == "string") && s->isString()) {
            BtStr& ev = static_cast<BaAMCStrConstant*>(e)->value;
            const BtStr& sv = static_cast<const BaAMCStrConstant*>(s)->value;
            // The joined value keeps every part whole; a part merged again is appended again.
            BtStr joined = ev;
            joined.append("|");
            joined.append(sv.c_str());
            ev = joined;
        }
    }
}

void BaAMCHeader::removeConstantOverrides(const BtStr& name, const BtStr& boneName) {
    const BtStr n = name, bone = boneName;
    // Unlike removeConstant, this deletes every matching override.
    eraseConstants(
        constantOverrides, [&](const BaAMCConstant* c) { return c->name == n && c->bone == bone; }, false);
}

void BaAMCHeader::removeBoneConstants(const BtStr& boneName) {
    const BtStr bone = boneName;
    // Deletes every constant whose bone equals the one given, not just the first.
    eraseConstants(
        constants, [&](const BaAMCConstant* c) { return c->bone == bone; }, false);
}

void BaAMCHeader::replaceBoneConstants(const std::vector<BaAMCConstant*>& source, const BtStr& bone) {
    // Cloned before the removal: the source may be this header's own vector, or hold
    // constants that the removal deletes.
    std::vector<BaAMCConstant*> copies;
    copies.reserve(source.size());
    for (const BaAMCConstant* c : source) copies.push_back(c->clone());
    removeBoneConstants(bone);
    // The clones go to the end, in source order.
    constants.insert(constants.end(), copies.begin(), copies.end());
}

void BaAMCHeader::constantBones(std::vector<BtStr>& out) const {
    bonesOf(constants, out);
}
void BaAMCHeader::constantOverrideBones(std::vector<BtStr>& out) const {
    bonesOf(constantOverrides, out);
}

// Null when the constant is absent. A type declaration reports its own storage kind. Otherwise a
// string "name.type" of the same bone decides: "float" or "double" give "float", "boolean" and
// "int" stay as they are, and any other text gives "string". Without a declaration, the storage
// kind decides.
BtStr BaAMCHeader::constantType(const BtStr& n, const BtStr& bone) const {
    const BaAMCConstant* c = findConstant(n, bone);
    if (!c) return BtStr();
    if (BaAMCIsTypeDeclaration(c->name)) return c->isString() ? "string" : "float";
    const BaAMCConstant* t = findConstant(n + ".type", bone);
    if (t && t->isString()) {
        const BtStr& v = static_cast<const BaAMCStrConstant*>(t)->value;
        if (v == "float" || v == "double") return "float";
        if (v == "boolean") return "boolean";
        if (v == "int") return "int";
        return "string";
    }
    return c->isString() ? "string" : "float";
}

// Returns the declared text as written, without the mapping constantType applies; null when there
// is no string declaration.
BtStr BaAMCHeader::declaredConstantType(const BtStr& n, const BtStr& bone) const {
    const BaAMCConstant* t = findConstant(n + ".type", bone);
    if (!t || !t->isString()) return BtStr();
    return static_cast<const BaAMCStrConstant*>(t)->value;
}

void BaAMCHeader::deleteConstants() {
    deleteAll(constants);
}
void BaAMCHeader::deleteConstantOverrides() {
    deleteAll(constantOverrides);
}

// Returns true when it finds a problem, after reporting it; the first problem ends the check. Only
// string values can break a numeric or boolean declaration. A float value with a boolean type
// passes, and so does a declaration with no matching constant.
bool BaAMCHeader::checkConstantTypes() const {
    for (const BaAMCConstant* t : constants) {
        if (!BaAMCIsTypeDeclaration(t->name)) continue;
        if (!t->isString()) {
            BtError("Value for \"%s\" must be a double quoted string.", t->name.c_str());
            return true;
        }
        int dot = 0;
        // The name is a type declaration, so it holds a '.', and left(dot) gives the declared
        // constant's own name, e.g. "height" for "height.type".
        t->name.find('.', &dot);
        const BaAMCConstant* v = findConstant(t->name.left(dot), t->bone);
        if (!v) continue;
        const BtStr& type = static_cast<const BaAMCStrConstant*>(t)->value;
        if (v->isString() && (type == "int" || type == "float" || type == "double")) {
            if (t->bone.isNull())
                BtError("Expecting numeric value for constant \"%s\".", v->name.c_str());
            else
                BtError("Expecting numeric value for \"%s\" constant \"%s\".", t->bone.c_str(), v->name.c_str());
            return true;
        }
        if (type == "boolean" && v->isString()) {
            const BtStr& val = static_cast<const BaAMCStrConstant*>(v)->value;
            // Only these four words are allowed, compared case-sensitively.
            if (!(val == "true" || val == "false" || val == "yes" || val == "no")) {
                if (t->bone.isNull())
                    BtError("Invalid boolean value \"%s\" for constant \"%s\".", BtBriefQuote(val.c_str()).c_str(),
                            v->name.c_str());
                else
                    BtError("Invalid boolean value \"%s\" for \"%s\" constant \"%s\".",
                            BtBriefQuote(val.c_str()).c_str(), t->bone.c_str(), v->name.c_str());
                return true;
            }
        }
    }
    return false;
}
