// BaASFSkeleton, the in-memory ASF skeleton: its header, roots and bones (BaASFNode,
// BaASFRoot, BaASFBone), skin files, the queries by name, id and hierarchy, the frame
// helpers of bones and a debug listing. Reading and writing are in asf_reader.cpp and
// asf_writer.cpp.
#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "asfamc/asf_const.h"
#include "asfamc/asf_dof_list.h"
#include "units/asf_skin.h"
#include "units/asf_unit.h"
#include "toolkit/array.h"
#include "toolkit/file.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/optional.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

// Version kinds: 0 none yet, 1 for 1.1, 2 for 2.1, 3 for 2.2.
enum { BaASFNoVersion = 0, BaASFVersion11 = 1, BaASFVersion21 = 2, BaASFVersion22 = 3 };

// File version, name, documentation and units. Angles inside a skeleton are radians and
// lengths inches; the units say how file values convert.
struct BaASFHeader {
    int versionKind = BaASFNoVersion;
    BtStr name;
    BtStr documentation;
    bool nameFlag = false;  // cleared by the reader when it stores a :name; nothing sets it
    BaASFUnits units{{1.0f, true, 3}, {1.0f, true, 4}, {1.0f, true, 1}};

    // A file angle in radians, with the header's angle unit.
    float angleToRadians(float value) const;
    // A radian angle in the file's angle unit (the writer's inverse of angleToRadians).
    float radiansToAngle(float value) const;
};

// The same conversions with a given angle unit (a writer may write another unit than the
// header holds).
float BaASFAngleToRadians(const BaASFUnit& angle, float value);
float BaASFRadiansToAngle(const BaASFUnit& angle, float value);

// What roots and bones share.
class BaASFNode {
public:
    BaASFNode() = default;
    BaASFNode(const BaASFNode& other);
    BaASFNode& operator=(const BaASFNode& other);
    // Deletes the constants, then the attributes, each from its last; clears the tag.
    virtual ~BaASFNode();

    virtual bool isRoot() const { return false; }
    virtual bool isBone() const { return false; }

    // Constants and attributes.
    void addConst(const BaASFConst& c);
    void addAttr(const BaASFAttr& a);
    BaASFConst* findConst(const char* name) const;
    BaASFAttr* findAttr(const char* name) const;
    // The attribute types given by a string constant named name + ".type".
    bool isFloatAttr(const char* name) const;  // also true without ".type" constant
    bool isDoubleAttr(const char* name) const;
    bool isIntAttr(const char* name) const;
    bool isBooleanAttr(const char* name) const;
    bool isStringAttr(const char* name) const;
    bool typeIsFloat(const char* name) const;
    bool typeIsDouble(const char* name) const { return isDoubleAttr(name); }
    bool typeIsInt(const char* name) const { return isIntAttr(name); }
    bool typeIsBoolean(const char* name) const { return isBooleanAttr(name); }
    bool typeIsString(const char* name) const { return isStringAttr(name); }
    // Whether a boolean constant name + ".overridable" says the constant may be overridden.
    bool isOverridable(const char* name) const;

    // Liveness tag: kLiveTag while the node exists (a copy gets its own), 0 once it
    // has been destroyed, so that a dangling node pointer can be told in a debugger.
    static constexpr std::uint64_t kLiveTag = 0xaaabbc;
    std::uint64_t tag = kLiveTag;
    int id = 0;  // only ids above 0 identify a node
    BtStr name;
    BtArray<int> rotorder;  // three axis codes (1 x, 2 y, 3 z), or empty when not given
    BaASFDofList dofs;
    float bodymass = -1.0f;    // not positive: not given
    float cofmass = -FLT_MAX;  // -FLT_MAX: not given
    BaASFConstList constants;
    BaASFAttrList attributes;

private:
    // The text of the ".type" constant of an attribute; null when there is none.
    const BtStr* typeText(const char* name) const;
};

class BaASFRoot : public BaASFNode {
public:
    BaASFRoot() { name = "root"; }
    bool isRoot() const override { return true; }
    void setOrientation(const BtPoint& angles) { orientation = {angles.x, angles.y, angles.z}; }

    BtPoint position;                           // inches
    std::array<float, 3> orientation{0, 0, 0};  // radians, per axis x, y, z
    BtArray<int> axisOrder{3, 0};               // axis codes of the orientation
    std::array<float, 3> scale{1, 1, 1};        // version 2.2
};

class BaASFBone : public BaASFNode {
public:
    bool isBone() const override { return true; }
    // Each axis-order entry is 1, 2 or 3.
    bool axisOrderIsValid() const;

    // Set by the :hierarchy section; they point into the same skeleton, never own.
    BaASFRoot* root = nullptr;
    BaASFBone* parentBone = nullptr;
    BaASFBone* firstChild = nullptr;
    BtPoint direction;
    float length = 0;                          // inches
    std::array<float, 3> axisAngles{0, 0, 0};  // radians, per axis x, y, z
    BtArray<int> axisOrder{3, 0};
    BtOptional<bool> parentScaleCompensate;  // version 2.2; unset when not given
};

class BaASFSkeleton : public BaASFHeader {
public:
    BaASFSkeleton() = default;
    BaASFSkeleton(const BaASFSkeleton& other);
    BaASFSkeleton& operator=(const BaASFSkeleton& other);
    ~BaASFSkeleton() = default;

    // Empties roots, bones, skins, name and documentation; version kind and units stay.
    void clear();

    // Reading (asf_reader.cpp). Failures are errors on the global message list; a load
    // that fails (the file missing, refused or cut off) leaves the skeleton as it was.
    void load(const char* path);
    // baseDir: directory of relative skin paths; null: the working directory.
    void read(std::istream& in, const BtStr& baseDir);
    void setSkinPaths(const BtArray<BtStr>& paths);
    void updateSkinTimes();
    bool skinsChanged() const;

    // Writing (asf_writer.cpp).
    void save(const char* path) const;
    void write(std::ostream& out) const;

    BaASFRoot* findRootById(int id) const;
    BaASFBone* findBoneById(int id) const;
    BaASFNode* findNodeById(int id) const;
    int highestRootId() const;
    int highestBoneId() const;
    // By exact name; the last match wins.
    BaASFRoot* findRoot(const char* name) const;
    BaASFBone* findBone(const char* name) const;
    BaASFNode* findNode(const char* name) const;
    // Whether ancestorName names a bone above the named bone or the root at the top of its
    // chain. False for an unknown bone; the walk ends after as many steps as there are bones.
    bool hasAncestor(const BtStr& boneName, const BtStr& ancestorName) const;
    int countRootsWithDofs() const;
    int countBonesWithDofs() const;
    int countRootsWithPlainDofs() const;
    int countBonesWithPlainDofs() const;
    bool anyRootHasGroupedDofs() const;
    bool anyBoneHasGroupedDofs() const;
    bool anyRootUsesDofGroup(const char* groupName) const;
    bool anyBoneUsesDofGroup(const char* groupName) const;
    // The collecting operations append pointers that stay owned by the skeleton.
    void collectNodes(std::vector<BaASFNode*>& list) const;
    void collectNodes(BtList<BaASFNode*>& list) const;
    void collectNodesWithAttributes(std::vector<BaASFNode*>& list) const;
    void collectNodesWithAttributes(BtList<BaASFNode*>& list) const;
    void collectRootChildren(const BtStr& rootName, std::vector<BaASFBone*>& list) const;
    void collectRootChildren(const BtStr& rootName, BtList<BaASFBone*>& list) const;
    void collectBonesWithParent(std::vector<BaASFBone*>& list, const char* parentName) const;
    void collectBonesWithParent(BtList<BaASFBone*>& list, const char* parentName) const;
    void collectBonesWithParentId(std::vector<BaASFBone*>& list, int id) const;
    void collectBonesWithParentId(BtList<BaASFBone*>& list, int id) const;
    void appendBoneCopy(const BaASFBone& bone);
    void addSkin(const BaASFSkin& skin);
    BaASFSkin* findSkin(const BtStr& name) const;

    // Owned through unique_ptr, so that no path can leak or delete a node twice; the
    // operations that hand nodes out keep BtList forms for callers that hold those. A null
    // entry (a node dropped by hand) is passed over by the queries and copied as null; the
    // writer refuses it.
    std::vector<std::unique_ptr<BaASFRoot>> roots;
    std::vector<std::unique_ptr<BaASFBone>> bones;
    std::vector<BtPath> skinPaths;                  // version 1.1 :skin
    std::vector<std::unique_ptr<BaASFSkin>> skins;  // versions 2.1 and 2.2 :skin
};

// R(axisOrder[0])·R(axisOrder[1])·R(axisOrder[2]) in row-vector form.
void BaASFAxisMatrix(BtMatrix3x3& out, const std::array<float, 3>& angles, const BtArray<int>& axisOrder);
// The same with the angles in an array (its first three entries; missing ones count as 0).
void BaASFAxisMatrix(BtMatrix3x3& out, const BtArray<float>& angles, const BtArray<int>& axisOrder);
// The bone's axis frame (local) and its frame relative to `frame`, moved to the end of the
// parent bone.
void BaASFBoneFrames(BtCoordSystem& local, BtCoordSystem& relative, const BaASFBone& bone, const BtCoordSystem& frame);
// Debug listing of the bones.
void BaASFDumpBones(const BaASFSkeleton& skeleton, std::ostream& out);
// Fixed notation with `decimals` decimals, or the fewest further ones that read back to
// the same float.
void BaASFWriteFixed(std::ostream& out, int decimals, float value);
// General notation with 6 significant digits, or the fewest more (up to 9, which always
// suffice for a float) that read back as the same float.
void BaASFWriteGeneral(std::ostream& out, float value);
// Appends copies of `from`'s entries (a null entry stays null).
void BaASFCopySkinList(std::vector<std::unique_ptr<BaASFSkin>>& to,
                       const std::vector<std::unique_ptr<BaASFSkin>>& from);
// The same for a list of pointers that owns what they point to.
void BaASFCopySkinList(BtList<BaASFSkin*>& to, const BtList<BaASFSkin*>& from);
