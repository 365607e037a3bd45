// Picking through GL selection mode: bodies register a selection name while a pick pass is
// active, animated models stand on the picker's stack while they draw, and the hits give
// (animated model, body, nearest depth) records.
#pragma once

#include <cfloat>
#include <cstdint>
#include <unordered_map>

#include "toolkit/array.h"
#include "toolkit/linked_list.h"

class BagAnim;  // the animated model is built on the scene model, never the other way
class BaGenericBody;

struct BagPickAnimBody {
    BagAnim* anim = nullptr;        // the animated model drawing the body, null when none
    BaGenericBody* body = nullptr;  // the registered body (not owned)
    float depth = FLT_MAX;          // nearest hit depth 0..1; FLT_MAX when not hit
};

class BagPicker {
public:
    // Integers in the selection buffer of a pass.
    static int bufferSize;
    // Records a pass starts with; registrations beyond them grow the records 25 at a time.
    static constexpr int kInitialRecords = 250;
    static constexpr int kRecordGrowth = 25;

    // The records and the stack borrow the models and bodies they name (see forgetObject).
    float regionWidth = 4.0f;  // pick region in pixels
    float regionHeight = 4.0f;
    // Animated models drawing now, innermost at the head; their owners prepend and remove
    // the entries (a null entry while attached drawables draw).
    BtDoubleLinkedList animStack;
    BtDArray<BagPickAnimBody> records;  // one per selection name of the pass
    BtDArray<int> hitFlags;             // 1 for each name the last pass hit
    int nameCount = 0;                  // names handed out in this pass
    int hitCount = 0;                   // distinct names the last pass hit
    float savedProjection[16] = {};
    std::uint32_t* selectBuffer = nullptr;  // during a pass only

    BagPicker();
    BagPicker(const BagPicker&) = delete;
    BagPicker& operator=(const BagPicker&) = delete;
    // Ends a pass still open (render mode, the projection restored) before freeing.
    ~BagPicker();

    // The process's picker.
    static BagPicker& instance();

    // Starts a pass around window position (x, y): selection mode, the pick matrix in front
    // of the projection; names and records start afresh. The caller then draws.
    void begin(float x, float y);
    // Back to render mode and the saved projection; the hits of the pass are recorded.
    void end();
    bool isActive() const { return selectBuffer != nullptr; }
    // The selection name for the body, recorded with the animated model at the head of the
    // stack (null when the stack is empty).
    int registerBody(const BaGenericBody* body);
    // The hit records in registration order; not sorted by depth.
    BtArray<BagPickAnimBody> hits() const;
    // An animated model or a body that ends calls this from its destructor: the records and
    // stack entries of the process's picker that name it name nothing from then on, so that
    // the hits read afterwards (in the pass or after it) never hold a freed pointer. Costs the
    // object's own registrations. Nothing once the process's picker is gone.
    static void forgetObject(const void* object);
    void setRegion(float width, float height) {
        regionWidth = width;
        regionHeight = height;
    }

private:
    void forget(const void* object);
    // The names handed out in this pass to each registered body and to the model recorded with
    // it, so that an object that ends finds its records without a walk over all of them.
    std::unordered_multimap<const void*, int> m_namesOf;
    // Integers in the selectBuffer that begin allocated: end reads within them whatever
    // bufferSize was set to during the pass.
    long long m_selectBufferSize = 0;
};
