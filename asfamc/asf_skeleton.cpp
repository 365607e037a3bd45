// The ASF skeleton, its nodes and queries.
#include "asfamc/asf_skeleton.h"

#include <strings.h>
#include <charconv>
#include <cstring>
#include <map>
#include <ostream>

#include "toolkit/rotation.h"

// ---- header ----

float BaASFAngleToRadians(const BaASFUnit& a, float value) {
    // The unit's multiply flag picks value·factor or value/factor; only unit code 1 then scales by
    // π/180. Example: value 90, factor 1, multiply set, code 1 gives 90 and then about 1.5708; any
    // other code returns the scaled value unchanged.
    float v = a.multiply ? value * a.factor : value / a.factor;
    return a.code == 1 ? v * 0.0174532924f : v;
}

// Undoes BaASFAngleToRadians: with multiply set it divides by factor, otherwise it divides by
// 1/factor, which multiplies by factor. Code 1 then scales by 180/π, so 1.5708 with factor 1
// returns to about 90.
float BaASFRadiansToAngle(const BaASFUnit& a, float value) {
    float v = a.multiply ? value / a.factor : value / (1.0f / a.factor);
    return a.code == 1 ? v * 57.295776f : v;
}

// Uses the header's own angle unit, so the result depends on the units read for this skeleton.
float BaASFHeader::angleToRadians(float value) const {
    return BaASFAngleToRadians(units.angle, value);
}

float BaASFHeader::radiansToAngle(float value) const {
    return BaASFRadiansToAngle(units.angle, value);
}

// ---- nodes ----

BaASFNode::BaASFNode(const BaASFNode& other)
    : id(other.id),
      name(other.name),
      rotorder(other.rotorder),
      dofs(other.dofs),
      bodymass(other.bodymass),
      cofmass(other.cofmass) {
    // The constant and attribute lists are filled through the list-copy helpers rather than copied
    // member by member.
    BaASFCopyConstList(constants, other.constants);
    BaASFCopyAttrList(attributes, other.attributes);
}

BaASFNode& BaASFNode::operator=(const BaASFNode& other) {
    // The self-check is needed: attributes are cleared before copying, so without it a
    // self-assignment would empty the source it copies from.
    if (this == &other) return *this;
    id = other.id;
    name = other.name;
    rotorder = other.rotorder;
    dofs = other.dofs;
    bodymass = other.bodymass;
    cofmass = other.cofmass;
    BaASFCopyConstList(constants, other.constants);
    // Emptied first, so the assigned attributes replace this node's list instead of being added to
    // it.
    attributes.clear();
    BaASFCopyAttrList(attributes, other.attributes);
    return *this;
}

BaASFNode::~BaASFNode() {
    while (!constants.empty()) constants.pop_back();
    while (!attributes.empty()) attributes.pop_back();
    // Through a volatile access, since a store into an object that is ending would
    // otherwise be dropped as dead.
    *static_cast<volatile std::uint64_t*>(&tag) = 0;
}

void BaASFNode::addConst(const BaASFConst& c) {
    // Stores c.clone() rather than a copy of the base type, so the node owns an object of the
    // constant's own kind.
    constants.emplace_back(c.clone());
}

void BaASFNode::addAttr(const BaASFAttr& a) {
    // Only the name is taken from `a`; every other field of the new attribute keeps its default.
    auto attr = std::make_unique<BaASFAttr>();
    attr->name = a.name;
    attributes.push_back(std::move(attr));
}

BaASFConst* BaASFNode::findConst(const char* n) const {
    // Linear search that skips null entries and returns the first constant whose name matches.
    for (const auto& c : constants)
        if (c && c->name == n) return c.get();
    return nullptr;
}

BaASFAttr* BaASFNode::findAttr(const char* n) const {
    for (const auto& a : attributes)
        if (a && a->name == n) return a.get();
    return nullptr;
}

const BtStr* BaASFNode::typeText(const char* n) const {
    // The type of n lives in a companion constant named "<n>.type", so "mass" is looked up as
    // "mass.type". A missing or non-string companion gives null; the pointer stays valid only
    // while that constant stays in the node.
    BtStr key = BtStr(n) + ".type";
    const BaASFConst* c = findConst(key.c_str());
    if (!c || !c->isString()) return nullptr;
    return &static_cast<const BaASFStrConst*>(c)->value;
}

namespace {

bool typeIs(const BtStr* text, const char* word) {
    // Compares without regard to case, so "Float" matches "float"; a null text is never a match.
    return text && strcasecmp(text->c_str(), word) == 0;
}

}  // namespace

bool BaASFNode::isFloatAttr(const char* n) const {
    const BtStr* t = typeText(n);
    // No type constant counts as float, unlike typeIsFloat. With no "x.type", isFloatAttr("x") is
    // true and typeIsFloat("x") is false; with "x.type" = "int", both are false.
    return !t || typeIs(t, "float");
}
bool BaASFNode::typeIsFloat(const char* n) const {
    return typeIs(typeText(n), "float");
}
bool BaASFNode::isDoubleAttr(const char* n) const {
    return typeIs(typeText(n), "double");
}
bool BaASFNode::isIntAttr(const char* n) const {
    return typeIs(typeText(n), "int");
}
bool BaASFNode::isBooleanAttr(const char* n) const {
    return typeIs(typeText(n), "boolean");
}
bool BaASFNode::isStringAttr(const char* n) const {
    return typeIs(typeText(n), "string");
}

bool BaASFNode::isOverridable(const char* n) const {
    // The constant n must itself exist, and a boolean companion "<n>.overridable" gives the
    // answer. A missing companion, or one of another type, gives false.
    const BaASFConst* c = findConst(n);
    if (!c || c->name.find('.')) return false;
    BtStr key = BtStr(n) + ".overridable";
    const BaASFConst* o = findConst(key.c_str());
    if (!o || !o->isBoolean()) return false;
    return static_cast<const BaASFBooleanConst*>(o)->value;
}

bool BaASFBone::axisOrderIsValid() const {
    // Needs at least three entries, each of the first three in 1..3; entries after the third are
    // not checked.
    if (axisOrder.count < 3) return false;
    for (int i = 0; i < 3; ++i)
        if (axisOrder.data[i] < 1 || axisOrder.data[i] > 3) return false;
    return true;
}

// ---- skeleton ----

BaASFSkeleton::BaASFSkeleton(const BaASFSkeleton& other) : BaASFHeader() {
    *this = other;
}

BaASFSkeleton& BaASFSkeleton::operator=(const BaASFSkeleton& other) {
    // The copy is built aside and only then replaces this skeleton: other's bones may link
    // into this skeleton's own nodes (copies made with appendBoneCopy keep their links), and
    // the names of those targets must be read before clear() frees them. Built so, an
    // assignment from itself gives what an assignment from a separate copy gives.
    BaASFHeader header = other;
    std::vector<std::unique_ptr<BaASFRoot>> newRoots;
    newRoots.reserve(other.roots.size());
    // A null entry (a node dropped by hand) stays null; the queries pass over it.
    for (const auto& r : other.roots) newRoots.push_back(r ? std::make_unique<BaASFRoot>(*r) : nullptr);
    std::vector<std::unique_ptr<BaASFBone>> newBones;
    newBones.reserve(other.bones.size());
    for (const auto& b : other.bones) newBones.push_back(b ? std::make_unique<BaASFBone>(*b) : nullptr);
    // Links of the copies still point where other's pointed; re-aim them by name.
    std::map<BtStr, BaASFBone*> byName;
    // With duplicate bone names the map keeps the last one, so every link to that name is re-aimed
    // at the last copy.
    for (const auto& b : newBones)
        if (b) byName[b->name] = b.get();
    // A null link stays null. A link whose target's name is not among the copies becomes null
    // instead of pointing into other.
    auto relink = [&](BaASFBone* old) -> BaASFBone* {
        if (!old) return nullptr;
        auto it = byName.find(old->name);
        return it == byName.end() ? nullptr : it->second;
    };
    std::map<BtStr, BaASFRoot*> rootByName;
    for (const auto& r : newRoots)
        if (r) rootByName[r->name] = r.get();
    for (const auto& b : newBones) {
        if (!b) continue;
        b->parentBone = relink(b->parentBone);
        b->firstChild = relink(b->firstChild);
        if (b->root) {
            // A root link is re-aimed by name the same way; a root with a null name or no match
            // leaves the bone with no root.
            auto it = b->root->name.isNull() ? rootByName.end() : rootByName.find(b->root->name);
            b->root = it == rootByName.end() ? nullptr : it->second;
        }
    }
    std::vector<BtPath> newSkinPaths = other.skinPaths;
    std::vector<std::unique_ptr<BaASFSkin>> newSkins;
    BaASFCopySkinList(newSkins, other.skins);

    // Runs only after every copy is built. It frees this skeleton's old nodes, so pointers taken
    // into them before the assignment are no longer valid.
    clear();
    static_cast<BaASFHeader&>(*this) = std::move(header);
    roots = std::move(newRoots);
    bones = std::move(newBones);
    skinPaths = std::move(newSkinPaths);
    skins = std::move(newSkins);
    return *this;
}

void BaASFSkeleton::clear() {
    // Frees every node and skin and nulls the name and documentation. Other header fields, such as
    // the units, keep their values.
    skinPaths.clear();
    skins.clear();
    bones.clear();
    roots.clear();
    name.setNull();
    documentation.setNull();
}

namespace {

template <class Node>
Node* byId(const std::vector<std::unique_ptr<Node>>& nodes, int id) {
    // Ids of 0 or below never match; among equal ids the first node wins.
    if (id <= 0) return nullptr;
    for (const auto& n : nodes)
        if (n && n->id == id) return n.get();
    return nullptr;
}

template <class Node>
Node* byName(const std::vector<std::unique_ptr<Node>>& nodes, const char* name) {
    // Unlike byId, the last node with the name wins, because the loop keeps overwriting `found`.
    Node* found = nullptr;
    for (const auto& n : nodes)
        if (n && n->name == name) found = n.get();
    return found;
}

template <class Node>
int highestId(const std::vector<std::unique_ptr<Node>>& nodes) {
    // Starts at 0, so an empty list, or one with only ids of 0 or below, gives 0.
    int h = 0;
    for (const auto& n : nodes)
        if (n && n->id > h) h = n->id;
    return h;
}

template <class Node, class Pred>
int countIf(const std::vector<std::unique_ptr<Node>>& nodes, Pred pred) {
    int c = 0;
    for (const auto& n : nodes)
        if (n && pred(*n)) ++c;
    return c;
}

}  // namespace

BaASFRoot* BaASFSkeleton::findRootById(int id) const {
    return byId(roots, id);
}
BaASFBone* BaASFSkeleton::findBoneById(int id) const {
    return byId(bones, id);
}
BaASFNode* BaASFSkeleton::findNodeById(int id) const {
    // Roots are searched first, so a root and a bone sharing an id yield the root.
    if (BaASFNode* n = findRootById(id)) return n;
    return findBoneById(id);
}
int BaASFSkeleton::highestRootId() const {
    return highestId(roots);
}
int BaASFSkeleton::highestBoneId() const {
    return highestId(bones);
}
BaASFRoot* BaASFSkeleton::findRoot(const char* n) const {
    return byName(roots, n);
}
BaASFBone* BaASFSkeleton::findBone(const char* n) const {
    return byName(bones, n);
}
BaASFNode* BaASFSkeleton::findNode(const char* n) const {
    if (BaASFNode* r = findRoot(n)) return r;
    return findBone(n);
}

bool BaASFSkeleton::hasAncestor(const BtStr& boneName, const BtStr& ancestorName) const {
    const BaASFBone* bone = findBone(boneName.isNull() ? nullptr : boneName.c_str());
    // A walk longer than the bone count has met a cycle.
    for (size_t steps = 0; bone && steps <= bones.size(); ++steps) {
        if (bone->parentBone) {
            if (bone->parentBone->name == ancestorName) return true;
            bone = bone->parentBone;
        } else {
            return bone->root && bone->root->name == ancestorName;
        }
    }
    return false;
}

int BaASFSkeleton::countRootsWithDofs() const {
    // The counting helpers pass over null entries, so the counts cover only live nodes.
    return countIf(roots, [](const BaASFNode& n) { return !n.dofs.isEmpty(); });
}
int BaASFSkeleton::countBonesWithDofs() const {
    return countIf(bones, [](const BaASFNode& n) { return !n.dofs.isEmpty(); });
}
int BaASFSkeleton::countRootsWithPlainDofs() const {
    return countIf(roots, [](const BaASFNode& n) { return n.dofs.hasPlainDof(); });
}
int BaASFSkeleton::countBonesWithPlainDofs() const {
    return countIf(bones, [](const BaASFNode& n) { return n.dofs.hasPlainDof(); });
}
bool BaASFSkeleton::anyRootHasGroupedDofs() const {
    // countIf scans the whole list even after a first match; only whether the count is above zero
    // is used.
    return countIf(roots, [](const BaASFNode& n) { return n.dofs.hasGroupedDofs(); }) > 0;
}
bool BaASFSkeleton::anyBoneHasGroupedDofs() const {
    return countIf(bones, [](const BaASFNode& n) { return n.dofs.hasGroupedDofs(); }) > 0;
}
bool BaASFSkeleton::anyRootUsesDofGroup(const char* g) const {
    return countIf(roots, [g](const BaASFNode& n) { return n.dofs.usesGroup(g); }) > 0;
}
bool BaASFSkeleton::anyBoneUsesDofGroup(const char* g) const {
    return countIf(bones, [g](const BaASFNode& n) { return n.dofs.usesGroup(g); }) > 0;
}

void BaASFSkeleton::collectNodes(std::vector<BaASFNode*>& list) const {
    // Appends without emptying `list`, with all roots before all bones.
    for (const auto& r : roots)
        if (r) list.push_back(r.get());
    for (const auto& b : bones)
        if (b) list.push_back(b.get());
}

void BaASFSkeleton::collectNodesWithAttributes(std::vector<BaASFNode*>& list) const {
    for (const auto& r : roots)
        if (r && !r->attributes.empty()) list.push_back(r.get());
    for (const auto& b : bones)
        if (b && !b->attributes.empty()) list.push_back(b.get());
}

void BaASFSkeleton::collectRootChildren(const BtStr& rootName, std::vector<BaASFBone*>& list) const {
    // Only bones with no parent bone count as children of the root, so a bone with both links set
    // is never listed here.
    for (const auto& b : bones)
        if (b && !b->parentBone && b->root && b->root->name == rootName) list.push_back(b.get());
}

void BaASFSkeleton::collectBonesWithParent(std::vector<BaASFBone*>& list, const char* parentName) const {
    for (const auto& b : bones)
        if (b && b->parentBone && b->parentBone->name == parentName) list.push_back(b.get());
}

void BaASFSkeleton::collectBonesWithParentId(std::vector<BaASFBone*>& list, int id) const {
    // An id of 0 or below returns at once and adds nothing.
    if (id <= 0) return;
    for (const auto& b : bones)
        if (b && b->parentBone && b->parentBone->id == id) list.push_back(b.get());
}

namespace {

template <class T>
void appendAll(BtList<T*>& to, const std::vector<T*>& from) {
    for (T* p : from) to.append(p);
}

}  // namespace

void BaASFSkeleton::collectNodes(BtList<BaASFNode*>& list) const {
    // The BtList forms collect into a vector first and then append, keeping the same order as the
    // vector forms.
    std::vector<BaASFNode*> found;
    collectNodes(found);
    appendAll(list, found);
}

void BaASFSkeleton::collectNodesWithAttributes(BtList<BaASFNode*>& list) const {
    std::vector<BaASFNode*> found;
    collectNodesWithAttributes(found);
    appendAll(list, found);
}

void BaASFSkeleton::collectRootChildren(const BtStr& rootName, BtList<BaASFBone*>& list) const {
    std::vector<BaASFBone*> found;
    collectRootChildren(rootName, found);
    appendAll(list, found);
}

void BaASFSkeleton::collectBonesWithParent(BtList<BaASFBone*>& list, const char* parentName) const {
    std::vector<BaASFBone*> found;
    collectBonesWithParent(found, parentName);
    appendAll(list, found);
}

void BaASFSkeleton::collectBonesWithParentId(BtList<BaASFBone*>& list, int id) const {
    std::vector<BaASFBone*> found;
    collectBonesWithParentId(found, id);
    appendAll(list, found);
}

void BaASFSkeleton::appendBoneCopy(const BaASFBone& bone) {
    // The copy's parentBone, firstChild and root still point where the source's did; nothing is
    // re-aimed here.
    bones.push_back(std::make_unique<BaASFBone>(bone));
}

void BaASFSkeleton::addSkin(const BaASFSkin& skin) {
    skins.push_back(std::make_unique<BaASFSkin>(skin));
}

BaASFSkin* BaASFSkeleton::findSkin(const BtStr& n) const {
    for (const auto& s : skins)
        if (s && s->name == n) return s.get();
    return nullptr;
}

void BaASFCopySkinList(std::vector<std::unique_ptr<BaASFSkin>>& to,
                       const std::vector<std::unique_ptr<BaASFSkin>>& from) {
    // By index over the original count, so that a list appended to itself ends.
    for (size_t i = 0, n = from.size(); i < n; ++i) {
        // A null entry is copied as null, so positions match those in `from`.
        auto copy = from[i] ? std::make_unique<BaASFSkin>(*from[i]) : nullptr;
        to.push_back(std::move(copy));
    }
}

void BaASFCopySkinList(BtList<BaASFSkin*>& to, const BtList<BaASFSkin*>& from) {
    std::vector<BaASFSkin*> copies;
    // All copies are made before any append, so appending a list to itself copies only its
    // original entries.
    for (BtListIterator<BaASFSkin*> it(from); it; ++it) copies.push_back(*it ? new BaASFSkin(**it) : nullptr);
    for (BaASFSkin* s : copies) to.append(s);
}

// ---- frames ----

void BaASFAxisMatrix(BtMatrix3x3& out, const std::array<float, 3>& angles, const BtArray<int>& axisOrder) {
    int o[3] = {0, 0, 0};
    // The order is stored reversed: axisOrder {1,2,3} becomes o = {3,2,1}. Entries beyond
    // axisOrder.count stay 0.
    for (int i = 0; i < 3 && i < axisOrder.count; ++i) o[2 - i] = axisOrder.data[i];
    BtEulerToMatrix3x3(&out, angles.data(), o);
}

void BaASFAxisMatrix(BtMatrix3x3& out, const BtArray<float>& angles, const BtArray<int>& axisOrder) {
    std::array<float, 3> a{0, 0, 0};
    // Missing angles default to 0, so an empty array gives three zero angles.
    for (int i = 0; i < 3 && i < angles.count; ++i) a[i] = angles.data[i];
    BaASFAxisMatrix(out, a, axisOrder);
}

void BaASFBoneFrames(BtCoordSystem& local, BtCoordSystem& relative, const BaASFBone& bone, const BtCoordSystem& frame) {
    // Worked out in locals and stored at the end: either output may be the frame given.
    BtMatrix3x3 axis;
    BaASFAxisMatrix(axis, bone.axisAngles, bone.axisOrder);
    BtCoordSystem l = BtCoordSystem::identity;
    l.setRotation(axis);
    BtCoordSystem rel;
    rel.setProduct(l, frame);
    BtPoint offset(0, 0, 0);
    // The offset is the parent's direction scaled by its length. A bone attached straight to a
    // root has a zero offset.
    if (const BaASFBone* p = bone.parentBone) {
        offset = BtPoint(p->direction.x * p->length, p->direction.y * p->length, p->direction.z * p->length);
    }
    BtMatrix3x3 r;
    frame.getRotation(&r);
    // The offset, as a row vector, is multiplied by the frame's rotation, which puts it in the
    // frame's axes before it becomes the origin.
    BtPoint o(offset.x * r.m[0][0] + offset.y * r.m[1][0] + offset.z * r.m[2][0],
              offset.x * r.m[0][1] + offset.y * r.m[1][1] + offset.z * r.m[2][1],
              offset.x * r.m[0][2] + offset.y * r.m[1][2] + offset.z * r.m[2][2]);
    // Only the origin is set here; the rotation stays the product of the bone's axis matrix and
    // the frame.
    rel.setOrigin(o);
    local = l;
    relative = rel;
}

// ---- output helpers ----

void BaASFDumpBones(const BaASFSkeleton& skeleton, std::ostream& out) {
    auto writeId = [&](int id) {
        // Ids below 1 print as "none", the same rule byId uses to treat them as no node.
        if (id < 1)
            out << "none";
        else
            out << id;
    };
    out << "*** bone list ***\n";
    for (const auto& b : skeleton.bones) {
        if (!b || b->name.isNull()) continue;
        out << "  Bone: " << b->name.c_str() << '\n';
        out << "    id: ";
        writeId(b->id);
        out << '\n';
        out << "    parent: ptr = " << static_cast<const void*>(b->parentBone);
        out.flush();
        if (b->parentBone) {
            out << " name = " << b->parentBone->name.c_str() << " id = ";
            writeId(b->parentBone->id);
        }
        out << '\n';
    }
    out << "*** end ***\n";
}

void BaASFWriteFixed(std::ostream& out, int decimals, float value) {
    char buf[128];
    // Tries more decimals, starting from `decimals`, until the fixed text parses back to exactly
    // the same float. 0.1f at 1 decimal stops at "0.1", while 1/3f needs 8 decimals, "0.33333334".
    // A NaN is written at the first try, and 59 decimals are written whatever they give.
    for (int d = decimals; d < 60; ++d) {
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, d);
        if (r.ec != std::errc()) break;
        float back = 0;
        auto p = std::from_chars(buf, r.ptr, back, std::chars_format::fixed);
        if ((p.ec == std::errc() && back == value) || !(value == value) || d == 59) {
            out.write(buf, r.ptr - buf);
            return;
        }
    }
    // Reached only when to_chars reports an error; the value then goes through the stream's own
    // formatting.
    out << value;
}

void BaASFWriteGeneral(std::ostream& out, float value) {
    BaASFWriteFactorText(out, value);
}
