// Bodies: the abstract body interface shared with the scene model (BaGenericBody), the
// model-data body node with its 'X' record and dump (BaBodyObj), and the model-data body
// with its element lists (BaBody).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <unordered_set>
#include <vector>

#include "toolkit/array.h"
#include "toolkit/list.h"
#include "toolkit/matrix.h"
#include "toolkit/str.h"

class BaPolygon;
class BaTexturedPolygon;
class BaLine;
class BaVertex;
struct BaFlexiblePolygon;
struct BaTMesh;
struct BaTexturedTMesh;
struct BaBone;

// A body as the model data and the scene model both see it. Holds no data.
class BaGenericBody {
public:
    BaGenericBody() = default;
    BaGenericBody(const BaGenericBody&) = default;
    BaGenericBody& operator=(const BaGenericBody&) = default;
    virtual ~BaGenericBody();

    virtual const BtStr& name() const = 0;
    virtual int parentId() const = 0;  // -1: none
    virtual int id() const = 0;
    virtual BaGenericBody* parent() const = 0;
    virtual int childCount() const = 0;
    virtual BaGenericBody* child(int index) const = 0;  // no range check
    // The body's frame in its parent's frame.
    virtual void baseCoordSystem(BtCoordSystem& out) const = 0;
    virtual float scale() const = 0;
};

// A walk that hands bodies to a callback watches them: a body deleted on this thread while a
// watch is open is noted, so that the walk drops it instead of reading it after it is freed
// (a callback may remove the body it was handed, or others), and an object that holds
// bodies from one call to the next drops those deleted meanwhile. Watches nest.
class BaBodyWatch {
public:
    BaBodyWatch();
    ~BaBodyWatch();
    BaBodyWatch(const BaBodyWatch&) = delete;
    BaBodyWatch& operator=(const BaBodyWatch&) = delete;

    // True when a body at this address was deleted since the watch opened (or since live()).
    bool gone(const BaGenericBody* body) const { return !m_gone.empty() && m_gone.count(body) != 0; }
    // The body was just read from a live one: a new body may stand at a deleted one's address.
    void live(const BaGenericBody* body) {
        if (!m_gone.empty()) m_gone.erase(body);
    }

private:
    friend class BaGenericBody;
    static void deleted(const BaGenericBody* body);

    std::unordered_set<const BaGenericBody*> m_gone;
    BaBodyWatch* m_outer;
};

// The body node: id, parent id, name, base frame, scale, parent link and children.
class BaBodyObj : public BaGenericBody {
public:
    static constexpr uint64_t kLiveTag = 0x98AB12;

    uint64_t tag = kLiveTag;  // 0 after destruction

    BaBodyObj();
    // Id, parent id, name, base frame and scale; no parent link, no children.
    BaBodyObj(const BaBodyObj& other);
    BaBodyObj& operator=(const BaBodyObj&) = delete;
    ~BaBodyObj() override;

    const BtStr& name() const override { return m_name; }
    int parentId() const override { return m_parentId; }
    int id() const override { return m_id; }
    BaBodyObj* parent() const override { return m_parent; }
    int childCount() const override { return m_children.count; }
    BaBodyObj* child(int index) const override { return m_children.data[index]; }
    void baseCoordSystem(BtCoordSystem& out) const override { out = m_baseFrame; }
    float scale() const override { return m_scale; }

    const BtCoordSystem& baseFrame() const { return m_baseFrame; }
    const BtDArray<BaBodyObj*>& children() const { return m_children; }

    // Sets the id and the parent id of every child. A body also moves its elements.
    virtual void setId(int id);
    void setParentId(int id) { m_parentId = id; }
    void setName(const BtStr& name) { m_name = name; }
    void setBaseCoordSystem(const BtCoordSystem& frame) { m_baseFrame = frame; }
    void setScale(float s) { m_scale = s; }
    // Links only this side; the caller adds the child to the parent.
    void setParent(BaBodyObj* parent) { m_parent = parent; }
    void addChild(BaBodyObj* child) { m_children.append(child); }
    // Removes the first occurrence, keeping the order of the others.
    void removeChild(BaBodyObj* child);
    void clearChildren() { m_children.clear(); }

    // Id -1, parent id -1, no parent, identity frame, scale 1.
    void reset();

    // True when `other` is an ancestor: always for the root (id 0) unless this is the root,
    // never for the body itself. A parent chain that loops ends the walk with false.
    bool isDescendantOf(const BaGenericBody* other) const;

    // The 'X' record: `read` after the record letter's line, `write` whole. Failures are
    // posted on the global message list; false on an error.
    bool read(std::istream& in);
    bool write(std::ostream& out) const;

protected:
    int m_id = -1;
    int m_parentId = -1;
    BtStr m_name;
    BtCoordSystem m_baseFrame;
    float m_scale = 1.0f;
    BaBodyObj* m_parent = nullptr;    // not owned
    BtDArray<BaBodyObj*> m_children;  // not owned, in the order added
};

// The body dump: name, ids, parent name, children and base frame.
std::ostream& operator<<(std::ostream& out, const BaBodyObj& body);

// Target's parent id, id (setId), name and base frame from the source; not the scale.
void BaCopyBodyNode(const BaGenericBody& source, BaBodyObj& target);

// One element list of a body: slots, of which the first `count` are in use. The body never
// owns the elements.
template <class T>
struct BaBodyElementList {
    std::vector<T*> slots;
    uint64_t count = 0;

    // The slots in use that the vector holds: a count raised by hand past the slots walks
    // no further than they go.
    uint64_t used() const { return count < slots.size() ? count : slots.size(); }
    // Null beyond the slots.
    T* operator[](uint64_t i) const { return i < slots.size() ? slots[i] : nullptr; }
};

// A body of the model data with its element lists.
class BaBody : public BaBodyObj {
public:
    BaBodyElementList<BaPolygon> polygonList;
    BaBodyElementList<BaFlexiblePolygon> flexiblePolygonList;
    BaBodyElementList<BaTexturedPolygon> texturedPolygonList;
    BaBodyElementList<BaTMesh> tmeshList;
    BaBodyElementList<BaTexturedTMesh> texturedTMeshList;
    BaBodyElementList<BaLine> lineList;
    BaBodyElementList<BaBone> boneList;

    BaBody() = default;
    // The node part only; elements are never copied with a body.
    BaBody(const BaBody& other) : BaBodyObj(other) {}
    BaBody& operator=(const BaBody&) = delete;
    ~BaBody() override;

    BaBody* parent() const override { return static_cast<BaBody*>(m_parent); }

    // One element each; a full list grows by 100 slots (flexible and textured polygons 50,
    // bones 1).
    void addPolygon(BaPolygon* p);
    void addFlexiblePolygon(BaFlexiblePolygon* p);
    void addTexturedPolygon(BaTexturedPolygon* p);
    void addTMesh(BaTMesh* m);
    void addTexturedTMesh(BaTexturedTMesh* m);
    void addLine(BaLine* l);
    void addBone(BaBone* b);

    // Appended behind the used slots; slots grow in steps of 100 (textured polygons 50).
    void addPolygons(const std::vector<BaPolygon*>& v);
    void addTexturedPolygons(const std::vector<BaTexturedPolygon*>& v);
    void addTMeshes(const std::vector<BaTMesh*>& v);
    void addTexturedTMeshes(const std::vector<BaTexturedTMesh*>& v);

    // The slots become a copy of the vector.
    void setPolygons(const std::vector<BaPolygon*>& v);
    void setFlexiblePolygons(const std::vector<BaFlexiblePolygon*>& v);
    void setTexturedPolygons(const std::vector<BaTexturedPolygon*>& v);
    void setTMeshes(const std::vector<BaTMesh*>& v);
    void setTexturedTMeshes(const std::vector<BaTexturedTMesh*>& v);

    void clearPolygons();
    void clearFlexiblePolygons();
    void clearTexturedPolygons();
    void clearTMeshes();
    void clearTexturedTMeshes();
    void clearBones();

    // Every list's slots cut (or grown) to its count.
    void trim();

    // The last element moves into slot i; order is not kept.
    void removePolygonAt(uint64_t i);
    void removeTexturedPolygonAt(uint64_t i);
    // The first slot holding the pointer, removed as above; unknown pointers change nothing.
    void removePolygon(BaPolygon* p);
    void removeTexturedPolygon(BaTexturedPolygon* p);

    std::vector<BaPolygon*>& polygons() { return polygonList.slots; }
    std::vector<BaTexturedPolygon*>& texturedPolygons() { return texturedPolygonList.slots; }

    uint64_t numPolygons() const { return polygonList.used(); }
    uint64_t numFlexiblePolygons() const { return flexiblePolygonList.used(); }
    uint64_t numTexturedPolygons() const { return texturedPolygonList.used(); }
    uint64_t numTMeshes() const { return tmeshList.used(); }
    uint64_t numTexturedTMeshes() const { return texturedTMeshList.used(); }
    uint64_t numLines() const { return lineList.used(); }
    uint64_t numBones() const { return boneList.used(); }

    // True when the polygon, flexible polygon, textured polygon, triangle mesh, textured
    // triangle mesh or line list holds an element; bones do not count.
    bool hasGeometry() const;

    // The node's setId, then every element gets the new body id; triangle meshes also take
    // their vertices' flex2 references to the old id along.
    void setId(int id) override;
    // Flex2 references in the vertices of polygons, textured polygons and both mesh kinds.
    void replaceFlex2BodyId(int oldId, int newId);
    void collectFlex2BodyIds(BtList<int>& ids) const;
    // Pointers to the vertices of polygons, textured polygons, meshes and textured meshes.
    void collectVertices(std::vector<BaVertex*>& out);
    // One ring of skin weights spread to unweighted neighbours (spread_flex_weights.cpp).
    void spreadFlexWeights();
};
