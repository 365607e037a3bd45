// GL selection picking.
#include "scene/picker.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>

#include "gl/gl_matrix.h"

int BagPicker::bufferSize = 50000;

namespace {
// The process's picker while it exists: objects ending during static destruction may outlive it.
BagPicker* g_processPicker = nullptr;
}  // namespace

BagPicker::BagPicker() : records(kInitialRecords) {}

BagPicker::~BagPicker() {
    if (g_processPicker == this) g_processPicker = nullptr;
    // A pass still open ends here as end() ends it: GL would otherwise go on selecting into
    // the freed buffer, with the pick matrix left on the projection.
    end();
}

BagPicker& BagPicker::instance() {
    static BagPicker picker;
    static const bool registered = (g_processPicker = &picker, true);
    (void)registered;
    return picker;
}

void BagPicker::forgetObject(const void* object) {
    if (g_processPicker && object) g_processPicker->forget(object);
}

void BagPicker::forget(const void* object) {
    // The index may miss records filled by hand: each entry is checked against its record.
    const auto [first, last] = m_namesOf.equal_range(object);
    for (auto it = first; it != last; ++it) {
        if (it->second < 0 || it->second >= records.count) continue;
        BagPickAnimBody& r = records.data[it->second];
        if (r.anim == object) r.anim = nullptr;
        if (r.body == object) r.body = nullptr;
    }
    m_namesOf.erase(first, last);
    // The stack holds a handful of entries: the models drawing now.
    for (BtDLListNode* n = animStack.head; n; n = n->next)
        if (n->data == object) n->data = nullptr;
}

void BagPicker::begin(float x, float y) {
    if (isActive()) end();  // a pass left open would keep GL in selection mode
    BgSetMatrixMode(1);
    BgGetMatrix(savedProjection);

    // Names count per pass, so the records do not grow from pass to pass.
    nameCount = 0;
    m_namesOf.clear();
    records.setCount(0);
    records.setCount(kInitialRecords);

    const int size = bufferSize > 0 ? bufferSize : 1;
    selectBuffer = static_cast<std::uint32_t*>(std::calloc(static_cast<std::size_t>(size), sizeof(std::uint32_t)));
    if (!selectBuffer) BtArrayAllocationFailed(size, sizeof(std::uint32_t));
    m_selectBufferSize = size;
    glSelectBuffer(size, selectBuffer);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0xFFFFFFFFu);  // the one entry each body replaces with its name

    BgLoadIdentity();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    gluPickMatrix(x, y, regionWidth, regionHeight, viewport);
    BgMultMatrix(savedProjection);
    BgSetMatrixMode(0);
}

int BagPicker::registerBody(const BaGenericBody* body) {
    // The count and the records are the caller's fields too: the record for the name must
    // exist whatever they were set to.
    const int n = nameCount > 0 ? nameCount : 0;
    if (n >= records.count) records.setCount(std::max(records.count + kRecordGrowth, n + 1));
    BagAnim* anim = nullptr;
    if (BtDLListNode* head = animStack.firstNode()) anim = static_cast<BagAnim*>(head->data);
    BagPickAnimBody& r = records.data[n];
    r.anim = anim;
    r.body = const_cast<BaGenericBody*>(body);  // recorded for the caller, never changed here
    r.depth = FLT_MAX;
    m_namesOf.emplace(body, n);
    if (anim) m_namesOf.emplace(anim, n);
    nameCount = n + 1;
    return n;
}

void BagPicker::end() {
    if (!isActive()) return;
    const GLint k = glRenderMode(GL_RENDER);
    BgSetMatrixMode(1);
    BgLoadMatrix(savedProjection);
    BgSetMatrixMode(0);

    if (nameCount < 0) nameCount = 0;
    records.setCount(nameCount);
    hitFlags.setCount(nameCount);
    for (int i = 0; i < hitFlags.count; ++i) hitFlags.data[i] = 0;
    hitCount = 0;

    // Each hit record: name count m, zmin, zmax, m names. Reading stops at the end of the
    // buffer whatever the counts say; names not handed out in this pass are ignored. A name
    // met in several records counts once, so that hits() hands out only records of bodies
    // that were hit: a count per occurrence would pad it with records without a body.
    const long long size = m_selectBufferSize;
    long long pos = 0;
    for (GLint h = 0; h < k; ++h) {
        if (pos + 3 > size) break;
        const std::uint32_t m = selectBuffer[pos];
        const std::uint32_t zmin = selectBuffer[pos + 1];
        pos += 3;
        for (std::uint32_t j = 0; j < m && pos < size; ++j, ++pos) {
            const std::uint32_t name = selectBuffer[pos];
            if (name == 0xFFFFFFFFu || name >= static_cast<std::uint32_t>(nameCount)) continue;
            if (!hitFlags.data[name]) {
                hitFlags.data[name] = 1;
                ++hitCount;
            }
            records.data[name].depth = static_cast<float>(static_cast<double>(zmin) / 4294967296.0);
        }
    }
    std::free(selectBuffer);
    selectBuffer = nullptr;
    m_selectBufferSize = 0;
}

BtArray<BagPickAnimBody> BagPicker::hits() const {
    BtArray<BagPickAnimBody> out;
    out.setCount(hitCount, BagPickAnimBody());
    int n = 0;
    for (int i = 0; i < hitFlags.count && i < records.count && n < hitCount; ++i)
        if (hitFlags.data[i]) out.data[n++] = records.data[i];
    return out;
}
