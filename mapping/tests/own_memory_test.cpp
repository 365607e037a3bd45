// Operations handed memory their own object holds (the object itself, an element, a name
// inside it) give what the same call gives with a separate copy; run under the asan build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "mapping/tests/own_memory_rows.h"
#include "mapping/anim_mapping.h"
#include "mapping/binary_record.h"
#include "mapping/body_map_view.h"
#include "mapping/body_mass.h"
#include "mapping/frame_interpolate.h"
#include "mapping/frame_range.h"
#include "mapping/mapping.h"
#include "mapping/mapping_file.h"
#include "mapping/motion.h"
#include "mapping/motion_file.h"
#include "mapping/motion_group.h"
#include "mapping/motion_transfer.h"
#include "mapping/retarget_motion.h"
#include "mapping/tag_list.h"
#include "mapping/tests/mapping_test_util.h"
#include "mapping/unlocked_transform.h"
#include "toolkit/string_stream.h"

namespace own_memory_test {

using maptest::AppendDofs;
using maptest::TakeMessages;

using ownrows::Itself;
using ownrows::Row;
using ownrows::RunRows;

// Renders a mapping as text so that a failed row shows a readable difference. The text holds the
// variable count, each body map through its stream operator, each blend group with its
// slider=variable pairs, and each include with its name and both offsets. A last pass adds a
// "lost" line for each map that the mapping's own lookup no longer finds by id. The rows compare
// this text before operator==, so a mismatch names the part that differs.
std::string Text(const BaMapping& m) {
    std::ostringstream out;
    out << m.numSysVars << '\n';
    // List order is kept in the text. Both objects come from the same make function, so equal
    // results print their maps in the same order.
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it) out << **it << '\n';
    for (const BaBlendEffectMap& b : m.blendEffectMaps) {
        out << b.sliderGroup.c_str() << ':';
        for (const BaBlendSliderMap& s : b.sliders) out << ' ' << s.slider.c_str() << '=' << s.sysVarId;
        out << '\n';
    }
    for (BtListIterator<BaMappingInclude*> it(m.includes); it; ++it)
        out << "include " << (*it)->fileName.c_str() << ' ' << (*it)->bodyIdOffset << ' ' << (*it)->sysVarIdOffset
            << '\n';
    // Every map must be found at its own id after the call.
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it)
        if (!m.bodyMap((*it)->bodyId)) out << "lost " << (*it)->bodyId << '\n';
    return out.str();
}

// Builds the mapping that every Mapping row starts from, three times per row: once for the object
// given its own memory, and twice for the copy run (the object and the separate source).
std::unique_ptr<BaMapping> MakeMapping() {
    auto m = std::make_unique<BaMapping>();
    // In the third string the 2 also stands in the first map's "ty:2". The sharing test below
    // expects body 3 back for the first map's ty transform, and relies on these two strings.
    const char* dofs[] = {"tx:1 ty:2 rz:3", "rx:4", "tz:2 ry:5"};
    // Body ids run 1 to 3. Each map has its DOFs completed and one attribute, so every map has
    // attribute storage that the rows can point into.
    for (int i = 0; i < 3; ++i) {
        BaUnlockedBodyMap map;
        map.bodyId = i + 1;
        AppendDofs(map, dofs[i]);
        map.completeDofs();
        map.appendAttribute(BaBodyMapAttribute(BtStr("weight"), 6, 1));
        m->addBodyMap(map);
    }
    // "face" is used at index 0 and again at index 2. A lookup or removal by a group name held in
    // one of these elements therefore matches the element that holds the name, and another one as
    // well.
    m->blendEffectMaps.push_back({BtStr("face"), {{BtStr("smile"), 2}, {BtStr("blink"), 4}}});
    m->blendEffectMaps.push_back({BtStr("hand"), {{BtStr("fist"), 3}}});
    m->blendEffectMaps.push_back({BtStr("face"), {{BtStr("frown"), 1}}});
    m->addInclude(BtStr("arm.map"), 10, 20);
    // Called after every map and blend group is in place, so each made mapping starts with the
    // same numSysVars that Text prints first.
    m->countSysVars();
    return m;
}

// Dereferences the first list entry without checking for an empty list. Every mapping made in this
// file has at least three body maps.
BaUnlockedBodyMap& FirstMap(BaMapping& m) {
    return **BtListIterator<BaUnlockedBodyMap*>(m.bodyMaps);
}

// Same for includes. Each mapping made here has exactly one include, because MakeMapping adds one
// and the load and read tests clear it before adding their own.
const BtStr& FirstIncludeName(BaMapping& m) {
    return (*BtListIterator<BaMappingInclude*>(m.includes))->fileName;
}

// In each row, the first lambda hands the call memory owned by its own object. The second hands
// the same call the matching memory of a separate mapping built by MakeMapping, so both runs start
// from equal objects.
TEST(OwnMemory, Mapping) {
    std::vector<Row<BaMapping>> rows = {
        {"operator=", [](BaMapping& m) { m = Itself(m); }, [](BaMapping& m, BaMapping& s) { m = s; }},
        {"appendBodyMapCopy(element)", [](BaMapping& m) { m.appendBodyMapCopy(FirstMap(m)); },
         [](BaMapping& m, BaMapping& s) { m.appendBodyMapCopy(FirstMap(s)); }},
        {"addBodyMap(element)", [](BaMapping& m) { m.addBodyMap(FirstMap(m)); },
         [](BaMapping& m, BaMapping& s) { m.addBodyMap(FirstMap(s)); }},
        {"combine(self)", [](BaMapping& m) { m.combine(m, 10, -1); },
         [](BaMapping& m, BaMapping& s) { m.combine(s, 10, -1); }},
        {"combine(self, other)",
         [](BaMapping& m) {
             // The extra operand is built fresh, so the only argument aliasing m is the first one;
             // the copy run builds its own equal one.
             const BaMapping other(*MakeMapping());
             m.combine(m, other, 10, -1);
         },
         [](BaMapping& m, BaMapping& s) {
             const BaMapping other(*MakeMapping());
             m.combine(s, other, 10, -1);
         }},
        {"combine(other, self)",
         [](BaMapping& m) {
             // This time the fresh mapping comes first and m is the second operand, which tests
             // the aliasing in the other position.
             const BaMapping first(*MakeMapping());
             m.combine(first, m, 10, -1);
         },
         [](BaMapping& m, BaMapping& s) {
             const BaMapping first(*MakeMapping());
             m.combine(first, s, 10, -1);
         }},
        {"combine(self, self)", [](BaMapping& m) { m.combine(m, m, 10, -1); },
         [](BaMapping& m, BaMapping& s) {
             // The copy run needs two arguments that are equal to m but are not m. The second is a
             // copy of the separate source, so neither argument is the object written.
             const BaMapping s2(s);
             m.combine(s, s2, 10, -1);
         }},
        {"removeBlendEffectMaps(own group name)",
         [](BaMapping& m) { m.removeBlendEffectMaps(m.blendEffectMaps[0].sliderGroup); },
         [](BaMapping& m, BaMapping& s) { m.removeBlendEffectMaps(s.blendEffectMaps[0].sliderGroup); }},
        {"findBlendEffectMap(own group name)",
         [](BaMapping& m) { m.findBlendEffectMap(m.blendEffectMaps[2].sliderGroup)->sliders[0].sysVarId = 9; },
         [](BaMapping& m, BaMapping& s) { m.findBlendEffectMap(s.blendEffectMaps[2].sliderGroup)->sliders[0].sysVarId = 9; }},
        {"sliderSysVarId(own slider, own group)",
         [](BaMapping& m) {
             // The answer is stored in numSysVars so that it appears in the first line of Text.
             // Both the slider ("blink" of the first face group) and the group name are read from
             // m itself.
             m.numSysVars = m.sliderSysVarId(m.blendEffectMaps[0].sliders[1].slider, m.blendEffectMaps[0].sliderGroup.c_str());
         },
         [](BaMapping& m, BaMapping& s) {
             m.numSysVars = m.sliderSysVarId(s.blendEffectMaps[0].sliders[1].slider, s.blendEffectMaps[0].sliderGroup.c_str());
         }},
        {"addInclude(own file name)",
         [](BaMapping& m) { m.addInclude(FirstIncludeName(m), 1, 2); },
         [](BaMapping& m, BaMapping& s) { m.addInclude(FirstIncludeName(s), 1, 2); }},
        {"operator==(self)", [](BaMapping& m) { m.numSysVars = m == m ? 1 : 2; },
         [](BaMapping& m, BaMapping& s) { m.numSysVars = m == s ? 1 : 2; }},
        {"checkTransformsMatch(self)", [](BaMapping& m) { m.numSysVars = m.checkTransformsMatch(m, nullptr) ? 1 : 2; },
         [](BaMapping& m, BaMapping& s) { m.numSysVars = m.checkTransformsMatch(s, nullptr) ? 1 : 2; }},
    };
    // The comparator returns a bool, so RunRows wraps it in EXPECT_TRUE. The Text comparison runs
    // first so that a failure prints the two renderings.
    RunRows(rows, MakeMapping, [](const BaMapping& a, const BaMapping& b) {
        EXPECT_EQ(Text(a), Text(b));
        return a == b;
    });
}

// The variables shared with a transform of the mapping itself: the transform's own address
// tells it apart, so the rows compare with an equal transform of another body.
TEST(OwnMemory, MappingVariableQueriesOnOwnTransforms) {
    // A fresh mapping; the sharing answer depends on the DOF strings in MakeMapping.
    std::unique_ptr<BaMapping> m = MakeMapping();
    const BaUnlockedTransform* ty = FirstMap(*m).findTransform(2);
    ASSERT_NE(ty, nullptr);
    BtDArray<int> ids;
    // Fills ids with the other bodies whose transforms share a variable with ty. Only body 3 is
    // expected, so body 1, which owns ty, must not appear.
    m->bodiesSharingSysVars(ids, *ty);
    EXPECT_EQ(std::vector<int>(ids.data, ids.data + ids.count), (std::vector<int>{3}));
    // The same transform must report its variable as shared, which agrees with the non-empty list
    // above.
    EXPECT_TRUE(m->isSysVarShared(*ty));
}

// Renders a body map through its stream operator, then adds the three scale variable ids and each
// attribute as name=id. These are fields that the stream operator output may not show.
std::string Text(const BaUnlockedBodyMap& map) {
    std::ostringstream out;
    out << map << " scale " << map.scaleXSysVarId << ' ' << map.scaleYSysVarId << ' ' << map.scaleZSysVarId;
    for (int i = 0; i < map.attributes.count; ++i)
        out << " attr " << map.attributes.data[i].name.c_str() << '=' << map.attributes.data[i].sysVarId;
    return out.str();
}

std::unique_ptr<BaUnlockedBodyMap> MakeBodyMap() {
    auto map = std::make_unique<BaUnlockedBodyMap>();
    map->bodyId = 4;
    AppendDofs(*map, "tx:1 ty:2");
    BtDArray<int> ids;
    ids.append(3);
    ids.append(5);
    BtDArray<float> coefficients;
    coefficients.append(0.5f);
    coefficients.append(2.0f);
    map->appendCombTransform(4, ids, coefficients, 1.0f);
    map->completeDofs();
    map->scaleXSysVarId = 7;
    // Four: the array is then full, so that appending one more moves the attributes.
    for (int i = 0; i < 4; ++i) map->appendAttribute(BaBodyMapAttribute(BtStr("a") + BtStr(std::to_string(i).c_str()), 8 + i, 1));
    return map;
}

// Returns the combination of the first transform that has one. The static empty fallback keeps the
// returned reference valid if there is none, but MakeBodyMap always adds one.
const BaSysVarComb& FirstComb(const BaUnlockedBodyMap& map) {
    for (int i = 0; i < map.count; ++i)
        if (const BaSysVarComb* comb = map.data[i]->sysVarComb()) return *comb;
    static const BaSysVarComb none;
    return none;
}

// Rows for body map methods. In each, the argument is an element, array or name that the map
// itself holds, and some of these calls grow or shift the very storage the argument lives in.
TEST(OwnMemory, BodyMapAndChain) {
    std::vector<Row<BaUnlockedBodyMap>> rows = {
        {"operator=", [](BaUnlockedBodyMap& m) { m = Itself(m); }, [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m = s; }},
        {"appendAttribute(element)", [](BaUnlockedBodyMap& m) { m.appendAttribute(m.attributes.data[1]); },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.appendAttribute(s.attributes.data[1]); }},
        {"findAttribute(own name)", [](BaUnlockedBodyMap& m) { m.findAttribute(m.attributes.data[2].name)->sysVarId = 1; },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.findAttribute(s.attributes.data[2].name)->sysVarId = 1; }},
        {"appendClone(element)", [](BaUnlockedBodyMap& m) { m.appendClone(*m.data[0]); },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.appendClone(*s.data[0]); }},
        {"appendClones(self)", [](BaUnlockedBodyMap& m) { m.appendClones(m); },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.appendClones(s); }},
        {"replaceTransform(position, itself)", [](BaUnlockedBodyMap& m) { m.replaceTransform(1, *m.data[1]); },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.replaceTransform(1, *s.data[1]); }},
        {"replaceTransform(position, another element)", [](BaUnlockedBodyMap& m) { m.replaceTransform(1, *m.data[3]); },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.replaceTransform(1, *s.data[3]); }},
        {"appendCombTransform(own ids, own coefficients)",
         [](BaUnlockedBodyMap& m) {
             // c points into m's own combination, so its id and coefficient arrays are read while
             // m appends a transform and its pointer array may grow.
             const BaSysVarComb& c = FirstComb(m);
             m.appendCombTransform(5, c.sysVarIds, c.coefficients, 2.0f);
         },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) {
             const BaSysVarComb& c = FirstComb(s);
             m.appendCombTransform(5, c.sysVarIds, c.coefficients, 2.0f);
         }},
        {"insertCombTransform(own ids, own coefficients)",
         [](BaUnlockedBodyMap& m) {
             // Inserting at position 0 shifts every transform, including the one whose arrays c
             // refers to, while those arrays are still the input.
             const BaSysVarComb& c = FirstComb(m);
             m.insertCombTransform(0, 5, c.sysVarIds, c.coefficients, 2.0f);
         },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) {
             const BaSysVarComb& c = FirstComb(s);
             m.insertCombTransform(0, 5, c.sysVarIds, c.coefficients, 2.0f);
         }},
        {"equalsIgnoringBodyId(self)", [](BaUnlockedBodyMap& m) { m.bodyId = m.equalsIgnoringBodyId(m) ? 1 : 2; },
         [](BaUnlockedBodyMap& m, BaUnlockedBodyMap& s) { m.bodyId = m.equalsIgnoringBodyId(s) ? 1 : 2; }},
    };
    // Same check as the other tests: the readable rendering first, then full equality.
    RunRows(rows, MakeBodyMap, [](const BaUnlockedBodyMap& a, const BaUnlockedBodyMap& b) {
        EXPECT_EQ(Text(a), Text(b));
        return a == b;
    });
}

// A chain whose combination reads variables 2 and 1: its own id array, used as a
// renumbering table or as an output, holds ids that the call itself reads.
std::unique_ptr<BaUnlockedBodyMap> MakeCombMap() {
    // The body id 9 is what the mapping-level helpers below search for. MakeMapping uses ids 1 to
    // 3, so body 9 is only found after makeMapping adds this chain.
    auto map = std::make_unique<BaUnlockedBodyMap>();
    map->bodyId = 9;
    AppendDofs(*map, "tx:1 ty:2");
    BtDArray<int> ids;
    ids.append(2);
    ids.append(1);
    BtDArray<float> coefficients;
    coefficients.append(0.5f);
    coefficients.append(2.0f);
    map->appendCombTransform(5, ids, coefficients, 1.0f);
    map->completeDofs();
    return map;
}

// Returns the first combination's id array by writable reference, so a row can pass it as an
// output or a renumbering table. The static array is the fallback when the chain has no
// combination.
BtDArray<int>& CombIds(BaUnlockedTransformList& chain) {
    for (int i = 0; i < chain.count; ++i)
        if (BaSysVarComb* comb = chain.data[i]->sysVarComb()) return comb->sysVarIds;
    static BtDArray<int> none;
    return none;
}

// The transform itself rather than its ids, for the wrapper that reads one transform; gives
// nullptr if no transform has a combination.
const BaUnlockedTransform* CombOf(const BaUnlockedTransformList& chain) {
    for (int i = 0; i < chain.count; ++i)
        if (chain.data[i]->sysVarComb()) return chain.data[i];
    return nullptr;
}

// Looks through the mapping for body 9 and returns that chain's combination ids. The static empty
// array is returned when body 9 is absent.
BtDArray<int>& CombIds(BaMapping& m) {
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it)
        if ((*it)->bodyId == 9) return CombIds(**it);
    static BtDArray<int> none;
    return none;
}

// Same search, returning body 9's coefficient array, which the mass row uses as its float output.
BtDArray<float>& CombCoefficients(BaMapping& m) {
    for (BtListIterator<BaUnlockedBodyMap*> it(m.bodyMaps); it; ++it)
        if ((*it)->bodyId == 9)
            for (int i = 0; i < (*it)->count; ++i)
                if (BaSysVarComb* comb = (*it)->data[i]->sysVarComb()) return comb->coefficients;
    static BtDArray<float> none;
    return none;
}

// A table built once on the first call and then shared by every row and both runs. It is never
// part of a made object, so it never aliases the output.
const BtDArray<BaBodyMass>& Masses() {
    static const BtDArray<BaBodyMass> masses = [] {
        BtDArray<BaBodyMass> out;
        out.append(BaBodyMass{9, 2.0f});
        out.append(BaBodyMass{1, 3.0f});
        return out;
    }();
    return masses;
}

// In the getter rows the roles swap in the copy run: the separate chain s is read, and m's own
// combination ids receive the answer. The two results agree only if the call has read everything
// it needs before it writes its output.
TEST(OwnMemory, ChainIdsIntoAndFromItsOwnCombination) {
    using Chain = BaUnlockedBodyMap;
    // The renumber row passes the chain's own ids as the table. In the copy run the table comes
    // from s, which holds the same ids but in another object.
    std::vector<Row<Chain>> rows = {
        {"renumberSysVars(own combination ids as table)", [](Chain& m) { m.renumberSysVars(CombIds(m)); },
         [](Chain& m, Chain& s) { m.renumberSysVars(CombIds(s)); }},
        {"getSysVarIds(into own combination ids)", [](Chain& m) { m.getSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { s.getSysVarIds(CombIds(m)); }},
        {"getRotationSysVarIds(into own combination ids)", [](Chain& m) { m.getRotationSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { s.getRotationSysVarIds(CombIds(m)); }},
        {"getTranslationSysVarIds(into own combination ids)",
         [](Chain& m) { m.getTranslationSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { s.getTranslationSysVarIds(CombIds(m)); }},
        {"getRotationAxes(into own combination ids)", [](Chain& m) { m.getRotationAxes(CombIds(m)); },
         [](Chain& m, Chain& s) { s.getRotationAxes(CombIds(m)); }},
        {"getChainRotationAxes(into own combination ids)", [](Chain& m) { m.getChainRotationAxes(CombIds(m)); },
         [](Chain& m, Chain& s) { s.getChainRotationAxes(CombIds(m)); }},
        {"getUnlockedRotationAxes(into own combination ids)",
         [](Chain& m) { m.getUnlockedRotationAxes(CombIds(m)); },
         [](Chain& m, Chain& s) { s.getUnlockedRotationAxes(CombIds(m)); }},
        {"BaReadOnlyBodyMapWrapper getUnheldSysVarIds(into the chain's combination ids)",
         [](Chain& m) { BaReadOnlyBodyMapWrapper(&m, nullptr).getUnheldSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { BaReadOnlyBodyMapWrapper(&s, nullptr).getUnheldSysVarIds(CombIds(m)); }},
        {"BaReadOnlyBodyMapWrapper getUnheldRotationSysVarIds(into the chain's combination ids)",
         [](Chain& m) { BaReadOnlyBodyMapWrapper(&m, nullptr).getUnheldRotationSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { BaReadOnlyBodyMapWrapper(&s, nullptr).getUnheldRotationSysVarIds(CombIds(m)); }},
        {"BaReadOnlyBodyMapWrapper getUnheldTranslationSysVarIds(into the chain's combination ids)",
         [](Chain& m) { BaReadOnlyBodyMapWrapper(&m, nullptr).getUnheldTranslationSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { BaReadOnlyBodyMapWrapper(&s, nullptr).getUnheldTranslationSysVarIds(CombIds(m)); }},
        {"insertAfterOrderCode(own element)", [](Chain& m) { m.insertAfterOrderCode(3, m.data[4]); },
         [](Chain& m, Chain& s) { m.insertAfterOrderCode(3, s.data[4]->clone()); }},
        {"BaReadOnlyTransformWrapper appendUnheldSysVarIds(into its own ids)",
         [](Chain& m) { BaReadOnlyTransformWrapper(CombOf(m), nullptr).appendUnheldSysVarIds(CombIds(m)); },
         [](Chain& m, Chain& s) { BaReadOnlyTransformWrapper(CombOf(s), nullptr).appendUnheldSysVarIds(CombIds(m)); }},
    };
    // Chains are compared the same way as body maps, through Text and operator==.
    RunRows(rows, MakeCombMap, [](const Chain& a, const Chain& b) {
        EXPECT_EQ(Text(a), Text(b));
        return a == b;
    });

    // MakeMapping plus the comb chain as body 9. Variables are counted again so that numSysVars
    // covers the combination's ids.
    auto makeMapping = [] {
        auto m = MakeMapping();
        m->addBodyMap(*MakeCombMap());
        m->countSysVars();
        return m;
    };
    // Variable 2 drives the combination too: clearing the output first would lose it.
    std::vector<Row<BaMapping>> mappingRows = {
        {"renumberSysVars(own combination ids as table)", [](BaMapping& m) { m.renumberSysVars(CombIds(m)); },
         [](BaMapping& m, BaMapping& s) { m.renumberSysVars(CombIds(s)); }},
        {"bodiesDrivenBy(into own combination ids)", [](BaMapping& m) { m.bodiesDrivenBy(CombIds(m), 2); },
         [](BaMapping& m, BaMapping& s) { s.bodiesDrivenBy(CombIds(m), 2); }},
        {"BaAnimMapping bodiesDrivenBy(into own combination ids)",
         [](BaMapping& m) {
             // The anim mapping is passed where CombIds takes a BaMapping&. The output lands in
             // its own body 9, and the result is assigned back to m so that the comparator sees
             // it.
             BaAnimMapping a(m);
             a.bodiesDrivenBy(CombIds(a), 2);
             m = a;
         },
         [](BaMapping& m, BaMapping& s) {
             // The copy run reads from an anim mapping built from s, and writes into a second one
             // built from m, so the source and the output are different objects.
             const BaAnimMapping a(s);
             BaAnimMapping out(m);
             a.bodiesDrivenBy(CombIds(out), 2);
             m = out;
         }},
        {"bodiesSharingSysVars(into own combination ids)",
         [](BaMapping& m) { m.bodiesSharingSysVars(CombIds(m), *FirstMap(m).data[1]); },
         [](BaMapping& m, BaMapping& s) { s.bodiesSharingSysVars(CombIds(m), *FirstMap(s).data[1]); }},
        {"usedSysVarIds(into own combination ids)", [](BaMapping& m) { m.usedSysVarIds(CombIds(m)); },
         [](BaMapping& m, BaMapping& s) { s.usedSysVarIds(CombIds(m)); }},
        {"getBodyIds(into own combination ids)", [](BaMapping& m) { m.getBodyIds(CombIds(m)); },
         [](BaMapping& m, BaMapping& s) { s.getBodyIds(CombIds(m)); }},
        {"BaSumMassPerSysVar(into own combination coefficients)",
         [](BaMapping& m) { BaSumMassPerSysVar(CombCoefficients(m), Masses(), m); },
         [](BaMapping& m, BaMapping& s) { BaSumMassPerSysVar(CombCoefficients(m), Masses(), s); }},
    };
    // The mapping rows are compared like the others, with the combination's ids and coefficients
    // appearing in the body 9 line of Text.
    RunRows(mappingRows, makeMapping, [](const BaMapping& a, const BaMapping& b) {
        EXPECT_EQ(Text(a), Text(b));
        return a == b;
    });
}

// The unlocked DOFs written over the chain's own array of DOFs: the slots are what a
// separate array gets. The chain's pointers are put back before it goes.
TEST(OwnMemory, UnlockedDofsIntoTheChainsOwnArray) {
    // The chain here is the comb map, whose DOF array holds at least six pointers, as the ASSERT
    // checks.
    std::unique_ptr<BaUnlockedBodyMap> chain = MakeCombMap();
    ASSERT_GE(chain->count, 6);
    // The separate output is filled first, before any aliasing, and becomes the expected slot
    // contents.
    BaUnlockedTransform* separate[6];
    BaGetUnlockedDofs(separate, chain.get());
    // The chain's own pointers are saved, because the aliased call overwrites them.
    const std::vector<BaUnlockedTransform*> keep(chain->data, chain->data + chain->count);
    BaGetUnlockedDofs(chain->data, chain.get());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(chain->data[i], separate[i]) << i;
    // The saved pointers are put back so that the chain ends as it began.
    std::copy(keep.begin(), keep.end(), chain->data);
}

// A list assigned itself (the list borrows its DOFs: the test deletes them).
TEST(OwnMemory, TransformListAssignedItself) {
    // expected is taken before the self-assignment, so it records the list as it was.
    BaUnlockedTransformList list, expected;
    AppendDofs(list, "tx:1 rz:2 ry:0");
    expected = list;
    // Itself hides the self-assignment from the compiler, so the assignment operator's own path
    // for this case is what runs.
    list = Itself(list);
    EXPECT_EQ(maptest::Describe(list), maptest::Describe(expected));
    // The three DOFs must still be there; a self-assignment that emptied the list first would
    // leave none.
    EXPECT_EQ(list.count, 3);
    list.deleteTransforms();
    expected.deleteTransforms();
}

// The note value "take" is the same text as the first tag's name, so a row can hand set a key that
// is really a value from the list. The last pair is a timecode tag for the stream "audio".
std::unique_ptr<BaTagList> MakeTags() {
    auto tags = std::make_unique<BaTagList>();
    tags->set(BtStr("take"), BtStr("3"));
    tags->set(BtStr("scene"), BtStr("park"));
    tags->set(BtStr("note"), BtStr("take"));
    tags->set(BaTimecodeTag(BtStr("audio")), BtStr("01:00:00:00"));
    return tags;
}

// Advances from begin() i times with no bound check, so i must be below the number of pairs in the
// list.
const BaTagPair& PairAt(const BaTagList& tags, int i) {
    auto it = tags.begin();
    while (i-- > 0) ++it;
    return *it;
}

// Tag list rows: setting, getting, merging and assigning with keys, values or whole lists that the
// list holds. This includes a null value, which the row's name says removes the pair.
TEST(OwnMemory, TagList) {
    std::vector<Row<BaTagList>> rows = {
        {"operator=", [](BaTagList& t) { t = Itself(t); }, [](BaTagList& t, BaTagList& s) { t = s; }},
        {"append(element)", [](BaTagList& t) { t.append(PairAt(t, 0)); },
         [](BaTagList& t, BaTagList& s) { t.append(PairAt(s, 0)); }},
        {"set(own tag, own value)", [](BaTagList& t) { t.set(PairAt(t, 0).tag, PairAt(t, 1).value); },
         [](BaTagList& t, BaTagList& s) { t.set(PairAt(s, 0).tag, PairAt(s, 1).value); }},
        {"set(own tag, its own value)", [](BaTagList& t) { t.set(PairAt(t, 1).tag, PairAt(t, 1).value); },
         [](BaTagList& t, BaTagList& s) { t.set(PairAt(s, 1).tag, PairAt(s, 1).value); }},
        {"set(own value as tag, value)", [](BaTagList& t) { t.set(PairAt(t, 2).value, BtStr("x")); },
         [](BaTagList& t, BaTagList& s) { t.set(PairAt(s, 2).value, BtStr("x")); }},
        {"set(own tag, null) removes", [](BaTagList& t) { t.set(PairAt(t, 1).tag, BtStr()); },
         [](BaTagList& t, BaTagList& s) { t.set(PairAt(s, 1).tag, BtStr()); }},
        {"get(own tag)", [](BaTagList& t) { t.set(BtStr("got"), t.get(PairAt(t, 2).tag)); },
         [](BaTagList& t, BaTagList& s) { t.set(BtStr("got"), t.get(PairAt(s, 2).tag)); }},
        {"merge(self)", [](BaTagList& t) { t.merge(t); }, [](BaTagList& t, BaTagList& s) { t.merge(s); }},
        {"assign(self, with timecodes)", [](BaTagList& t) { t.assign(t, true); },
         [](BaTagList& t, BaTagList& s) { t.assign(s, true); }},
        {"assign(self, without timecodes)", [](BaTagList& t) { t.assign(t, false); },
         [](BaTagList& t, BaTagList& s) { t.assign(s, false); }},
        {"addMissing(self, with timecodes)", [](BaTagList& t) { t.addMissing(t, true); },
         [](BaTagList& t, BaTagList& s) { t.addMissing(s, true); }},
        {"addMissing(self, without timecodes)", [](BaTagList& t) { t.addMissing(t, false); },
         [](BaTagList& t, BaTagList& s) { t.addMissing(s, false); }},
    };
    // toString(false) is compared first so that a failure prints both lists; operator== then
    // checks the rest.
    RunRows(rows, MakeTags, [](const BaTagList& a, const BaTagList& b) {
        EXPECT_EQ(std::string(a.toString(false).c_str()), std::string(b.toString(false).c_str()));
        return a == b;
    });
}

// Frame 7 with five values from 0.5 to 4.5. The text "audio" is both a timecode stream and a plain
// tag whose value is "take", so the two removeTimecode rows can pass either spelling from the
// frame's own tags.
std::unique_ptr<BaFrame> MakeFrame() {
    auto f = std::make_unique<BaFrame>(7, 5);
    for (int i = 0; i < 5; ++i) f->data[i].value = float(i) + 0.5f;
    f->tags.setTag(BtStr("take"), BtStr("3"));
    f->setTimecode(BtStr("audio"), BtPackedTimecode(), 0.25f);
    f->tags.setTag(BtStr("audio"), BtStr("take"));
    return f;
}

// Returns the pair's own tag string rather than a new one, so the call receives memory inside the
// list it changes. The static empty string is the fallback.
const BtStr& TagNamed(const BaFrame& f, const char* tag) {
    for (const BaTagPair& p : *f.tags)
        if (p.tag == BtStr(tag)) return p.tag;
    static const BtStr none;
    return none;
}

// Frame rows: the frame, its tag pointer, or a name inside its tags handed back to the frame's own
// methods.
TEST(OwnMemory, Frame) {
    std::vector<Row<BaFrame>> rows = {
        {"operator=", [](BaFrame& f) { f = Itself(f); }, [](BaFrame& f, BaFrame& s) { f = s; }},
        {"setValues(itself)", [](BaFrame& f) { f.setValues(f); }, [](BaFrame& f, BaFrame& s) { f.setValues(s); }},
        {"setTimecode(own stream name)", [](BaFrame& f) { f.setTimecode(TagNamed(f, "audio"), BtPackedTimecode(), 0.5f); },
         [](BaFrame& f, BaFrame& s) { f.setTimecode(TagNamed(s, "audio"), BtPackedTimecode(), 0.5f); }},
        {"removeTimecode(own tag text)",
         [](BaFrame& f) { f.removeTimecode(TagNamed(f, "audio")); },
         [](BaFrame& f, BaFrame& s) { f.removeTimecode(TagNamed(s, "audio")); }},
        {"removeTimecode(own timecode tag)",
         [](BaFrame& f) { f.removeTimecode(TagNamed(f, BaTimecodeTag(BtStr("audio")).c_str())); },
         [](BaFrame& f, BaFrame& s) { f.removeTimecode(TagNamed(s, BaTimecodeTag(BtStr("audio")).c_str())); }},
        {"mergeTags(self)", [](BaFrame& f) { f.mergeTags(f, nullptr); },
         [](BaFrame& f, BaFrame& s) { f.mergeTags(s, nullptr); }},
        {"tags operator=(own)", [](BaFrame& f) { f.tags = Itself(f.tags); },
         [](BaFrame& f, BaFrame& s) { f.tags = s.tags; }},
        {"tags setTag(own tag, own value)", [](BaFrame& f) { f.tags.setTag(PairAt(*f.tags, 0).tag, PairAt(*f.tags, 2).value); },
         [](BaFrame& f, BaFrame& s) { f.tags.setTag(PairAt(*s.tags, 0).tag, PairAt(*s.tags, 2).value); }},
        {"tags reset(own list)", [](BaFrame& f) { f.tags.reset(f.tags.get()); },
         [](BaFrame& f, BaFrame& s) { f.tags.reset(new BaTagList(*s.tags)); }},
    };
    // A text parsed from a value of the list itself: the pairs read replace that value, and
    // the rest of the text is handed back into it at the end.
    struct Parse {
        const char* name;
        const char* text;
        void (*parse)(BaTagListPtr& tags, BtStr& text);
    } parses[] = {
        {"tags parse(own value)", "note 7 take 8", [](BaTagListPtr& t, BtStr& x) { t.parse(x, BtGlobalMessages); }},
        {"tags parsePrefixed(own value)", ":note 7 :take 8",
         [](BaTagListPtr& t, BtStr& x) { t.parsePrefixed(x, BtGlobalMessages); }},
        {"tags parseText(own value)", "note 7 take 8 note",
         [](BaTagListPtr& t, BtStr& x) { t.parseText(x, false, BtGlobalMessages); }},
    };
    // Adds one row per parser. Each writes the text into the "note" value and then parses from
    // that same value.
    for (const Parse& p : parses) {
        // Returns the note value by writable reference, because the parse reads its text from it
        // and hands the remainder back into it.
        auto note = [](BaFrame& f) -> BtStr& {
            for (BaTagPair& pair : *f.tags)
                if (pair.tag == BtStr("note")) return pair.value;
            static BtStr none;
            return none;
        };
        // The parser and text are copied into the row lambdas by value, because the rows run after
        // this loop iteration's p has gone.
        auto parse = p.parse;
        const BtStr text(p.text);
        rows.push_back({p.name,
                        [=](BaFrame& f) {
                            f.tags.setTag(BtStr("note"), text);
                            parse(f.tags, note(f));
                        },
                        [=](BaFrame& f, BaFrame& s) {
                            // In the copy run, both frames get the note so they stay alike, but
                            // only s's note is handed to the parse. The leftover text that comes
                            // back into s's note is then copied to f, where the own run leaves it.
                            f.tags.setTag(BtStr("note"), text);
                            s.tags.setTag(BtStr("note"), text);
                            parse(f.tags, note(s));
                            note(f) = note(s);
                        }});
    }
    // masterFraction is compared too, since setTimecode and removeTimecode rows can change it.
    RunRows(rows, MakeFrame, [](const BaFrame& a, const BaFrame& b) {
        EXPECT_EQ(std::string(a.tags.toString(false).c_str()), std::string(b.tags.toString(false).c_str()));
        EXPECT_EQ(a.masterFraction, b.masterFraction);
        return a == b;
    });
}

// A binary record decoded from bytes the frame itself holds (its values, which the decode
// empties first): what the same bytes give from elsewhere.
TEST(OwnMemory, FrameDecodesARecordHeldInItsOwnValues) {
    // The source frame is encoded into a record sized by BaFrameBinaryBytes; the encode must
    // succeed for the rest of the test to mean anything.
    BaFrame source(3, 2);
    source.data[0].value = 1.5f;
    source.data[1].value = -2.0f;
    source.tags.setTag(BtStr("take"), BtStr("4"));
    std::vector<unsigned char> record(static_cast<size_t>(BaFrameBinaryBytes(source, false)));
    ASSERT_TRUE(source.encodeBinary(record.data(), static_cast<int>(record.size()), false));

    BaFrame separate;
    const bool separateOk = separate.decodeBinary(record.data(), static_cast<int>(record.size()), 2, false);
    // The value count rounds the record's byte length up to whole four-byte steps. For example, 10
    // bytes gives 3 values, and each value holds at least a float, so the copied record fits in
    // own.data.
    BaFrame own(1, static_cast<int>(record.size() + 3) / 4);
    std::memcpy(own.data, record.data(), record.size());
    // Decodes from own.data itself, given the same length and arguments as the separate decode
    // above.
    const bool ownOk = own.decodeBinary(reinterpret_cast<const unsigned char*>(own.data),
                                        static_cast<int>(record.size()), 2, false);
    EXPECT_TRUE(separateOk);
    EXPECT_EQ(ownOk, separateOk);
    EXPECT_TRUE(own == separate);
    // The separate decode must also give back the source frame, so the two decoded frames agree
    // with the encoded one and not only with each other.
    EXPECT_TRUE(separate == source);
}

// Three variables and no frames at first; then frames 1, 2, 4 and 5 are added, leaving id 3 out.
// Each value is id*10+i, for example 41 for frame 4's second value, and each frame has a take tag
// and an "audio" timecode.
std::unique_ptr<BaMotion> MakeMotion() {
    auto m = std::make_unique<BaMotion>(3, 0);
    for (int id : {1, 2, 4, 5}) {
        BaFrame f(id, 3);
        for (int i = 0; i < 3; ++i) f.data[i].value = float(id * 10 + i);
        f.tags.setTag(BtStr("take"), BtStr(std::to_string(id).c_str()));
        f.setTimecode(BtStr("audio"), BtPackedTimecode(), 0.0f);
        m->appendFrame(f);
    }
    // Four frames fill the pointer array: one more moves it.
    m->setProperty(BtStr("FrameRate"), BtStr("30"));
    // The Note value is the text of the FrameRate key, so a row can read a value and use it as a
    // key.
    m->setProperty(BtStr("Note"), BtStr("FrameRate"));
    return m;
}

// Steps from begin() to the i-th property and returns its key by reference, so a row passes the
// property map's own key storage.
const BtStr& PropertyKey(const BaMotion& m, int i) {
    auto it = m.properties.begin();
    while (i-- > 0) ++it;
    return it->first;
}

// Motion rows: frames, tags, keys and the motion itself handed back to the motion's own methods.
TEST(OwnMemory, Motion) {
    std::vector<Row<BaMotion>> rows = {
        {"operator=", [](BaMotion& m) { m = Itself(m); }, [](BaMotion& m, BaMotion& s) { m = s; }},
        {"appendFrame(element)", [](BaMotion& m) { m.appendFrame(*m.frames.data[3]); },
         [](BaMotion& m, BaMotion& s) { m.appendFrame(*s.frames.data[3]); }},
        {"insertFrame(element)", [](BaMotion& m) { m.insertFrame(*m.frames.data[1]); },
         [](BaMotion& m, BaMotion& s) { m.insertFrame(*s.frames.data[1]); }},
        {"setFrame(the frame it replaces)", [](BaMotion& m) { m.setFrame(*m.frames.data[1]); },
         [](BaMotion& m, BaMotion& s) { m.setFrame(*s.frames.data[1]); }},
        {"removeTag(own tag)", [](BaMotion& m) { m.removeTag(m.frames.data[0]->tags->begin()->tag); },
         [](BaMotion& m, BaMotion& s) { m.removeTag(s.frames.data[0]->tags->begin()->tag); }},
        {"setProperty(own key, own value)", [](BaMotion& m) { m.setProperty(PropertyKey(m, 0), m.properties.begin()->second); },
         [](BaMotion& m, BaMotion& s) { m.setProperty(PropertyKey(s, 0), s.properties.begin()->second); }},
        {"setProperty(own value as key)",
         [](BaMotion& m) { m.setProperty(m.getProperty(PropertyKey(m, 1)), BtStr("24")); },
         [](BaMotion& m, BaMotion& s) { m.setProperty(s.getProperty(PropertyKey(s, 1)), BtStr("24")); }},
        {"setProperties(own)", [](BaMotion& m) { m.setProperties(m.properties); },
         [](BaMotion& m, BaMotion& s) { m.setProperties(s.properties); }},
        {"estimateTimecodeFractions(own stream name)",
         [](BaMotion& m) {
             // Stream names are taken from m here and from s in the copy run. Every frame has an
             // "audio" timecode, so the set is not empty when begin() is dereferenced.
             std::set<BtStr> names;
             m.timecodeStreamNames(names);
             m.estimateTimecodeFractions(*names.begin());
         },
         [](BaMotion& m, BaMotion& s) {
             std::set<BtStr> names;
             s.timecodeStreamNames(names);
             m.estimateTimecodeFractions(*names.begin());
         }},
        {"copyFrameRange(into itself)", [](BaMotion& m) { m.copyFrameRange(m, 2, 4); },
         [](BaMotion& m, BaMotion& s) { s.copyFrameRange(m, 2, 4); }},
        {"copyFramesTo(itself)", [](BaMotion& m) { m.copyFramesTo(2, 4, m); },
         [](BaMotion& m, BaMotion& s) { s.copyFramesTo(2, 4, m); }},
        {"appendMotion(self)", [](BaMotion& m) { m.numSysVars += m.appendMotion(m); },
         [](BaMotion& m, BaMotion& s) { m.numSysVars += m.appendMotion(s); }},
    };
    // numSysVars and properties are checked apart from operator==, because the appendMotion row
    // adds its result into numSysVars.
    RunRows(rows, MakeMotion, [](const BaMotion& a, const BaMotion& b) {
        EXPECT_EQ(maptest::TakeMessages(), std::vector<std::string>{});
        EXPECT_EQ(a.numSysVars, b.numSysVars);
        EXPECT_EQ(a.properties, b.properties);
        return a == b;
    });
}

// A load given a path the object holds: the load empties the object before it fails on
// the file, and the failure message names the path. The file opens but does not read.
TEST(OwnMemory, LoadsGivenAPathTheObjectHolds) {
    // The bad mapping stops at an "x" where the file expects a number; the good one is a complete
    // one-map file. The bad motion stops right after its version line.
    maptest::ScratchDir dir;
    const std::string badMapping = dir.file("bad.map");
    maptest::WriteFile(badMapping, "Zan Graphic Mapping File\nv1.0\n3\nx\n");
    const std::string goodMapping = dir.file("good.map");
    maptest::WriteFile(goodMapping, "Zan Graphic Mapping File\nv1.0\n3\n1\n2\n1 2 3 6 5 4\n1\n2\n3\n0\n0\n0\n");
    const std::string badMotion = dir.file("bad.txt");
    maptest::WriteFile(badMotion, "Zan System Variable File\nv1.00\nx\n");

    // Runs both mapping rows once for the bad file and once for the good one, with the path held
    // by the include's name each time.
    for (const std::string& path : {badMapping, goodMapping}) {
        SCOPED_TRACE(path);
        // Each made mapping keeps exactly one include, naming the file under test, so
        // FirstIncludeName returns the path.
        auto make = [&path] {
            auto m = MakeMapping();
            m->clearIncludes();
            m->addInclude(BtStr(path.c_str()), 0, 0);
            return m;
        };
        std::vector<Row<BaMapping>> rows;
        // One row without includes and one with, each passing the include's own name as the path.
        for (bool includes : {false, true})
            rows.push_back(
                {includes ? "BaMappingLoad(include's file name, with includes)" : "BaMappingLoad(include's file name)",
                 [includes](BaMapping& m) { BaMappingLoad(m, FirstIncludeName(m), includes); },
                 [includes](BaMapping& m, BaMapping& s) { BaMappingLoad(m, FirstIncludeName(s), includes); }});
        RunRows(rows, make, [](const BaMapping& a, const BaMapping& b) {
            EXPECT_EQ(Text(a), Text(b));
            return a == b;
        });
    }

    // The path is held by a property value, which the load empties while that value is still the
    // path it uses.
    auto makeMotion = [&badMotion] {
        auto m = MakeMotion();
        m->setProperty(BtStr("Source"), BtStr(badMotion.c_str()));
        return m;
    };
    // Assumes the Source property is present, which makeMotion guarantees.
    auto source = [](BaMotion& m) { return m.properties.find(BtStr("Source"))->second.c_str(); };
    std::vector<Row<BaMotion>> motionRows = {
        {"BaMotionLoad(a property's value)", [source](BaMotion& m) { BaMotionLoad(m, source(m)); },
         [source](BaMotion& m, BaMotion& s) { BaMotionLoad(m, source(s)); }},
        {"BaMotionLoadPrediction(a property's value)", [source](BaMotion& m) { BaMotionLoadPrediction(m, source(m)); },
         [source](BaMotion& m, BaMotion& s) { BaMotionLoadPrediction(m, source(s)); }},
    };
    // Only equality is compared. The messages, which name the path, are checked by RunRows itself.
    RunRows(motionRows, makeMotion, [](const BaMotion& a, const BaMotion& b) { return a == b; });
}

// Readers handed a string stream over a text their own object holds (a BtISStream reads
// its caller's text in place): the read empties the object before the stream is used up.
TEST(OwnMemory, ReadsFromAStreamOverItsOwnText) {
    const std::string pad(64, ' ');  // no string keeps the text in its own record
    const std::string mappingText =
        "Zan Graphic Mapping File\nv1.0\n3\n1\n2\n1 2 3 6 5 4\n1\n2\n3\n0\n0\n0\n"
        "BLEND_EFFECT_MAP {\n  SLIDER_GROUP: face\n  SLIDERS {\n    smile 3\n  }\n}\n"
        "INCLUDE {\n  FILE_NAME: legs.map\n  BODY_ID_OFFSET: 10\n}\n" +
        pad;
    // The same long text is put in three places that a read empties: the include's name, the
    // second blend group's name, and a new last attribute on the first map.
    auto makeMapping = [&] {
        auto m = MakeMapping();
        m->clearIncludes();
        m->addInclude(BtStr(mappingText.c_str()), 0, 0);
        m->blendEffectMaps[1].sliderGroup = mappingText.c_str();
        FirstMap(*m).appendAttribute(BaBodyMapAttribute(BtStr(mappingText.c_str()), 2, 1));
        return m;
    };
    // The attribute that makeMapping appended last, which holds the text.
    auto lastAttributeName = [](BaMapping& m) -> const BtStr& {
        BaUnlockedBodyMap& map = FirstMap(m);
        return map.attributes.data[map.attributes.count - 1].name;
    };
    std::vector<Row<BaMapping>> rows = {
        {"BaMappingRead(stream over an include's file name)",
         [](BaMapping& m) {
             // In the own run, the stream reads text that belongs to m while BaMappingRead refills
             // m.
             BtISStream in(FirstIncludeName(m).c_str());
             BaMappingRead(m, in, false);
         },
         [](BaMapping& m, BaMapping& s) {
             BtISStream in(FirstIncludeName(s).c_str());
             BaMappingRead(m, in, false);
         }},
        {"BaMappingRead(stream over a slider group's name)",
         [](BaMapping& m) {
             BtISStream in(m.blendEffectMaps[1].sliderGroup.c_str());
             BaMappingRead(m, in, false);
         },
         [](BaMapping& m, BaMapping& s) {
             BtISStream in(s.blendEffectMaps[1].sliderGroup.c_str());
             BaMappingRead(m, in, false);
         }},
        {"BaMappingRead(stream over a body map attribute's name)",
         [lastAttributeName](BaMapping& m) {
             BtISStream in(lastAttributeName(m).c_str());
             BaMappingRead(m, in, false);
         },
         [lastAttributeName](BaMapping& m, BaMapping& s) {
             BtISStream in(lastAttributeName(s).c_str());
             BaMappingRead(m, in, false);
         }},
    };
    RunRows(rows, makeMapping, [](const BaMapping& a, const BaMapping& b) {
        EXPECT_EQ(Text(a), Text(b));
        return a == b;
    });

    // Two frames, 7 and 9, each with three values. The first has a timecode after its header, and
    // a frame rate line closes the text.
    const std::string motionText =
        "Zan System Variable File\nv1.00\n2\n3\n Results for frame 7    01:00:00:00\n"
        "    Value      #   Description\n    0.5       1  \n    -2        2  \n    4         3  \n"
        " Results for frame 9\n    Value      #   Description\n    0         1  \n    1         2  \n"
        "    2         3  \nFRAME_RATE: 120.000000\n" +
        pad;
    // The text is put into a frame's take tag and into the Source property, the two places the
    // rows read from.
    auto makeMotion = [&] {
        auto m = MakeMotion();
        m->frames.data[0]->tags.setTag(BtStr("take"), BtStr(motionText.c_str()));
        m->setProperty(BtStr("Source"), BtStr(motionText.c_str()));
        return m;
    };
    // The tag's own text (the handed-back copy shares it).
    auto tagValue = [](BaMotion& m) { return m.frames.data[0]->tags.getTag(BtStr("take")).c_str(); };
    // Assumes the Source property is present, which makeMotion guarantees.
    auto source = [](BaMotion& m) { return m.properties.find(BtStr("Source"))->second.c_str(); };
    std::vector<Row<BaMotion>> motionRows = {
        {"BaMotion::read(stream over a frame's tag value)",
         [tagValue](BaMotion& m) {
             BtISStream in(tagValue(m));
             m.read(in);
         },
         [tagValue](BaMotion& m, BaMotion& s) {
             BtISStream in(tagValue(s));
             m.read(in);
         }},
        {"BaMotion::read(stream over a property's value)",
         [source](BaMotion& m) {
             BtISStream in(source(m));
             m.read(in);
         },
         [source](BaMotion& m, BaMotion& s) {
             BtISStream in(source(s));
             m.read(in);
         }},
    };
    // Frame count, variable count and properties are checked apart, since a read replaces all
    // three.
    RunRows(motionRows, makeMotion, [](const BaMotion& a, const BaMotion& b) {
        EXPECT_EQ(a.numSysVars, b.numSysVars);
        EXPECT_EQ(a.numFrames(), b.numFrames());
        EXPECT_EQ(a.properties, b.properties);
        return a == b;
    });
}

// Free functions over motions and frames, handed the output as their input too.
TEST(OwnMemory, MotionFunctions) {
    // The mappings are static so that the lambdas, which have no captures, can name them. Every
    // row and both runs use the same two objects.
    static const BaMapping plain;
    static const BaAnimMapping mapping(plain);
    std::vector<Row<BaMotion>> rows = {
        {"BaCopyFrameRange(out, out)", [](BaMotion& m) { m.numSysVars += BaCopyFrameRange(m, m, 2, 5); },
         [](BaMotion& m, BaMotion& s) { m.numSysVars += BaCopyFrameRange(m, s, 2, 5); }},
        {"BaCopyFramesShifted(in = out)",
         [](BaMotion& m) {
             // from and to are passed as variables, and their values after the call are added into
             // numSysVars so that any change the call makes to them is compared too.
             int from = 2, to = 9;
             BaCopyFramesShifted(from, m, to, m);
             m.numSysVars += from + to;
         },
         [](BaMotion& m, BaMotion& s) {
             int from = 2, to = 9;
             BaCopyFramesShifted(from, s, to, m);
             m.numSysVars += from + to;
         }},
        {"BaCopyFramesShifted(ids held in the motion)",
         [](BaMotion& m) { BaCopyFramesShifted(m.frames.data[1]->frameId, m, m.frames.data[3]->frameId, m); },
         [](BaMotion& m, BaMotion& s) {
             // The copy run reads the two ids from s into locals, passes those, and then writes
             // the results into m's frames 1 and 3. In the own run, the call's from and to are
             // those frame ids themselves.
             int from = s.frames.data[1]->frameId, to = s.frames.data[3]->frameId;
             BaCopyFramesShifted(from, s, to, m);
             m.frames.data[1]->frameId = from;
             m.frames.data[3]->frameId = to;
         }},
        {"BaInterpolatedFrame(out = a frame of the motion)",
         [](BaMotion& m) { BaInterpolatedFrame(*m.frames.data[1], m, mapping, 1, 5, nullptr, 0.6f); },
         [](BaMotion& m, BaMotion& s) { BaInterpolatedFrame(*m.frames.data[1], s, mapping, 1, 5, nullptr, 0.6f); }},
        {"BaInterpolatedFrameAt(out = a frame of the motion)",
         [](BaMotion& m) { BaInterpolatedFrameAt(*m.frames.data[1], m, mapping, 1, 5, nullptr, 5.0, 8.0); },
         [](BaMotion& m, BaMotion& s) { BaInterpolatedFrameAt(*m.frames.data[1], s, mapping, 1, 5, nullptr, 5.0, 8.0); }},
        {"BaFrameInterpolate(out = a)",
         [](BaMotion& m) { BaFrameInterpolate(0.25f, *m.frames.data[0], *m.frames.data[0], *m.frames.data[2], plain, true); },
         // Merging into a frame that is one of the inputs starts from its tags emptied, so
         // that the input's own tags do not stand twice: a separate output frame holding
         // the same tags is emptied to compare.
         [](BaMotion& m, BaMotion& s) {
             m.frames.data[0]->tags.reset();
             BaFrameInterpolate(0.25f, *m.frames.data[0], *s.frames.data[0], *s.frames.data[2], plain, true);
         }},
        {"BaFrameInterpolate(out = b)",
         [](BaMotion& m) { BaFrameInterpolate(0.75f, *m.frames.data[2], *m.frames.data[0], *m.frames.data[2], plain, false); },
         [](BaMotion& m, BaMotion& s) {
             // No reset here: the output is the second input, and the row expects its tags to
             // match a separate output without one.
             BaFrameInterpolate(0.75f, *m.frames.data[2], *s.frames.data[0], *s.frames.data[2], plain, false);
         }},
        {"BaResampleMotion(out, out)", [](BaMotion& m) { BaResampleMotion(m, m, 60.0f, 30.0f); },
         [](BaMotion& m, BaMotion& s) { BaResampleMotion(m, s, 60.0f, 30.0f); }},
        {"BaConvertMotion(out, out)", [](BaMotion& m) { BaConvertMotion(m, m, mapping, mapping); },
         [](BaMotion& m, BaMotion& s) { BaConvertMotion(m, s, mapping, mapping); }},
    };
    // Frame tags are compared one by one up to the shorter count, so a tag difference is shown
    // before operator== fails.
    RunRows(rows, MakeMotion, [](const BaMotion& a, const BaMotion& b) {
        EXPECT_EQ(a.numSysVars, b.numSysVars);
        for (int i = 0; i < a.frames.count && i < b.frames.count; ++i)
            EXPECT_EQ(std::string(a.frames.data[i]->tags.toString(false).c_str()),
                      std::string(b.frames.data[i]->tags.toString(false).c_str()));
        return a == b;
    });
}

// The root holds MakeMotion's motion and two children. The first child holds a motion of its own,
// and the second holds one grandchild with no motion, so the tree mixes nodes with and without
// motions.
std::unique_ptr<BaMotionGroup> MakeGroup() {
    auto g = std::make_unique<BaMotionGroup>();
    g->setMotion(*MakeMotion());
    g->children.setCount(2);
    g->children.data[0].group->setMotion(BaMotion(2, 3));
    g->children.data[1].group->children.setCount(1);
    return g;
}

// Describes a group as its frame count, or "-" for no motion, followed by each child's shape in
// parentheses. Only the tree's layout and frame counts are compared, not frame contents.
std::string Shape(const BaMotionGroup& g) {
    std::string s = g.motion ? std::to_string(g.motion->frames.count) : "-";
    s += "(";
    for (int i = 0; i < g.children.count; ++i) s += Shape(*g.children.data[i].group) + " ";
    return s + ")";
}

// Group rows assign a group, or a child handle, from itself, its own child, or its own parent, and
// set a motion from one the tree already holds.
TEST(OwnMemory, MotionGroup) {
    std::vector<Row<BaMotionGroup>> rows = {
        {"operator=", [](BaMotionGroup& g) { g = Itself(g); }, [](BaMotionGroup& g, BaMotionGroup& s) { g = s; }},
        {"operator=(own child)", [](BaMotionGroup& g) { g = *g.children.data[1].group; },
         [](BaMotionGroup& g, BaMotionGroup& s) { g = *s.children.data[1].group; }},
        {"copyFrom(self)", [](BaMotionGroup& g) { g.copyFrom(g); },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.copyFrom(s); }},
        {"copyFrom(own child)", [](BaMotionGroup& g) { g.copyFrom(*g.children.data[0].group); },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.copyFrom(*s.children.data[0].group); }},
        {"setMotion(own motion)", [](BaMotionGroup& g) { g.setMotion(*g.motion); },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.setMotion(*s.motion); }},
        {"setMotion(a child's motion)", [](BaMotionGroup& g) { g.setMotion(*g.children.data[0].group->motion); },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.setMotion(*s.children.data[0].group->motion); }},
        {"child handle = its own node",
         [](BaMotionGroup& g) { g.children.data[0] = *g.children.data[0].group; },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.children.data[0] = *s.children.data[0].group; }},
        {"child handle operator=(another handle)",
         [](BaMotionGroup& g) { g.children.data[0] = g.children.data[1]; },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.children.data[0] = s.children.data[1]; }},
        {"child handle operator=(itself)", [](BaMotionGroup& g) { g.children.data[1] = Itself(g.children.data[1]); },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.children.data[1] = s.children.data[1]; }},
        {"child handle = its parent",
         [](BaMotionGroup& g) { g.children.data[1] = g; },
         [](BaMotionGroup& g, BaMotionGroup& s) { g.children.data[1] = s; }},
    };
    // The comparator returns the Shape comparison, so RunRows wraps it in EXPECT_TRUE and checks
    // the messages separately.
    RunRows(rows, MakeGroup, [](const BaMotionGroup& a, const BaMotionGroup& b) { return Shape(a) == Shape(b); });
}

}  // namespace own_memory_test
