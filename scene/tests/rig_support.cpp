// Scene models built from a row of the shared rig table.
#include "scene/tests/rig_support.h"

#include <cmath>
#include <sstream>

namespace scenerig {

namespace {

// Nine significant digits are enough for a float to read back as the same float, so the model text
// holds the exact values the tests later compare against.
std::string num(float v) {
    std::ostringstream out;
    out.precision(9);
    out << v;
    return out.str();
}

// Three numbers separated by spaces, the form TRANSLATION, ROTATION and COORDINATES lines take.
std::string triple(const BtPoint& p) {
    return num(p.x) + " " + num(p.y) + " " + num(p.z);
}

// One BODY block: parent given by name ("GLOBAL" for a top body), the three rotation angles
// followed by the axis order Z Y X.
std::string bodyText(const std::string& name, int id, const std::string& parent, const BtPoint& origin,
                     const BtPoint& turn) {
    return "BODY {\n  NAME: " + name + "\n  ID: " + std::to_string(id) + "\n  COORDINATE_SYSTEM {\n    TRANSLATION: " +
           triple(origin) + "\n    ROTATION: " + triple(turn) + " Z Y X\n  }\n  PARENT_NAME: " + parent + "\n}\n";
}

// A triangle and a quad off the body's axes, shifted per body so that no two bodies share
// a shape; weighted towards the parent when asked.
std::string geometryText(const std::string& name, int k, float flexWeight) {
    // The shift grows with the body's index: for k = 2, d = 0.2 and the first point is (0.4, 0.1,
    // 0.3).
    const float d = 0.1f * static_cast<float>(k);
    const BtPoint points[] = {{0.2f + d, 0.1f, 0.3f},  {1.1f, 0.2f - d, -0.4f}, {0.3f, 1.2f, 0.5f + d},
                              {-0.6f, -0.3f + d, 0.2f}, {0.4f - d, -0.9f, 0.1f}, {0.7f, -0.2f, 0.9f - d},
                              {-0.3f, 0.4f, 1.0f}};
    // The list is named after the body plus "_v", the name the GEOMETRY block below refers to.
    std::string text = "VERTICES {\n  NAME: " + name + "_v\n  COORDINATES {\n";
    for (const BtPoint& p : points) text += "    " + triple(p) + "\n";
    text += "  }\n";
    // Each weight line is the weight followed by a vertex index from 1 to 7, one line per point;
    // "BODY: PARENT" is a placeholder that rigModelText replaces with a real body name.
    if (flexWeight > 0.0f) {
        text += "  EFFECTS {\n    FLEX {\n      BODY: PARENT\n      WEIGHTS {\n";
        for (int i = 1; i <= 7; ++i) text += "        " + num(flexWeight) + " " + std::to_string(i) + "\n";
        text += "      }\n    }\n  }\n";
    }
    // The polygons index the seven points from 1: a triangle on the first three, a quad on the
    // last four.
    text += "}\nGEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
            "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n      4 5 6 7\n    }\n  }\n}\n";
    return text;
}

}  // namespace

std::string rigModelText(const testrigs::Rig& rig, float flexWeight) {
    // Lengths in inches and angles in radians; "skin" is the one material every GEOMETRY block
    // uses.
    std::string text =
        "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n"
        "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";
    std::string parent = "GLOBAL";
    int id = 1;
    std::vector<std::string> names;
    // Each posed parent hangs under the one before it, the first under GLOBAL, with ids from 1:
    // with two posed parents, parent1 is 1, parent2 is 2 and pelvis gets 3.
    for (int k = 0; k < rig.posedParents; ++k, ++id) {
        const std::string name = "parent" + std::to_string(k + 1);
        // One unit above the last, each with a turn of its own.
        const float t = static_cast<float>(k + 1);
        text += bodyText(name, id, parent, BtPoint(0, 1, 0), BtPoint(0.15f * t, -0.2f, 0.1f * t));
        names.push_back(name);
        parent = name;
    }
    // Ids go on in the order pelvis, thigh, shin, other, the order buildRigModel repeats when it
    // fills RigIds.
    text += bodyText("pelvis", id++, parent, rig.rootOrigin, rig.rootTurn);
    text += bodyText("thigh", id++, "pelvis", BtPoint(1, -2, 0.5f), BtPoint(0.3f, 0, -0.2f));
    text += bodyText("shin", id++, "thigh", BtPoint(0, -2, 0.25f), BtPoint(0, 0.1f, 0.4f));
    text += bodyText("other", id++, "GLOBAL", BtPoint(-3, 4, 2), BtPoint(0.5f, -0.6f, 0.2f));
    names.insert(names.end(), {"pelvis", "thigh", "shin", "other"});
    // The index k also sets the shape's shift, so each body's geometry differs from the others'.
    for (size_t k = 0; k < names.size(); ++k) {
        // Only the bodies below the measured one are weighted (the weight is towards a
        // parent the scalings move).
        const bool weighted = names[k] == "thigh" || names[k] == "shin";
        text += geometryText(names[k], static_cast<int>(k), weighted ? flexWeight : 0.0f);
    }
    // The flex blocks name their body's parent.
    for (size_t at; (at = text.find("BODY: PARENT")) != std::string::npos;) {
        const size_t block = text.rfind("NAME: ", at);
        const size_t end = text.find("_v\n", block);
        const std::string owner = text.substr(block + 6, end - block - 6);
        text.replace(at, 12, std::string("BODY: ") + (owner == "thigh" ? "pelvis" : "thigh"));
    }
    return text;
}

// On a failed read, ids are left as they were; otherwise they are reset and refilled in the order
// rigModelText hands them out.
bool buildRigModel(BagModel& model, const testrigs::Rig& rig, RigIds& ids, float flexWeight) {
    std::istringstream in(rigModelText(rig, flexWeight));
    if (!model.read(in, BtStr("."))) return false;
    ids = RigIds();
    int id = 1;
    for (int k = 0; k < rig.posedParents; ++k) ids.parents.push_back(id++);
    ids.measured = id++;
    ids.child = id++;
    ids.grandchild = id++;
    ids.other = id++;
    return true;
}

BaBodyScaling rigScaling(const testrigs::Rig& rig, const BagBody& body, const std::vector<int>& children) {
    BaBodyScaling s;
    s.bodyId = body.id();
    const BtPoint& k = rig.bodyScale;
    // Only a scale of exactly (1, 1, 1) is replaced by the fixed stretch.
    s.scaling = (k.x == 1.0f && k.y == 1.0f && k.z == 1.0f) ? BtPoint(1.25f, 0.8f, 1.1f) : k;
    body.base.getRotation(&s.rotation);
    const BtPoint o = originOf(body.base);
    s.otoCorrection = BtPoint(o.x + 0.5f, o.y - 0.25f, o.z + 0.75f);
    for (int c : children) s.childBodyIds.append(c);
    return s;
}

// For each rotation row, the point's component along it is scaled by that row's factor and added
// back along the row. With the identity rotation, factors (2, 1, 1) and p = (1, 1, 1), the result
// is (2, 1, 1).
BtPoint scaledAlongAxes(const BtPoint& p, const BaBodyScaling& s) {
    // Components along the rows of the rotation, scaled, and summed back along them.
    const BtMatrix3x3& r = s.rotation;
    const float k[3] = {s.scaling.x, s.scaling.y, s.scaling.z};
    BtPoint out(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const float c = (p.x * r.m[i][0] + p.y * r.m[i][1] + p.z * r.m[i][2]) * k[i];
        out.x += c * r.m[i][0];
        out.y += c * r.m[i][1];
        out.z += c * r.m[i][2];
    }
    return out;
}

BtPoint globalPoint(const BagBody& body, const BtPoint& local) {
    BtPoint g;
    BtTransformPoint(&g, local, body.restGlobal);
    return g;
}

std::vector<BtPoint> globalVertices(const BagBody& body) {
    std::vector<BtPoint> out;
    // Null vertex slots are skipped, so the list can be shorter than vertices.count.
    for (int i = 0; i < body.vertices.count; ++i)
        if (const BagVertex* v = body.vertices.data[i]) out.push_back(globalPoint(body, *v));
    return out;
}

BtPoint originOf(const BtCoordSystem& m) {
    return BtPoint(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Matching is greedy: each point of a takes, in turn, the nearest point of b not yet taken. Two
// empty sets match.
bool samePoints(const std::vector<BtPoint>& a, const std::vector<BtPoint>& b, float tolerance, std::string& why) {
    if (a.size() != b.size()) {
        why = std::to_string(a.size()) + " points against " + std::to_string(b.size());
        return false;
    }
    std::vector<char> used(b.size(), 0);
    for (const BtPoint& p : a) {
        size_t best = b.size();
        float bestDistance = 0;
        for (size_t j = 0; j < b.size(); ++j) {
            if (used[j]) continue;
            const float d = std::sqrt((p.x - b[j].x) * (p.x - b[j].x) + (p.y - b[j].y) * (p.y - b[j].y) +
                                      (p.z - b[j].z) * (p.z - b[j].z));
            // The first unused candidate is taken as the best, and any nearer one replaces it.
            if (best == b.size() || d < bestDistance) best = j, bestDistance = d;
        }
        if (bestDistance > tolerance) {
            std::ostringstream out;
            out << "(" << p.x << ", " << p.y << ", " << p.z << ") is " << bestDistance << " from its nearest match";
            why = out.str();
            return false;
        }
        // Marked as taken so that no point of b matches two points of a.
        used[best] = 1;
    }
    return true;
}

}  // namespace scenerig
