// The v1 record writers on streams a caller left in another state: a base other than decimal,
// a pending width with its fill, a precision longer than the reader takes, hexadecimal floats,
// signs and capitals. Whatever the state, what a writer answers true for reads back the same.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <ios>
#include <sstream>
#include <string>

#include "modeldata/body.h"
#include "modeldata/light.h"
#include "modeldata/lighting_model.h"
#include "modeldata/material.h"
#include "modeldata/polygon.h"
#include "modeldata/vertex.h"
#include "toolkit/message_list.h"

namespace v1_record_stream_state {

// The name labels failures through SCOPED_TRACE. The setter is applied to each fresh output stream
// before a record writes to it.
struct State {
    const char* name;
    std::function<void(std::ostream&)> set;
};

const State kStates[] = {
    {"as opened", [](std::ostream&) {}},
    {"hexadecimal", [](std::ostream& o) { o << std::hex; }},
    {"octal with base", [](std::ostream& o) { o << std::oct << std::showbase; }},
    {"width with a star fill",
     [](std::ostream& o) {
         // A width applies only to the next formatted output, so it pads whichever field the
         // writer puts out first, here with '*' characters that a number reader cannot take.
         o.width(12);
         o.fill('*');
     }},
    {"width with blanks, left", [](std::ostream& o) { o << std::left << std::setw(12); }},
    {"width with blanks, internal", [](std::ostream& o) { o << std::internal << std::setw(12); }},
    {"fixed, precision 100", [](std::ostream& o) { o << std::fixed << std::setprecision(100); }},
    {"hexadecimal floats", [](std::ostream& o) { o << std::hexfloat; }},
    {"signs, capitals, scientific",
     [](std::ostream& o) { o << std::showpos << std::uppercase << std::scientific << std::showpoint; }},
};

// The text after the record's letter (or, for a body, its letter line).
std::istringstream afterLetter(const std::string& text, bool wholeLine) {
    // The stream is returned by value, and the caller reads the record's fields from where the
    // skip stopped.
    std::istringstream in(text);
    std::string skipped;
    // A body's letter stands on a line of its own, so the whole line is dropped. Other records
    // have the letter and their fields on one line, so only the first word is dropped.
    if (wholeLine)
        std::getline(in, skipped);
    else
        in >> skipped;
    return in;
}

TEST(V1RecordStreamState, RecordsReadBackWhateverTheStream) {
    for (const State& state : kStates) {
        SCOPED_TRACE(state.name);
        // The list is cleared for each state, so every message found after the records belongs to
        // this state.
        BtGlobalMessages.clear();
        // Each record in a lambda of its own, so that one failure leaves the others tested.
        [&] {  // body
            BaBodyObj b;
            b.setName("arm");
            b.setId(26);
            b.setParentId(300);
            BtCoordSystem frame = BtCoordSystem::identity;
            // A negative, non-integer translation shows whether signs, capitals, hexfloat or a
            // long precision still read back exactly.
            frame.m[3][0] = -1.5f;
            b.setBaseCoordSystem(frame);
            std::ostringstream out;
            state.set(out);
            ASSERT_TRUE(b.write(out));
            auto in = afterLetter(out.str(), true);
            BaBodyObj r;
            ASSERT_TRUE(r.read(in)) << out.str();
            EXPECT_STREQ(r.name().c_str(), "arm");
            EXPECT_EQ(r.id(), 26);
            EXPECT_EQ(r.parentId(), 300);
            EXPECT_EQ(r.baseFrame().m[3][0], -1.5f);
        }();
        [&] {  // vertex entry with a morph and a flex2 effect
            // 3e38f is close to the largest float, so in fixed form its integer part alone runs to
            // 39 digits.
            BaVertex v(1.5f, -2.0f, 3e38f);
            auto* morph = new BaVertexMorphL1V2Effect();
            morph->vn = 17;
            morph->lv = 0.25f;
            v.addEffect(morph);
            v.addEffect(new BaVertexFlex2Effect(0.75f, 12));
            std::ostringstream out;
            state.set(out);
            ASSERT_TRUE(v.write(out));
            // A vertex entry is read from the start of the output, since no letter comes before
            // it.
            std::istringstream in(out.str());
            BaVertex r;
            ASSERT_TRUE(r.read(in)) << out.str();
            EXPECT_EQ(BtPoint(r), BtPoint(1.5f, -2.0f, 3e38f));
            ASSERT_EQ(r.effects.count, 2);
            // The effects are expected back in the order they were added: the morph first, then
            // the flex2.
            EXPECT_EQ(static_cast<BaVertexMorphL1V2Effect*>(r.effects.data[0])->vn, 17);
            EXPECT_EQ(static_cast<BaVertexMorphL1V2Effect*>(r.effects.data[0])->lv, 0.25f);
            EXPECT_EQ(static_cast<BaVertexFlex2Effect*>(r.effects.data[1])->bodyId, 12);
            EXPECT_EQ(static_cast<BaVertexFlex2Effect*>(r.effects.data[1])->weight, 0.75f);
        }();
        [&] {  // textured polygon
            BaTexturedPolygon p;
            p.bodyId = 26;
            p.materialId = 11;
            // The first vertex keeps its default and the other two are set. Only the last one is
            // compared after reading.
            BtArray<BaVertex> vs(3);
            vs.data[1].set(1, 0, 0);
            vs.data[2].set(0, 1, 0);
            p.setVertices(vs);
            BtArray<BaTextureCoords> tc(3);
            tc.data[2].u = 0.5f;
            p.setTextureCoords(tc);
            std::ostringstream out;
            state.set(out);
            ASSERT_TRUE(p.write(out));
            auto in = afterLetter(out.str(), false);
            BaTexturedPolygon r;
            ASSERT_TRUE(r.read(in)) << out.str();
            EXPECT_EQ(r.bodyId, 26);
            EXPECT_EQ(r.materialId, 11);
            ASSERT_EQ(r.vertices.count, 3);
            EXPECT_EQ(BtPoint(r.vertices.data[2]), BtPoint(0, 1, 0));
            ASSERT_EQ(r.textureCoords.count, 3);
            EXPECT_EQ(r.textureCoords.data[2].u, 0.5f);
        }();
        [&] {  // material, light and lighting model: ids and codes
            BaMaterial m;
            m.id = 26;
            m.name = "skin";
            m.transparent = true;
            m.addAmbientAttr()->red = 0.5f;
            std::ostringstream out;
            state.set(out);
            ASSERT_TRUE(m.write(out));
            auto in = afterLetter(out.str(), false);
            BaMaterial r;
            ASSERT_TRUE(r.read(in)) << out.str();
            EXPECT_EQ(r.id, 26);
            EXPECT_TRUE(r.transparent);
            // Only the number of attributes is checked here, not the red value.
            EXPECT_EQ(r.attributes.count, 1);

            BaLight l;
            l.id = 26;
            l.on = true;
            std::ostringstream lout;
            state.set(lout);
            ASSERT_TRUE(l.write(lout));
            auto lin = afterLetter(lout.str(), false);
            BaLight lr;
            ASSERT_TRUE(lr.read(lin)) << lout.str();
            EXPECT_EQ(lr.id, 26);
            EXPECT_TRUE(lr.on);

            BaLightingModel g;
            g.id = 26;
            g.on = true;
            std::ostringstream gout;
            state.set(gout);
            ASSERT_TRUE(g.write(gout));
            auto gin = afterLetter(gout.str(), false);
            BaLightingModel gr;
            ASSERT_TRUE(gr.read(gin)) << gout.str();
            EXPECT_EQ(gr.id, 26);
            EXPECT_TRUE(gr.on);
        }();
        // Any message posted while this state was tested, warning or error, counts as a failure.
        // The walk starts at the newest message and follows older().
        for (const BtMessage* msg = BtGlobalMessages.head(); msg; msg = msg->older())
            ADD_FAILURE() << msg->text().c_str();
        BtGlobalMessages.clear();
    }
}

}  // namespace v1_record_stream_state
