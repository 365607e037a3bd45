// A model's body scalings set in turn and taken back, on skin-weighted vertices as on plain
// ones: any sequence of sets is its last set on the unscaled model, a removal gives the
// model back, edits made while fitted stay, and the fitted normals are those that a save
// and a read of the fitted model give.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "animation/body_scaling.h"
#include "scene/model.h"
#include "scene/vertex_effect.h"
#include "toolkit/message_list.h"

namespace {

const std::string kHeader =
    "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
    "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";

std::string body(const std::string& name, int id, const std::string& parent, const std::string& origin,
                 const std::string& turn = "0 0 0") {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) + "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " +
           origin + "\n    ROTATION: " + turn + " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// Vertices and polygons (1-based indices) of a body, with a FLEX block per weighted body.
struct Weights {
    std::string body;
    std::vector<std::pair<float, int>> entries;  // weight, vertex (1-based)
};
std::string geometry(const std::string& name, const std::vector<std::string>& points,
                     const std::vector<std::string>& polygons, const std::vector<Weights>& weights = {}) {
    std::string text = "VERTICES {\n  NAME: " + name + "_v\n  COORDINATES {\n";
    for (const std::string& p : points) text += "    " + p + "\n";
    text += "  }\n";
    if (!weights.empty()) {
        text += "  EFFECTS {\n";
        for (const Weights& w : weights) {
            text += "    FLEX {\n      BODY: " + w.body + "\n      WEIGHTS {\n";
            for (const auto& [weight, vertex] : w.entries)
                text += "        " + std::to_string(weight) + " " + std::to_string(vertex) + "\n";
            text += "      }\n    }\n";
        }
        text += "  }\n";
    }
    text += "}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name + "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n"
            "    POLYGONS {\n";
    for (const std::string& p : polygons) text += "      " + p + "\n";
    return text + "    }\n  }\n}\n";
}

bool load(BagModel& model, const std::string& text) {
    std::istringstream in(text);
    return model.read(in, BtStr("."));
}

BaBodyScaling scaling(int id, const BtPoint& k, const BtPoint& origin, const BtPoint& turn = BtPoint(0, 0, 0)) {
    BaBodyScaling s;
    s.bodyId = id;
    s.scaling = k;
    BtCoordSystem r = BtCoordSystem::identity;
    r.rotateLocalX(turn.x);
    r.rotateLocalY(turn.y);
    r.rotateLocalZ(turn.z);
    r.getRotation(&s.rotation);
    s.otoCorrection = origin;
    return s;
}

BtPoint originOf(const BtCoordSystem& m) {
    return BtPoint(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Every vertex position and normal, and every base, of the model.
struct Snapshot {
    std::vector<BtPoint> positions, normals;
    std::vector<BtCoordSystem> bases;
};
Snapshot snapshot(const BagModel& m) {
    Snapshot s;
    for (int i = 0; i < m.bodies.count; ++i) {
        const BagBody* b = m.bodies.data[i];
        if (!b) continue;
        s.bases.push_back(b->base);
        for (int v = 0; v < b->vertices.count; ++v) {
            s.positions.push_back(*b->vertices.data[v]);
            s.normals.push_back(b->vertices.data[v]->normal);
        }
    }
    return s;
}

void expectNear(const BtPoint& a, const BtPoint& b, float tolerance, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

void expectSame(const Snapshot& a, const Snapshot& b, float tolerance, const std::string& what) {
    ASSERT_EQ(a.positions.size(), b.positions.size()) << what;
    ASSERT_EQ(a.bases.size(), b.bases.size()) << what;
    for (size_t i = 0; i < a.positions.size(); ++i) {
        expectNear(a.positions[i], b.positions[i], tolerance, what + ": vertex " + std::to_string(i));
        expectNear(a.normals[i], b.normals[i], tolerance, what + ": normal " + std::to_string(i));
    }
    for (size_t i = 0; i < a.bases.size(); ++i)
        expectNear(originOf(a.bases[i]), originOf(b.bases[i]), tolerance, what + ": origin " + std::to_string(i));
}

class ModelScaling : public ::testing::Test {
protected:
    void SetUp() override { BtGlobalMessages.clear(); }
    void TearDown() override { BtGlobalMessages.clear(); }
};

// a at the origin, b at (0, 10, 0) under it; b's vertex (0, 1, 0) weighs 0.5 towards a,
// its vertex (1, 1, 0.5) 0.3 towards c (a body beside the chain, scaled as well).
std::string weightedChain() {
    return kHeader + body("a", 1, "GLOBAL", "0 0 0") + body("b", 2, "a", "0 10 0") + body("c", 3, "GLOBAL", "4 0 0") +
           geometry("a", {"0 0 0", "1 0 0", "0 0 1"}, {"1 2 3"}) +
           geometry("b", {"0 1 0", "1 1 0.5", "0 1 1", "0.5 2 0"}, {"1 2 3", "1 3 4"},
                    {{"a", {{0.5f, 1}}}, {"c", {{0.3f, 2}}}}) +
           geometry("c", {"0 0 0", "0 1 0", "1 0 0"}, {"1 2 3"});
}

// b scaled by k about its own origin, and c by (1.5, 1, 0.5) when asked.
BaBodyScalingSet chainSet(float k, bool withC = false) {
    BaBodyScalingSet set;
    set.add(scaling(2, BtPoint(k, k, k), BtPoint(0, 10, 0)));
    if (withC) set.add(scaling(3, BtPoint(1.5f, 1, 0.5f), BtPoint(4, 0.5f, 0), BtPoint(0.3f, 0, 0.6f)));
    return set;
}

// The weighted vertex of b under sequences of sets and removals: each ends as its last set
// on the unscaled model (or as the unscaled model itself), however many steps came before.
TEST_F(ModelScaling, SetsInTurnAndRemovalsStartFromTheUnscaledModel) {
    struct Step {
        float k;  // 0: remove
        bool withC;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"set", {{2, false}}},
        {"set, remove", {{2, false}, {0, false}}},
        {"twice, then three times", {{2, false}, {3, false}}},
        {"three sets, then remove", {{3, false}, {2, false}, {0.5f, false}, {0, false}}},
        {"with a flex2 weight", {{2, true}, {0.5f, true}}},
        {"eight fits in turn", {{2, true}, {0, false}, {3, true}, {0, false}, {2, false}, {1.5f, true},
                                {0, false}, {0.75f, true}, {0, false}, {2, true}, {3, false}, {0, false},
                                {1.25f, true}, {0, false}, {2, true}, {0, false}}},
    };
    BagModel fresh;
    ASSERT_TRUE(load(fresh, weightedChain()));
    const Snapshot unscaled = snapshot(fresh);
    for (const Case& c : cases) {
        BagModel m;
        ASSERT_TRUE(load(m, weightedChain()));
        for (const Step& s : c.steps) {
            if (s.k == 0.0f)
                m.removeBodyScalings();
            else
                m.setBodyScalings(chainSet(s.k, s.withC));
        }
        BagModel expected;
        ASSERT_TRUE(load(expected, weightedChain()));
        const Step& last = c.steps.back();
        if (last.k != 0.0f) expected.setBodyScalings(chainSet(last.k, last.withC));
        expectSame(snapshot(m), snapshot(expected), 1e-4f, c.name);
        if (last.k == 0.0f) expectSame(snapshot(m), unscaled, 1e-4f, std::string(c.name) + " (unscaled)");
    }
    // The blend itself: halfway between b's own scaling by 2 and a's identity.
    BagModel m;
    ASSERT_TRUE(load(m, weightedChain()));
    m.setBodyScalings(chainSet(2));
    expectNear(*m.body(2)->vertices.data[0], BtPoint(0, 1.5f, 0), 1e-5f, "weighted vertex");
    m.setBodyScalings(chainSet(3));
    expectNear(*m.body(2)->vertices.data[0], BtPoint(0, 2, 0), 1e-5f, "weighted vertex, set again");
}

// An edit made while the model is fitted is kept: taken back with the fit, and where it was
// once the same fit is set again.
TEST_F(ModelScaling, EditsMadeWhileFittedAreKept) {
    BagModel m;
    ASSERT_TRUE(load(m, weightedChain()));
    const BaBodyScalingSet set = chainSet(2, true);
    m.setBodyScalings(set);
    const BtPoint edited(0.25f, 1.75f, -0.5f);
    for (int i : {0, 1, 3}) m.body(2)->vertices.data[i]->set(edited.x + i, edited.y, edited.z);
    m.body(2)->storeEffectVertexRest();
    m.removeBodyScalings();
    for (int i : {0, 1, 3})
        EXPECT_GT(std::fabs(m.body(2)->vertices.data[i]->y - edited.y), 0.05f) << "taken back with the fit " << i;
    m.setBodyScalings(set);
    for (int i : {0, 1, 3})
        expectNear(*m.body(2)->vertices.data[i], BtPoint(edited.x + i, edited.y, edited.z), 1e-4f,
                   "edit " + std::to_string(i));
}

// Two bodies meeting at a seam: a's top ring and b's bottom ring (weighted fully to a) lie
// on the same points, so that a load combines their normals.
std::string seamModel() {
    const std::vector<std::string> ring0 = {"-0.5 0 -0.5", "0.5 0 -0.5", "0.5 0 0.5", "-0.5 0 0.5"};
    const std::vector<std::string> ring1 = {"-0.5 1 -0.5", "0.5 1 -0.5", "0.5 1 0.5", "-0.5 1 0.5"};
    const std::vector<std::string> sides = {"1 5 6 2", "2 6 7 3", "3 7 8 4", "4 8 5 1"};
    std::vector<std::string> a = ring0, b = ring0;
    a.insert(a.end(), ring1.begin(), ring1.end());
    for (const char* p : {"-0.4 1.2 -0.4", "0.4 1.2 -0.4", "0.4 1.2 0.4", "-0.4 1.2 0.4"}) b.push_back(p);
    return kHeader + body("pelvis", 1, "GLOBAL", "1 2 3", "0.3 0.5 0.2") + body("spine", 2, "pelvis", "0 1 0") +
           geometry("pelvis", a, sides) +
           geometry("spine", b, sides, {{"pelvis", {{1, 1}, {1, 2}, {1, 3}, {1, 4}}}});
}

// A fit that stretches along turned axes turns the faces: the normals are those that the
// fitted model gives once saved and read back (seam normals combined across the bodies),
// the rest copies hold them, and the removal gives back the normals of the unscaled model.
TEST_F(ModelScaling, FittedNormalsAreThoseOfASaveAndRead) {
    BagModel m;
    ASSERT_TRUE(load(m, seamModel()));
    ASSERT_TRUE(m.combineVertexNormals);
    const Snapshot before = snapshot(m);
    BaBodyScalingSet set;
    set.add(scaling(1, BtPoint(1.2f, 0.9f, 1.1f), BtPoint(1, 2, 3), BtPoint(0.4f, -0.7f, 0.5f)));
    BaBodyScaling spine = scaling(2, BtPoint(1, 1, 1), BtPoint(0, 0, 0));
    {
        // The spine's joint, the pelvis point (0, 1, 0), where the pelvis scaling takes it
        // along the pelvis axes: the seam stays closed.
        const BaBodyScaling& p = *set.scaling(1);
        BtPoint q(0, 0, 0);
        const float k[3] = {p.scaling.x, p.scaling.y, p.scaling.z};
        for (int i = 0; i < 3; ++i) {
            const float c = p.rotation.m[i][1] * k[i];
            q.x += c * p.rotation.m[i][0], q.y += c * p.rotation.m[i][1], q.z += c * p.rotation.m[i][2];
        }
        spine.otoCorrection = q;
    }
    set.add(spine);
    m.setBodyScalings(set);
    const Snapshot fitted = snapshot(m);
    // The fit turned the normals.
    float moved = 0.0f;
    for (size_t i = 0; i < fitted.normals.size(); ++i) {
        const BtPoint d(fitted.normals[i].x - before.normals[i].x, fitted.normals[i].y - before.normals[i].y,
                        fitted.normals[i].z - before.normals[i].z);
        moved = std::fmax(moved, std::sqrt(d.dot(d)));
    }
    EXPECT_GT(moved, 0.05f);
    // The seam is still closed, and its normals agree in the model's space.
    auto inModel = [](const BagBody& b, const BagVertex& v, BtPoint& at, BtPoint& normal) {
        BtTransformPoint(&at, v, b.restGlobal);
        BtMatrix3x3 r;
        b.restGlobal.getRotation(&r);
        normal = v.normal;
        normal *= r;
    };
    int seam = 0;
    for (int i = 0; i < m.body(1)->vertices.count; ++i) {
        BtPoint top, nTop;
        inModel(*m.body(1), *m.body(1)->vertices.data[i], top, nTop);
        for (int k = 0; k < m.body(2)->vertices.count; ++k) {
            BtPoint bottom, nBottom;
            inModel(*m.body(2), *m.body(2)->vertices.data[k], bottom, nBottom);
            const BtPoint d(top.x - bottom.x, top.y - bottom.y, top.z - bottom.z);
            if (d.dot(d) > 1e-6f) continue;
            ++seam;
            expectNear(nTop, nBottom, 1e-4f, "seam normal " + std::to_string(i));
        }
    }
    EXPECT_EQ(seam, 4);
    std::ostringstream out;
    ASSERT_TRUE(m.write(out));
    BagModel read;
    ASSERT_TRUE(load(read, out.str()));
    expectSame(snapshot(read), fitted, 1e-4f, "saved and read");
    // The rest copies hold the fitted normals: a reset to rest keeps them.
    m.body(2)->resetEffectVertices();
    expectSame(snapshot(m), fitted, 1e-6f, "reset to rest");
    m.removeBodyScalings();
    expectSame(snapshot(m), before, 1e-4f, "removed");
}

}  // namespace
