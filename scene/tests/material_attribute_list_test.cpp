// The attribute list of a scene material: it cannot be handed to the plain list or its
// cursors, and null entries that a caller appended are passed over by every operation that
// walks it, which then gives what the material without them gives.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "gl/tests/support/test_gl_context.h"
#include "modeldata/material.h"
#include "modeldata/md_records.h"
#include "scene/material.h"
#include "toolkit/message_list.h"

namespace scene_material_attribute_list {

using List = decltype(BagMaterial::attributes);
static_assert(!std::is_convertible_v<List&, BtDoubleLinkedList&> &&
              !std::is_convertible_v<const List&, const BtDoubleLinkedList&> &&
              !std::is_convertible_v<const List*, const BtDoubleLinkedList*> &&
              !std::is_constructible_v<BtDLListReadRange, const List*> && !std::is_copy_constructible_v<List>);
static_assert(std::is_same_v<decltype(BagMaterial().attributes[0]), Ba_MatAttr*>);

// The attributes that are there, in order.
std::string described(const BagMaterial& m) {
    // Text is collected in a stream so that every row of the test below can be compared as a
    // single string, whether its result is a list, a number or GL state.
    std::ostringstream out;
    // Walks the attribute list in order. An entry is printed as its kind and a colon, then its RGB
    // components or its single float value, then a space. For example, a diffuse of 0.75, 0.5,
    // 0.25 gives "kind:0.75,0.5,0.25 ".
    for (BtListIterator<Ba_MatAttr*> it(m.attributes); !it.atEnd(); ++it) {
        // Null entries print nothing. A list with holes therefore reads the same as the list
        // without them, so any difference in a row's result comes from the operation itself.
        if (!*it) continue;
        out << (*it)->kind << ':';
        if (const auto* c = dynamic_cast<const Ba_MatRGBAttr*>(*it)) out << c->red << ',' << c->green << ',' << c->blue;
        if (const auto* f = dynamic_cast<const Ba_MatFAttr*>(*it)) out << f->value;
        out << ' ';
    }
    return out.str();
}

// findAttr returns pointers that differ between the plain and the holed material. This copies the
// found attribute into a fresh material and describes it, giving text that can be compared. A null
// result gives "none".
std::string found(const Ba_MatAttr* a) {
    if (!a) return "none";
    BagMaterial m;
    m.attributes.append(a->clone());
    return described(m);
}

// A diffuse colour and an alpha below one, with null entries around them when `holed`.
void fill(BagMaterial& m, bool holed) {
    m.id = 4;
    m.name = "skin";
    // Nulls go before, between and after the two real attributes. This covers a walk that starts
    // on, passes over or ends on a null.
    if (holed) m.attributes.append(nullptr);
    m.attributes.append(new BaMatDiffuseAttr(0.75f, 0.5f, 0.25f));
    if (holed) m.attributes.append(nullptr);
    // An alpha of 0.5 is below one, so rows that report transparency have a non-trivial value to
    // compare.
    m.attributes.append(new BaMatAlphaAttr(0.5f));
    if (holed) m.attributes.append(nullptr);
}

class SceneMaterialAttributeList : public BgGLTest {
protected:
    // The current material is released only when a GL context exists. Messages are cleared so that
    // a test's warnings don't reach the next test.
    void TearDown() override {
        if (gl) BagMaterial::releaseCurrent();
        BtGlobalMessages.clear();
        BgGLTest::TearDown();
    }
};

TEST_F(SceneMaterialAttributeList, NullEntriesArePassedOver) {
    BtGlobalMessages.clear();
    struct Row {
        const char* name;
        std::function<std::string(BagMaterial&)> run;
    };
    // Each row runs one operation on a material and returns text. The loop below runs it on a
    // plain and on a holed material and requires the same text from both.
    const Row rows[] = {
        {"findAttr",
         [](BagMaterial& m) { return found(m.findAttr(Ba_MatAttr::Alpha)) + found(m.findAttr(Ba_MatAttr::Specular)); }},
        {"computeTransparency", [](BagMaterial& m) { return std::to_string(m.computeTransparency()); }},
        {"copy", [](BagMaterial& m) { return described(BagMaterial(m)); }},
        {"addAttributes",
         [](BagMaterial& m) {
             BagMaterial other;
             other.addAttributes(m.attributes);
             return described(other) + std::to_string(other.transparent);
         }},
        {"addAttributes of its own",
         [](BagMaterial& m) {
             // The material is given its own list. The walk must pass over the nulls both while
             // reading the source and when the copies are appended to the same list.
             m.addAttributes(m.attributes);
             return described(m);
         }},
        {"setAttribute",
         [](BagMaterial& m) {
             // Alpha 1.0 replaces the existing alpha attribute, and shininess is added as a new
             // one. The result includes the recomputed transparent flag, so a null that was
             // miscounted as an alpha would show.
             m.setAttribute(BaMatAlphaAttr(1.0f));
             m.setAttribute(BaMatShininessAttr(8.0f));
             return described(m) + std::to_string(m.transparent);
         }},
        {"storeTo a description",
         [](BagMaterial& m) {
             BaMDMaterial md;
             m.storeTo(md);
             // Rebuilds from the stored description. Any null written into it would show up in the
             // rebuilt attributes.
             BagMaterial back(md, 1);
             return described(back);
         }},
        {"storeTo model data",
         [](BagMaterial& m) {
             BaMaterial md;
             m.storeTo(md);
             std::ostringstream out;
             // The written bytes themselves are compared, so a null would have to be skipped
             // entirely at write time, not just tolerated.
             EXPECT_TRUE(md.write(out));
             return out.str();
         }},
        {"createContrasting",
         [](BagMaterial& m) {
             // The returned material is owned here and deleted at the end of the lambda.
             std::unique_ptr<BagMaterial> c(BagMaterial::createContrasting(m, 7, "contrast"));
             return described(*c);
         }},
        {"display list",
         [](BagMaterial& m) {
             m.buildDisplayList();
             m.apply();
             // The -9 values show any component that glGetMaterialfv did not write.
             std::array<float, 4> d{-9, -9, -9, -9};
             glGetMaterialfv(GL_FRONT, GL_DIFFUSE, d.data());
             std::ostringstream out;
             for (float v : d) out << v << ' ';
             return out.str();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BagMaterial plain;
        fill(plain, false);
        BagMaterial holed;
        fill(holed, true);
        // The plain material's result is the reference. The check on the next line against an
        // empty string keeps a row that returns nothing from passing vacuously.
        const std::string expected = row.run(plain);
        EXPECT_EQ(row.run(holed), expected);
        EXPECT_FALSE(expected.empty());
    }
    // Messages were cleared at the start, so any error raised by a row fails the test here.
    EXPECT_FALSE(BtHasGlobalError());
}

}  // namespace scene_material_attribute_list
