// Round trip of the v2.00 model description: a description built from the fuzz bytes
// (header values, bodies, materials with textures, slider groups, vertex sets with flex
// and blend effects, geometries with material groups of every element kind, includes) is
// written with BaMDModel::write and read back with BaMDModel::readWithHeader (includes
// not processed). The writer must refuse (answer false, fail its stream and post an
// error), or the description read back must equal the one written: both are written
// again and the texts compared, numbers thus as written (six significant digits), after
// the format's own rules applied to the one written first: slider names sorted and
// without repeats, a repeated index of an element dropped (and, for closed elements, a
// last index equal to the first), elements below three indices (two for lines) dropped,
// a texture unit below 1 and a texture type outside the three kinds not written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_bytes.h"
#include "fuzz/roundtrip_support.h"
#include "modeldata/md_geometry.h"
#include "modeldata/md_list_walk.h"
#include "modeldata/md_model.h"
#include "modeldata/md_records.h"
#include "modeldata/md_vertices.h"
#include "toolkit/message_list.h"

namespace {

// Builds a model description from the fuzz bytes. It keeps the names of the bodies, materials,
// vertex sets and slider groups it has added, so later parts can sometimes refer to them.
struct Builder {
    explicit Builder(FuzzBytes& bytes) : in(bytes) {}

    FuzzBytes& in;
    std::vector<std::string> bodies, materials, sets, groups;

    // A name the description holds now and then, else a fresh one.
    std::string pick(const std::vector<std::string>& names) {
        // When names exist, in.below(4) being nonzero picks one of them. Otherwise a fresh name is
        // taken, which usually names nothing in the description, so references that lead nowhere
        // are also written.
        if (!names.empty() && in.below(4)) return names[in.below(names.size())];
        return in.name();
    }
    // Usually one plus in.below(n+1), a one-based index that can reach one past the last of n
    // items (n=3 gives 1 to 4 when below answers under its bound). Otherwise in.i32() % 8, which
    // can be zero or negative, so out-of-range indices reach the writer too.
    int index(int n) { return in.below(8) ? 1 + static_cast<int>(in.below(static_cast<size_t>(n) + 1)) : in.i32() % 8; }

    template <class T, class Entry>
    void list(BaMDIndexList<T>& out, Entry entry) {
        // Up to in.below(4) elements of up to in.below(6) entries each. Elements with zero, one or
        // two entries are appended as well, and applyListRules later drops them from the expected
        // side.
        for (size_t e = in.below(4); e > 0; --e) {
            std::vector<T> values(in.below(6));
            for (T& v : values) v = entry();
            out.append(values.data(), static_cast<int>(values.size()));
        }
    }

    void build(BaMDModel& m) {
        // Each of these three flags takes the less common value only some of the time, so both
        // values get written.
        m.bodiesExternal = in.below(16) == 0;
        m.materialsExternal = in.below(16) == 0;
        m.combineVertexNormals = in.below(4) != 0;
        // Unit words in and out of upper case, plus one word from neither table, are written as
        // they stand.
        static const char* const lengths[] = {"INCHES", "METERS", "meters", "FEET"};
        static const char* const angles[] = {"RADIANS", "DEGREES", "degrees", "TURNS"};
        if (in.flag()) m.lengthUnits = lengths[in.below(4)];
        if (in.flag()) m.angleUnits = angles[in.below(4)];
        if (in.flag()) m.lengthScale = in.realf();
        if (in.flag()) m.angleScale = in.realf();
        for (size_t n = in.below(4); n > 0; --n) {
            BaMDBody b;
            b.name = FuzzStr(in.name());
            // An id is mostly below 20, so two bodies often share one. Otherwise it is any 32-bit
            // value.
            if (in.flag()) b.id.set(in.below(4) ? static_cast<int>(in.below(20)) : in.i32());
            for (float& t : b.coordSystem.translation) t = in.realf();
            for (float& r : b.coordSystem.rotation) r = in.realf();
            // Axis numbers run from 0 to 4, so numbers past the three axes reach the writer too.
            if (in.flag())
                for (int k = 0; k < 3; ++k) b.coordSystem.rotationOrder.data[k] = static_cast<int>(in.below(5));
            // Two times in three the parent is GLOBAL or an earlier body. Otherwise it is a fresh
            // name that need not match any body.
            b.parentName = in.below(3) ? FuzzStr(bodies.empty() || in.flag() ? std::string("GLOBAL") : pick(bodies))
                                       : FuzzStr(in.name());
            m.addBody(b);
            bodies.emplace_back(b.name.c_str(), static_cast<size_t>(b.name.length()));
        }
        for (size_t n = in.below(3); n > 0; --n) {
            BaMDMaterial mat;
            mat.name = FuzzStr(in.name());
            for (BtOptional<BtPoint>* c : {&mat.emission, &mat.ambient, &mat.diffuse, &mat.specular})
                if (in.flag()) c->set(BtPoint(in.realf(), in.realf(), in.realf()));
            if (in.flag()) mat.shininess.set(in.realf());
            if (in.flag()) mat.alpha.set(in.realf());
            for (size_t k = in.below(3); k > 0; --k) {
                BaMDTexture t;
                t.name = FuzzStr(in.name());
                if (in.flag()) t.alphaOverrideImage = FuzzStr(in.name());
                // The type runs from 0 to 3 and the unit from -1 to 3. applyRules maps the values
                // the format does not write.
                t.type = static_cast<int>(in.below(4));
                t.unit = static_cast<int>(in.below(5)) - 1;
                mat.textures.append(t);
            }
            m.addMaterial(mat);
            materials.emplace_back(mat.name.c_str(), static_cast<size_t>(mat.name.length()));
        }
        for (size_t n = in.below(3); n > 0; --n) {
            BaMDSliderGroup g;
            g.name = FuzzStr(in.name());
            BtDArray<BtStr> names;
            // Slider names may repeat and come unsorted. The expected side sorts them and drops
            // repeats.
            for (size_t k = in.below(5); k > 0; --k) names.append(FuzzStr(in.name()));
            g.setSliders(names);
            m.addSliderGroup(g);
            groups.emplace_back(g.name.c_str(), static_cast<size_t>(g.name.length()));
        }
        // Kept parallel to sets, so a geometry that uses set k draws its indices against that
        // set's own count.
        std::vector<int> setSizes;
        for (size_t n = in.below(3); n > 0; --n) {
            BaMDVertices v;
            v.name = FuzzStr(in.name());
            for (size_t k = in.below(6); k > 0; --k) v.coordinates.append(BtPoint(in.realf(), in.realf(), in.realf()));
            for (size_t k = in.below(3); k > 0; --k) {
                BaMDFlexVEffects f;
                f.body = FuzzStr(pick(bodies));
                for (size_t w = in.below(4); w > 0; --w) {
                    BaMDFlexVEffects::Weight weight;
                    weight.weight = in.realf();
                    // The index may point past the set's coordinates or be zero or negative,
                    // because of index().
                    weight.vertex = index(v.coordinates.count);
                    f.weights.append(weight);
                }
                v.effects.addFlex(f);
            }
            for (size_t k = in.below(3); k > 0; --k) {
                BaMDBlendVEffects b;
                b.sliderGroup = FuzzStr(pick(groups));
                const BaMDSliderGroup* group = nullptr;
                // The group is looked up by name. If names repeat, the last match wins.
                for (int i = 0; i < m.sliderGroups.count; ++i)
                    if (m.sliderGroups.data[i]->name == b.sliderGroup) group = m.sliderGroups.data[i];
                // Three times in four, when the group has sliders, one of its own slider names is
                // used. Otherwise the name is fresh.
                b.sliderName = group && group->sliders.count && in.below(4)
                                   ? group->sliders.data[in.below(static_cast<size_t>(group->sliders.count))]
                                   : FuzzStr(in.name());
                for (size_t w = in.below(4); w > 0; --w) {
                    BaMDBlendVEffects::Vector vector;
                    vector.offset = BtPoint(in.realf(), in.realf(), in.realf());
                    vector.vertex = index(v.coordinates.count);
                    b.vectors.append(vector);
                }
                v.effects.addBlend(b);
            }
            m.addVertices(v);
            sets.emplace_back(v.name.c_str(), static_cast<size_t>(v.name.length()));
            setSizes.push_back(v.coordinates.count);
        }
        for (size_t n = in.below(3); n > 0; --n) {
            BaMDGeometry g;
            g.body = FuzzStr(pick(bodies));
            // Stays 4 when the geometry names a fresh vertex set or no set exists, so indices
            // still have a bound.
            int size = 4;
            if (in.below(4)) {
                const size_t k = sets.empty() ? 0 : in.below(sets.size());
                g.vertices = FuzzStr(sets.empty() ? in.name() : sets[k]);
                if (!sets.empty()) size = setSizes[k];
            }
            for (size_t k = in.below(5); k > 0; --k) g.textureCoordinates.append(BaTextureCoords(in.realf(), in.realf()));
            // The texture coordinate count bounds the texCoord half of each textured entry.
            const int pairs = g.textureCoordinates.count;
            for (size_t k = in.below(3); k > 0; --k) {
                BaMDMaterialGroup group;
                group.material = FuzzStr(pick(materials));
                for (size_t b = in.below(3); b > 0; --b) {
                    BaMDBone bone;
                    bone.start = BtPoint(in.realf(), in.realf(), in.realf());
                    bone.end = BtPoint(in.realf(), in.realf(), in.realf());
                    group.bones.append(bone);
                }
                // Both lambdas capture size and pairs by reference, so each entry is drawn when
                // list() calls for it.
                auto plain = [&]() { return index(size); };
                auto textured = [&]() {
                    BaMDTVertexIndex t;
                    t.vertex = index(size);
                    t.texCoord = index(pairs);
                    return t;
                };
                // Case 5 leaves the group with no elements, so empty material groups are written
                // as well.
                switch (in.below(6)) {
                    case 0: list(group.polygons, plain); break;
                    case 1: list(group.triangleStrips, plain); break;
                    case 2: list(group.texturedPolygons, textured); break;
                    case 3: list(group.texturedTriangleStrips, textured); break;
                    case 4: list(group.lines, plain); break;
                    default: break;
                }
                // Width 0 is fixed to 1 on the expected side.
                group.lineWidth = static_cast<int>(in.below(3));
                g.addMaterialGroup(group);
            }
            m.addGeometry(g);
        }
        // One time in eight an include is added. The fuzzer reads it back without following it.
        if (in.below(8) == 0) {
            BaMDInclude inc;
            inc.fileName = FuzzStr(in.name());
            inc.bodyIdOffset = in.i32();
            inc.bodyNameSuffix = FuzzStr(in.name());
            m.addInclude(inc);
        }
    }
};

// ---- The format's own rules, applied to the description written first -------------------

template <class T>
int vertexOf(const T& v) {
    // Textured entries compare only by vertex, so two adjacent entries with the same vertex but
    // different texture coordinates still count as a repeat.
    if constexpr (std::is_same_v<T, int>)
        return v;
    else
        return v.vertex;
}

// Repeated indices are dropped from polygons and lines; a strip keeps them, as they turn
// the facing of the triangles after them.
template <class T>
void applyListRules(BaMDIndexList<T>& list, bool closed, int least, bool dropRepeats = true) {
    BaMDIndexList<T> kept;
    for (int k = 0; k < list.numElements(); ++k) {
        const BaMDIndexView<T> e = list.element(k);
        std::vector<T> items;
        for (int i = 0; i < e.count; ++i)
            if (!dropRepeats || items.empty() || vertexOf(items.back()) != vertexOf(e.data[i]))
                items.push_back(e.data[i]);
        // At most one closing entry is removed. Example: 1 2 1 1 first becomes 1 2 1, then 1 2,
        // and falls below three.
        if (closed && items.size() > 1 && vertexOf(items.front()) == vertexOf(items.back())) items.pop_back();
        if (static_cast<int>(items.size()) < least) continue;
        kept.append(items.data(), static_cast<int>(items.size()));
    }
    // The kept elements replace the whole list, so element order is unchanged.
    list = kept;
}

// Works on a copy of the description written first, turning it into what reading it back should
// give.
void applyRules(BaMDModel& m) {
    for (int i = 0; i < m.sliderGroups.count; ++i) {
        BaMDSliderGroup& g = *m.sliderGroups.data[i];
        std::vector<std::string> names;
        for (int k = 0; k < g.sliders.count; ++k)
            names.emplace_back(g.sliders.data[k].c_str(), static_cast<size_t>(g.sliders.data[k].length()));
        std::sort(names.begin(), names.end());
        // std::unique removes only adjacent equals, so the sort before it is needed to remove
        // every repeat.
        names.erase(std::unique(names.begin(), names.end()), names.end());
        BtDArray<BtStr> sorted;
        for (const std::string& n : names) sorted.append(FuzzStr(n));
        g.setSliders(sorted);
    }
    for (int i = 0; i < m.materials.count; ++i) {
        BaMDMaterial& mat = *m.materials.data[i];
        for (int k = 0; k < mat.textures.count; ++k) {
            BaMDTexture& t = mat.textures.data[k];
            // Every unit below 1 becomes the single value -1, so the two texts agree whatever the
            // unwritten unit was.
            if (t.unit < 1) t.unit = -1;
            // Any type other than the two environment kinds becomes 0.
            if (t.type != BaMDTexture::Environment2D && t.type != BaMDTexture::CubeEnvironment) t.type = 0;
        }
    }
    for (int i = 0; i < m.geometries.count; ++i) {
        BaMDForEachLive<BaMDMaterialGroup>(m.geometries.data[i]->materialGroups, [](BaMDMaterialGroup* g) {
            // Polygons and lines are closed and drop repeats, needing at least 3 and 2 indices.
            // Strips keep their repeats and need 3.
            applyListRules(g->polygons, true, 3);
            applyListRules(g->triangleStrips, false, 3, false);
            applyListRules(g->texturedPolygons, true, 3);
            applyListRules(g->texturedTriangleStrips, false, 3, false);
            applyListRules(g->lines, true, 2);
            // A width the reader would not keep (below 1) is not written and reads back as 1.
            if (g->lineWidth < 1) g->lineWidth = 1;
        });
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Messages are cleared before and after building, so only those the writer and reader post are
    // judged.
    BtGlobalMessages.clear();
    FuzzBytes in(data, size);
    BaMDModel m;
    Builder builder(in);
    builder.build(m);
    BtGlobalMessages.clear();

    std::ostringstream out;
    const bool wrote = m.write(out);
    // A refusal must be whole: false, a failed stream and a posted error together. Any partial mix
    // traps.
    if (!wrote || out.fail()) {
        if (wrote || !out.fail() || !BtHasError(BtGlobalMessages)) __builtin_trap();
        BtGlobalMessages.clear();
        return 0;
    }
    // A write that succeeds must post no error.
    if (BtHasError(BtGlobalMessages)) __builtin_trap();
    BtGlobalMessages.clear();

    BaMDModel back;
    std::istringstream text(out.str());
    // The written text must read back without failure or error. false is the flag under which
    // includes are not followed.
    if (!back.readWithHeader(text, BtStr(), false) || BtHasError(BtGlobalMessages)) __builtin_trap();
    BtGlobalMessages.clear();

    // The rules go on a copy, so m stays the description actually written.
    BaMDModel expected(m);
    applyRules(expected);
    std::ostringstream first, second;
    // Both descriptions are written again and their texts compared, so numbers agree as the writer
    // prints them, not by their raw bits.
    if (!expected.write(first) || !back.write(second) || BtHasError(BtGlobalMessages)) __builtin_trap();
    if (first.str() != second.str()) __builtin_trap();
    BtGlobalMessages.clear();
    return 0;
}
