// The attribute lists of materials, lights and lighting models: an entry read from them is
// the attribute itself, they cannot be handed to the plain list or its cursors (whose data
// would be the list's cells), and they delete what they hold.
#include "modeldata/owned_list.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "toolkit/message_list.h"

namespace owned_list_test {

// Code that takes the list for a plain one (of element pointers) does not compile.
template <class List>
constexpr bool kKeptFromPlainList =
    !std::is_convertible_v<List&, BtDoubleLinkedList&> &&
    !std::is_convertible_v<const List&, const BtDoubleLinkedList&> &&
    !std::is_convertible_v<List*, BtDoubleLinkedList*> &&
    !std::is_convertible_v<const List*, const BtDoubleLinkedList*> &&
    !std::is_constructible_v<BtDLListReadRange, const List*> &&
    !std::is_constructible_v<BtDLListReadCursor, const List*> && !std::is_constructible_v<BtDLListCursor, List*> &&
    !std::is_copy_constructible_v<List> && !std::is_copy_assignable_v<List>;
static_assert(kKeptFromPlainList<decltype(BaMaterial::attributes)>);
static_assert(kKeptFromPlainList<decltype(BaLight::attributes)>);
static_assert(kKeptFromPlainList<decltype(BaLightingModel::attributes)>);
// An entry is the attribute pointer, as the plain list's data would be.
static_assert(std::is_same_v<decltype(BaMaterial().attributes[0]), Ba_MatAttr*>);
static_assert(std::is_same_v<decltype(BaLight().attributes[0]), Ba_LightAttr*>);

template <class Record>
std::string written(const Record& r) {
    std::ostringstream out;
    EXPECT_TRUE(r.write(out));
    return out.str();
}

// Appends the two attributes, reads them back as a plain list's data is read (by position and
// by a walk), and answers the record as written.
template <class Record, class Attr>
std::string appendAndRead(Record& r, Attr* first, Attr* second) {
    r.attributes.append(first);
    r.attributes.append(second);
    EXPECT_EQ(r.attributes.count, 2);
    EXPECT_EQ(static_cast<Attr*>(r.attributes[0]), first);
    EXPECT_EQ(static_cast<Attr*>(r.attributes[1]), second);
    std::vector<Attr*> walked;
    for (BtListIterator<Attr*> it(r.attributes); !it.atEnd(); ++it) walked.push_back(*it);
    EXPECT_EQ(walked, (std::vector<Attr*>{first, second}));
    return written(r);
}

TEST(OwnedList, EntriesAreTheAttributesAndTheWriterWritesThem) {
    BtGlobalMessages.clear();
    struct Row {
        const char* name;
        std::function<std::string()> run;
        const char* expected;
    };
    const Row rows[] = {
        {"material",
         [] {
             BaMaterial m;
             m.id = 3;
             m.name = "skin";
             return appendAndRead<BaMaterial, Ba_MatAttr>(m, new BaMatDiffuseAttr(0.5f, 0.4f, 0.3f),
                                                          new BaMatAlphaAttr(0.75f));
         },
         "M   3  skin\n3   0.500000   0.400000   0.300000\n7   0.750000\n0\n"},
        {"light",
         [] {
             BaLight l;
             l.id = 2;
             l.on = true;
             return appendAndRead<BaLight, Ba_LightAttr>(
                 l, new BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.25f, 0.5f, 1.0f),
                 new BaLightDiffuseAttr(Ba_LightAttr::Diffuse, 1.0f, 0.5f, 0.25f));
         },
         "I   2   1\n2   0.250000   0.500000   1.000000\n101   1.000000   0.500000   0.250000\n0\n"},
        {"lighting model",
         [] {
             BaLightingModel g;
             g.id = 1;
             g.on = true;
             return appendAndRead<BaLightingModel, Ba_LightAttr>(
                 g, new BaLightAmbientAttr(Ba_LightAttr::Ambient, 0.25f, 0.5f, 1.0f), new BaLightLocalViewerAttr(1.0f));
         },
         "G   1   1\n2   0.250000   0.500000   1.000000\n201   1.000000\n0\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.run(), row.expected);
    }
    EXPECT_FALSE(BtHasGlobalError());

    // Past the last entry: null, with the plain list's diagnostic.
    BaMaterial m;
    m.addAlphaAttr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(m.attributes[1], nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "BtDoubleLinkedList::operator [] (int) : element 1 not found!\n");
    BtGlobalMessages.clear();
}

struct CountedAlpha : BaMatAlphaAttr {
    static int alive;
    CountedAlpha() { ++alive; }
    ~CountedAlpha() override { --alive; }
};
int CountedAlpha::alive = 0;

TEST(OwnedList, DeletesWhatItHoldsUnlessReleased) {
    {
        BaOwnedList<Ba_MatAttr> list;
        list.append(new CountedAlpha);
        list.prepend(new CountedAlpha);
        EXPECT_EQ(CountedAlpha::alive, 2);
    }
    EXPECT_EQ(CountedAlpha::alive, 0) << "the destructor deletes the attributes";

    BaOwnedList<Ba_MatAttr> list;
    Ba_MatAttr* kept = new CountedAlpha;
    list.append(kept);
    list.clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(CountedAlpha::alive, 1) << "clear hands the attributes over";
    list.append(kept);
    list.append(nullptr);
    list.deleteAll();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(CountedAlpha::alive, 0);

    {
        BaMaterial m;
        m.attributes.append(new CountedAlpha);
        m.attributes.append(new CountedAlpha);
        m.clear();
        EXPECT_EQ(CountedAlpha::alive, 0) << "a material's clear deletes its attributes";
        m.attributes.append(new CountedAlpha);
    }
    EXPECT_EQ(CountedAlpha::alive, 0);
}

}  // namespace owned_list_test
