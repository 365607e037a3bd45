/*
 * Keeps, per thread, a stack of open watches: each watch records every body destroyed while it is
 * open, so a walk can tell which pointers have gone. BaBodyObj holds a body's node data (ids,
 * parent link, children, name, base frame, scale) and reads and writes it as a text record. BaBody
 * adds element lists that grow in fixed steps, hold raw pointers they never delete, and remove
 * elements by moving the last one into the gap. A per-vertex walk over polygons and meshes drives
 * the flex2 body-id queries and vertex collection.
 */
#include "modeldata/body.h"

#include <algorithm>
#include <istream>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_set>

#include "modeldata/bone.h"
#include "modeldata/flexible_polygon.h"
#include "modeldata/line.h"
#include "modeldata/polygon.h"
#include "modeldata/tmesh.h"
#include "modeldata/v1_record_fields.h"
#include "modeldata/v1_write_check.h"
#include "toolkit/message_list.h"

namespace {
// The innermost open watch of this thread; each holds the one opened before it.
thread_local BaBodyWatch* openWatches = nullptr;
}  // namespace

BaGenericBody::~BaGenericBody() {
    // Reporting happens only while at least one watch is open on this thread.
    if (openWatches) BaBodyWatch::deleted(this);
}

BaBodyWatch::BaBodyWatch() : m_outer(openWatches) { openWatches = this; }

// The walk goes through the link fields themselves, so unlinking a watch in the middle of the
// stack needs no separate case for the top.
BaBodyWatch::~BaBodyWatch() {
    // A walk's watch closes before the ones opened earlier; a watch held by an object that
    // outlives calls may close in any order, so it is unlinked wherever it stands.
    for (BaBodyWatch** w = &openWatches; *w; w = &(*w)->m_outer) {
        if (*w == this) {
            *w = m_outer;
            break;
        }
    }
}

void BaBodyWatch::deleted(const BaGenericBody* body) {
    // The body is recorded in every open watch, not just the innermost, since an outer walk may
    // also hold its pointer.
    for (BaBodyWatch* w = openWatches; w; w = w->m_outer) w->m_gone.insert(body);
}

// ---------------------------------------------------------------------------------------
// BaBodyObj

BaBodyObj::BaBodyObj() : m_baseFrame(BtCoordSystem::identity) {}

// The parent pointer and the child list are not copied: the copy starts unlinked, with only the
// parent id.
BaBodyObj::BaBodyObj(const BaBodyObj& other)
    : BaGenericBody(other),
      m_id(other.m_id),
      m_parentId(other.m_parentId),
      m_name(other.m_name),
      m_baseFrame(other.m_baseFrame),
      m_scale(other.m_scale) {}

BaBodyObj::~BaBodyObj() {
    reset();
    m_children.clear();
    tag = 0;
    m_name.setNull();
}

void BaBodyObj::reset() {
    m_id = -1;
    m_parentId = -1;
    m_parent = nullptr;
    m_baseFrame = BtCoordSystem::identity;
    m_scale = 1.0f;
}

void BaBodyObj::setId(int id) {
    m_id = id;
    // Children keep their parent id equal to this body's id.
    for (int i = 0; i < m_children.count; ++i) m_children.data[i]->m_parentId = id;
}

// Only the first occurrence of child is removed, and the order of the remaining children is kept.
// A child that is not listed changes nothing.
void BaBodyObj::removeChild(BaBodyObj* child) {
    for (int i = 0; i < m_children.count; ++i) {
        if (m_children.data[i] != child) continue;
        for (int j = i + 1; j < m_children.count; ++j) m_children.data[j - 1] = m_children.data[j];
        m_children.setCount(m_children.count - 1);
        return;
    }
}

bool BaBodyObj::isDescendantOf(const BaGenericBody* other) const {
    // A body with id 0 has no ancestors. Every other body descends from a body with id 0.
    if (other == this || m_id == 0) return false;
    if (other && other->id() == 0) return true;
    // Two walkers, one twice as fast: a loop in the parent links is met, not followed for ever.
    const BaGenericBody* slow = this;
    const BaGenericBody* fast = this;
    for (;;) {
        slow = slow->parent();
        // A parent with id 0 ends the walk without a match, because that case returned true above
        // only when other itself has id 0.
        if (!slow || slow->id() == 0) return false;
        if (slow == other) return true;
        // fast also stops at a null parent or at id 0, so it can only equal slow inside a loop.
        for (int step = 0; step < 2 && fast; ++step) {
            fast = fast->parent();
            if (fast && fast->id() == 0) fast = nullptr;
        }
        if (fast && fast == slow) {
            // The chain has entered a loop: slow has passed its lead-in, so one round
            // of the loop visits every body that remains.
            for (const BaGenericBody* p = slow->parent(); p && p != slow; p = p->parent())
                if (p == other) return true;
            return false;
        }
    }
}

bool BaBodyObj::read(std::istream& in) {
    // The stream may read this body's own name in place (a BtISStream over it): the old
    // text stays alive, and as it was, until the record is read, as a separate copy would.
    const BtStr heldName = m_name;
    // The whole name line, up to its line feed (a carriage return in it is only a
    // character; trailing white space goes below).
    std::string text;
    std::getline(in, text);
    // The size check keeps the length within the int that BtStr takes.
    if (in.fail() || text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        BtError("Unable to read name.");
        return false;
    }
    BtStr line(text.data(), static_cast<int>(text.size()));
    line.trimLeft(false);
    line.trimRight();
    m_name = line;
    if (!BaRecordReadInt(in, &m_id)) {
        BtError("Unable to read id.");
        return false;
    }
    // The rest of the id line and the parent's name line go whole, however long they are.
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    if (!BaRecordReadInt(in, &m_parentId)) {
        BtError("Unable to read parent id.");
        return false;
    }
    // Only the 4 by 3 part is read; the rest of the frame keeps the identity values.
    m_baseFrame = BtCoordSystem::identity;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            if (!BaRecordReadFloat(in, &m_baseFrame.m[r][c])) {
                BtError("Unable to read matrix.");
                return false;
            }
        }
    }
    return true;
}

bool BaBodyObj::write(std::ostream& out) const {
    // A record that fails the check is written not at all, and the stream is handed to
    // BaV1FailStream.
    if (!BaV1CheckRecord(*this)) return BaV1FailStream(out);
    // Names go out unformatted, so that a width pending on the stream cannot pad them.
    out.write("   X\n ", 6);
    out.write(m_name.c_str(), m_name.length());
    out.write("\n ", 2);
    BaWriteStreamInt(out, m_id);
    out.put('\n');
    if (!out) {
        BtError("Unable to write name and id.");
        return false;
    }
    // With a parent set, the record takes the parent's current name and id rather than m_parentId.
    if (m_parent) {
        out.put(' ');
        out.write(m_parent->name().c_str(), m_parent->name().length());
        out.put('\n');
        if (!out) {
            BtError("Unable to write parent name.");
            return false;
        }
        out.put(' ');
        BaWriteStreamInt(out, m_parent->id());
        out.put('\n');
        if (!out) {
            BtError("Unable to write parent id.");
            return false;
        }
    } else {
        // Without a parent the placeholder name goes out with the stored parent id, which read
        // takes back into m_parentId.
        out.write(" <NOT_YET_ASSIGNED>\n ", 21);
        BaWriteStreamInt(out, m_parentId);
        out.put('\n');
    }
    // Every exit after this point puts the old precision back.
    const std::streamsize oldPrecision = out.precision(6);
    out.setf(std::ios_base::fixed, std::ios_base::floatfield);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.write("  ", 2);
            BaWriteStreamFloat(out, m_baseFrame.m[r][c]);
        }
        out.put('\n');
        if (!out) {
            out.precision(oldPrecision);
            BtError("Unable to write transformation row %d.", r + 1);
            return false;
        }
    }
    out.precision(oldPrecision);
    return true;
}

std::ostream& operator<<(std::ostream& out, const BaBodyObj& body) {
    out << "---\nName:\t";
    // A null name and an empty one print differently.
    if (body.name().isNull())
        out << "NULL";
    else
        out << body.name();
    out << "\nId:\t" << body.id() << "\nParent Id:\t" << body.parentId() << "\nParent Name:\t";
    const BaBodyObj* parent = body.parent();
    if (!parent)
        out << "[parent unassigned]";
    else if (parent->name().isNull())
        out << "NULL";
    else
        out << parent->name();
    out << "\nNum Children:\t" << body.childCount() << '\n';
    for (int i = 0; i < body.childCount(); ++i) {
        if (i > 0) out << ',';
        const BaBodyObj* child = body.child(i);
        if (!child || child->name().isNull())
            out << "NULL";
        else
            out << child->name();
    }
    out << '\n';
    BtPrintCoordSystem(body.baseFrame(), out);
    out << '\n';
    return out;
}

void BaCopyBodyNode(const BaGenericBody& source, BaBodyObj& target) {
    target.setParentId(source.parentId());
    // The parent id is set first, and then setId also rewrites the parent id of the target's own
    // children.
    target.setId(source.id());
    // A null source name stays null in the target.
    target.setName(source.name().isNull() ? BtStr() : BtStr(source.name().c_str()));
    BtCoordSystem frame = BtCoordSystem::identity;
    source.baseCoordSystem(frame);
    target.setBaseCoordSystem(frame);
}

// ---------------------------------------------------------------------------------------
// BaBody

namespace {

// Slots grow by step only when every slot is in use; for example, 100 used slots with step 100
// grow to 200.
template <class T>
void addOne(BaBodyElementList<T>& list, T* element, size_t step) {
    // count is reset from used() before it indexes the slots.
    list.count = list.used();  // a count raised by hand past the slots
    if (list.count >= list.slots.size()) list.slots.resize(list.slots.size() + step, nullptr);
    list.slots[list.count++] = element;
}

template <class T>
void addMany(BaBodyElementList<T>& list, const std::vector<T*>& v, size_t step) {
    // The body's own slot vector as the source: growing it would change what is copied.
    if (&v == &list.slots) {
        const std::vector<T*> copy(v);
        addMany(list, copy, step);
        return;
    }
    list.count = list.used();
    size_t slots = list.slots.size();
    while (list.count + v.size() > slots) slots += step;
    if (slots != list.slots.size()) list.slots.resize(slots, nullptr);
    std::copy(v.begin(), v.end(), list.slots.begin() + static_cast<std::ptrdiff_t>(list.count));
    list.count += v.size();
}

template <class T>
void setAll(BaBodyElementList<T>& list, const std::vector<T*>& v) {
    // Replaces both the pointers and the spare slots, so the list holds exactly v.
    list.slots = v;
    list.count = v.size();
}

template <class T>
void clearList(BaBodyElementList<T>& list) {
    // Swapping with an empty vector frees the storage, which resize alone would not. The elements
    // themselves are not deleted.
    std::vector<T*>().swap(list.slots);
    list.count = 0;
}

template <class T>
void trimList(BaBodyElementList<T>& list) {
    // Drops the slots beyond the used ones; the elements in the used slots stay.
    list.slots.resize(list.count, nullptr);
}

template <class T>
void removeAt(BaBodyElementList<T>& list, uint64_t i) {
    list.count = list.used();
    if (i >= list.count) return;
    const uint64_t last = list.count - 1;
    // The last element fills the gap, so order is not kept: removing 1 from [A, B, C, D] gives [A,
    // D, C].
    if (i < last) list.slots[i] = list.slots[last];
    // Slots past the last used one go as well.
    list.slots.resize(last);
    list.count = last;
}

template <class T>
void removeElement(BaBodyElementList<T>& list, T* element) {
    // Only the first slot holding the element is considered.
    for (uint64_t i = 0; i < list.slots.size(); ++i) {
        if (list.slots[i] != element) continue;
        // A slot beyond the used ones holds no element to remove.
        if (i < list.count) removeAt(list, i);
        return;
    }
}

}  // namespace

// Only the lists are emptied; the elements they pointed to are not deleted here.
BaBody::~BaBody() {
    m_children.clear();
    clearList(polygonList);
    clearList(flexiblePolygonList);
    clearList(texturedPolygonList);
    clearList(tmeshList);
    clearList(texturedTMeshList);
    clearList(lineList);
    clearList(boneList);
}

void BaBody::addPolygon(BaPolygon* p) {
    addOne(polygonList, p, 100);
}
void BaBody::addFlexiblePolygon(BaFlexiblePolygon* p) {
    addOne(flexiblePolygonList, p, 50);
}
void BaBody::addTexturedPolygon(BaTexturedPolygon* p) {
    addOne(texturedPolygonList, p, 50);
}
void BaBody::addTMesh(BaTMesh* m) {
    addOne(tmeshList, m, 100);
}
void BaBody::addTexturedTMesh(BaTexturedTMesh* m) {
    addOne(texturedTMeshList, m, 100);
}
void BaBody::addLine(BaLine* l) {
    addOne(lineList, l, 100);
}
void BaBody::addBone(BaBone* b) {
    // Bones grow one slot at a time.
    addOne(boneList, b, 1);
}

void BaBody::addPolygons(const std::vector<BaPolygon*>& v) {
    addMany(polygonList, v, 100);
}
void BaBody::addTexturedPolygons(const std::vector<BaTexturedPolygon*>& v) {
    addMany(texturedPolygonList, v, 50);
}
void BaBody::addTMeshes(const std::vector<BaTMesh*>& v) {
    addMany(tmeshList, v, 100);
}
void BaBody::addTexturedTMeshes(const std::vector<BaTexturedTMesh*>& v) {
    addMany(texturedTMeshList, v, 100);
}

void BaBody::setPolygons(const std::vector<BaPolygon*>& v) {
    setAll(polygonList, v);
}
void BaBody::setFlexiblePolygons(const std::vector<BaFlexiblePolygon*>& v) {
    setAll(flexiblePolygonList, v);
}
void BaBody::setTexturedPolygons(const std::vector<BaTexturedPolygon*>& v) {
    setAll(texturedPolygonList, v);
}
void BaBody::setTMeshes(const std::vector<BaTMesh*>& v) {
    setAll(tmeshList, v);
}
void BaBody::setTexturedTMeshes(const std::vector<BaTexturedTMesh*>& v) {
    setAll(texturedTMeshList, v);
}

void BaBody::clearPolygons() {
    clearList(polygonList);
}
void BaBody::clearFlexiblePolygons() {
    clearList(flexiblePolygonList);
}
void BaBody::clearTexturedPolygons() {
    clearList(texturedPolygonList);
}
void BaBody::clearTMeshes() {
    clearList(tmeshList);
}
void BaBody::clearTexturedTMeshes() {
    clearList(texturedTMeshList);
}
void BaBody::clearBones() {
    clearList(boneList);
}

void BaBody::trim() {
    trimList(polygonList);
    trimList(flexiblePolygonList);
    trimList(texturedPolygonList);
    trimList(tmeshList);
    trimList(texturedTMeshList);
    trimList(lineList);
    trimList(boneList);
}

void BaBody::removePolygonAt(uint64_t i) {
    removeAt(polygonList, i);
}
void BaBody::removeTexturedPolygonAt(uint64_t i) {
    removeAt(texturedPolygonList, i);
}
void BaBody::removePolygon(BaPolygon* p) {
    removeElement(polygonList, p);
}
void BaBody::removeTexturedPolygon(BaTexturedPolygon* p) {
    removeElement(texturedPolygonList, p);
}

bool BaBody::hasGeometry() const {
    // Used slots, not slots: a list emptied without trimming holds no geometry.
    return polygonList.used() > 0 || flexiblePolygonList.used() > 0 || texturedPolygonList.used() > 0 ||
           tmeshList.used() > 0 || texturedTMeshList.used() > 0 || lineList.used() > 0;
}

void BaBody::setId(int id) {
    BaBodyObj::setId(id);
    // Only used slots are updated, and null slots are skipped, as in every loop below.
    for (uint64_t i = 0; i < boneList.used(); ++i)
        if (boneList.slots[i]) boneList.slots[i]->bodyId = id;
    for (uint64_t i = 0; i < flexiblePolygonList.used(); ++i)
        if (flexiblePolygonList.slots[i]) flexiblePolygonList.slots[i]->bodyId = id;
    for (uint64_t i = 0; i < polygonList.used(); ++i)
        if (polygonList.slots[i]) polygonList.slots[i]->setBodyId(id);
    for (uint64_t i = 0; i < texturedPolygonList.used(); ++i)
        if (texturedPolygonList.slots[i]) texturedPolygonList.slots[i]->setBodyId(id);
    for (uint64_t i = 0; i < tmeshList.used(); ++i)
        if (tmeshList.slots[i]) tmeshList.slots[i]->setBodyId(id);
    for (uint64_t i = 0; i < texturedTMeshList.used(); ++i)
        if (texturedTMeshList.slots[i]) texturedTMeshList.slots[i]->setBodyId(id);
    for (uint64_t i = 0; i < lineList.used(); ++i)
        if (lineList.slots[i]) lineList.slots[i]->setBodyId(id);
}

namespace {

// Calls f on every vertex of the polygons, textured polygons, meshes and textured meshes.
template <class Body, class F>
void forEachVertex(Body& body, F f) {
    // Flexible polygons, lines and bones are not visited. Body may be const, and then f receives
    // const vertices.
    for (uint64_t i = 0; i < body.polygonList.used(); ++i) {
        auto* p = body.polygonList.slots[i];
        if (p)
            for (int k = 0; k < p->vertices.count; ++k) f(p->vertices.data[k]);
    }
    for (uint64_t i = 0; i < body.texturedPolygonList.used(); ++i) {
        auto* p = body.texturedPolygonList.slots[i];
        if (p)
            for (int k = 0; k < p->vertices.count; ++k) f(p->vertices.data[k]);
    }
    for (uint64_t i = 0; i < body.tmeshList.used(); ++i) {
        auto* m = body.tmeshList.slots[i];
        if (m)
            for (int k = 0; k < m->vertices.count; ++k) f(m->vertices.data[k]);
    }
    for (uint64_t i = 0; i < body.texturedTMeshList.used(); ++i) {
        auto* m = body.texturedTMeshList.slots[i];
        if (m)
            for (int k = 0; k < m->vertices.count; ++k) f(m->vertices.data[k]);
    }
}

}  // namespace

void BaBody::replaceFlex2BodyId(int oldId, int newId) {
    // Every vertex of the visited lists is passed the old and new id, whatever its effects.
    forEachVertex(*this, [=](BaVertex& v) { v.replaceFlex2BodyId(oldId, newId); });
}

void BaBody::collectFlex2BodyIds(BtList<int>& ids) const {
    // The ids listed so far, so that the walk over every vertex needs no list search.
    std::unordered_set<int> known;
    // ids already in the list are never appended again; new ids follow in the order they are first
    // met.
    for (BtListIterator<int> it(ids); !it.atEnd(); ++it) known.insert(*it);
    forEachVertex(*this, [&](const BaVertex& v) {
        for (int i = 0; i < v.effects.count; ++i) {
            const Ba_VertexEffect* e = v.effects.data[i];
            if (!e || e->kind != Ba_VertexEffect::Flex2) continue;
            // The cast relies on the kind field being Flex2.
            const int id = static_cast<const BaVertexFlex2Effect*>(e)->bodyId;
            if (known.insert(id).second) ids.append(id);
        }
    });
}

void BaBody::collectVertices(std::vector<BaVertex*>& out) {
    // out is not emptied first. The pointers point into each element's vertex array and stay valid
    // only while that array is unchanged.
    forEachVertex(*this, [&](BaVertex& v) { out.push_back(&v); });
}
