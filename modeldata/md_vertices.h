// The VERTICES record of a model description: named coordinates with their FLEX (skin
// weight) and BLEND (blend shape) effects, and the helpers that carry effects to vertices.
#pragma once

#include <iosfwd>
#include <map>

#include "toolkit/array.h"
#include "toolkit/linked_list.h"
#include "toolkit/point.h"
#include "toolkit/str.h"

class BaVertex;
class BaTextureCoords;
struct BaMDText;

// A FLEX effect: weights of vertices towards one body.
struct BaMDFlexVEffects {
    struct Weight {
        float weight = 0.0f;
        int vertex = 0;  // 1-based
    };

    BtStr body;
    BtDArray<Weight> weights;

    // No two weights name the same vertex (sorted check, n log n).
    bool hasUniqueVertices() const;

    // The block readers and writers, as BaMDBody's: false after posting the error.
    bool read(std::istream& in);
    bool read(const BaMDText& text);
    bool write(std::ostream& out) const;
};

// A BLEND effect: offsets of vertices driven by one slider.
struct BaMDBlendVEffects {
    struct Vector {
        BtPoint offset;
        int vertex = 0;  // 1-based
    };

    BtStr sliderGroup;
    BtStr sliderName;
    BtDArray<Vector> vectors;

    bool read(std::istream& in);
    bool read(const BaMDText& text);
    bool write(std::ostream& out) const;
};

// The EFFECTS of a VERTICES section. Both lists own their effects.
class BaMDVertexEffects {
public:
    BtDoubleLinkedList flexEffects;   // of BaMDFlexVEffects*
    BtDoubleLinkedList blendEffects;  // of BaMDBlendVEffects*

    BaMDVertexEffects() = default;
    BaMDVertexEffects(const BaMDVertexEffects& other);
    BaMDVertexEffects& operator=(const BaMDVertexEffects& other);
    ~BaMDVertexEffects();

    BaMDFlexVEffects* addFlex(const BaMDFlexVEffects& effect);
    BaMDBlendVEffects* addBlend(const BaMDBlendVEffects& effect);
    // Copies of all the other's blend effects, then of all its flex effects.
    void addAll(const BaMDVertexEffects& other);
    // Deletes the flex effects, then the blend effects, each list from its end.
    void clear();
    // clear, then deep copies of the other's flex and blend effects.
    void assign(const BaMDVertexEffects& other);
    // Adds n to the vertex of every flex weight and blend vector.
    void offsetVertexIndices(int n);

    bool isEmpty() const { return flexEffects.count == 0 && blendEffects.count == 0; }

    // Reading appends the FLEX and BLEND effects of the text; writing gives every blend
    // effect, then every flex effect.
    bool read(std::istream& in);
    bool read(const BaMDText& text);
    bool write(std::ostream& out) const;
};

// The warning for a FLEX or BLEND entry (kind) of a vertex set that names a vertex the set
// of `count` vertices lacks; the entry is dropped by the caller.
void BaMDWarnEffectOutsideSet(const char* kind, const BtStr& set, int vertex, int count);

// A VERTICES section; vertex k of the file is coordinates[k - 1].
class BaMDVertices {
public:
    BtStr name;  // by convention the body name and "_vertices"
    BtDArray<BtPoint> coordinates;
    BaMDVertexEffects effects;

    BaMDVertices() = default;
    BaMDVertices(const BaMDVertices& other) = default;
    BaMDVertices& operator=(const BaMDVertices& other) = default;

    // name null, no coordinates, no effects.
    void clear();
    void clearEffects() { effects.clear(); }
    void addEffects(const BaMDVertexEffects& other) { effects.addAll(other); }
    // Maps the body part of the name and the bodies of the flex effects.
    void renameBodies(const std::map<BtStr, BtStr>& names);

    // Replaces the coordinates by the points of a COORDINATES list.
    void readCoordinates(std::istream& in);

    bool read(std::istream& in);
    bool read(const BaMDText& text);
    bool write(std::ostream& out) const;
};

// A name that is a key of the map becomes its value; others stay.
void BaMDMapName(const std::map<BtStr, BtStr>& names, BtStr& name);

// name + "_vertices".
BtStr BaMDVerticesName(const BtStr& bodyName);

// The vertex-set name that renaming bodies gives `setName`: "<old>_vertices" becomes
// "<new>_vertices" when old is renamed; any other name stays.
BtStr BaMDRenamedVerticesName(const BtStr& setName, const std::map<BtStr, BtStr>& names);

// Appends to the vertex a clone of each Ba_VertexEffect* of the list, in order.
void BaMDAddEffectClones(BaVertex& vertex, const BtDoubleLinkedList& effects);

// BaRemoveDuplicateVertices, with the warning "Duplicate vertex coordinates in polygon
// removed." posted once when it removed any vertex. True when it did.
bool BaMDRemoveDuplicateVertices(BtDArray<BaVertex>& vertices, BtDArray<BaTextureCoords>* coords = nullptr);
