// Every tree-walking operation on a 2 000-body chain and a 2 000-body wide tree (the shapes
// of bench/gen_body_tree.py, written here the same way): the written files must be the
// very bytes the plain body-by-body walks wrote, pinned as hashes of those outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tool/tests/operation_run_util.h"

namespace {

using optest::ReadFile;
using optest::ScratchDir;

// Both trees are built with this many bodies, and every expected hash in the cases below holds
// only for this count.
constexpr int kBodies = 2000;

// The model, mapping and one-frame motion of bench/gen_body_tree.py.
void WriteBodyTree(const std::string& base, bool chain, int bodies) {
    // Body indices are 0-based and body 0 is the root under GLOBAL. In a chain body k hangs on
    // k-1; in the wide tree every other body hangs on body 0 (k=5 gives 4 for a chain and 0 for
    // the wide tree).
    auto parent = [&](int k) { return k == 0 ? -1 : (chain ? k - 1 : 0); };
    // Gives a second body to weight body k's vertices to, or -1 when there is none. For a chain it
    // is k-2, so k=1 gives -1 and k=3 gives 1, which is never the parent k-1. For the wide tree it
    // is k-1, but k=1 gives 0, its own parent, so -1.
    auto otherWeighted = [&](int k) {
        const int o = chain ? k - 2 : k - 1;
        return o >= 0 && o != parent(k) ? o : -1;
    };
    std::string m = "Zan Graphic Model File\nv2.00\nUNITS {\n  LENGTH: 1 INCHES\n  ANGLE: 1 RADIANS\n}\n";
    char line[256];
    for (int k = 0; k < bodies; ++k) {
        const int p = parent(k);
        // The root sits at x 0; the others cycle through -0.02 to 0.02 by k%5 (k=1 gives
        // 0.01*(1-2) = -0.01).
        const double tx = p < 0 ? 0.0 : 0.01 * ((k % 5) - 2);
        // Names and IDs are 1-based: index k is written as body b(k+1) with ID k+1, so b1 is the
        // root. The formatted text stays well inside the 256-byte buffer.
        std::snprintf(line, sizeof line,
                      "BODY {\n  NAME: b%d\n  ID: %d\n  COORDINATE_SYSTEM {\n    TRANSLATION: %g 0.01 0\n"
                      "    ROTATION: 0.001 0.002 0 Z Y X\n  }\n  PARENT_NAME: ",
                      k + 1, k + 1, tx);
        m += line;
        // The root names GLOBAL as its parent; the others name b(p+1), matching the 1-based names
        // above.
        m += p < 0 ? std::string("GLOBAL") : "b" + std::to_string(p + 1);
        m += "\n}\n";
    }
    m += "MATERIAL {\n  NAME: skin\n  DIFFUSE: 0.8 0.6 0.5\n}\n";
    for (int k = 0; k < bodies; ++k) {
        m += "VERTICES {\n  NAME: b" + std::to_string(k + 1) +
             "_v\n  COORDINATES {\n    -0.5 0 0\n    0.5 0 0\n    0 1 0\n  }\n";
        // The root's vertices get no EFFECTS block; every other body's vertices get a FLEX naming
        // its parent.
        if (const int p = parent(k); p >= 0) {
            m += "  EFFECTS {\n    FLEX {\n      BODY: b" + std::to_string(p + 1) +
                 "\n      WEIGHTS {\n        0.25 3\n      }\n    }\n";
            // A second FLEX is added only where otherWeighted found a body, so the chain's b2 and
            // the wide tree's b2 carry one FLEX only.
            if (const int o = otherWeighted(k); o >= 0)
                m += "    FLEX {\n      BODY: b" + std::to_string(o + 1) +
                     "\n      WEIGHTS {\n        0.125 1\n      }\n    }\n";
            m += "  }\n";
        }
        m += "}\n";
    }
    for (int k = 0; k < bodies; ++k) {
        const std::string name = "b" + std::to_string(k + 1);
        // Each body has one geometry: the same three vertices as two polygons in opposite vertex
        // order.
        m += "GEOMETRY {\n  BODY: " + name + "\n  VERTICES: " + name +
             "_v\n  MATERIAL_GROUP {\n    MATERIAL: skin\n    POLYGONS {\n      1 2 3\n      1 3 2\n    }\n  }\n}\n";
    }
    // Binary mode keeps newlines untranslated, so the input bytes are identical on every platform.
    std::ofstream(base + ".mdl", std::ios::binary) << m;

    // Six system variables per body, so 12000 for 2000 bodies.
    const int vars = 6 * bodies;
    std::string map = "Zan Graphic Mapping File\nv1.0\n" + std::to_string(vars) + "\n" + std::to_string(bodies) + "\n";
    for (int k = 0; k < bodies; ++k) {
        // Each body entry holds its 1-based ID, the line "1 2 3 6 5 4", then its six consecutive
        // variable numbers 6k+1 to 6k+6 (k=0 gives 1 to 6, k=1 gives 7 to 12).
        map += std::to_string(k + 1) + "\n1 2 3 6 5 4\n";
        for (int d = 0; d < 6; ++d) map += std::to_string(6 * k + d + 1) + "\n";
    }
    std::ofstream(base + ".map", std::ios::binary) << map;

    std::string motion = "Zan System Variable File\nv1.00\n1\n" + std::to_string(vars) +
                         "\n Results for frame 1\n    Value      #   Description\n";
    for (int v = 0; v < vars; ++v) {
        // The first three of each body's six variables are 0. The rest follow v%5: v=3 gives
        // 0.0002, v=4 gives 0.0004, and v=5 gives -0.0004.
        const double value = v % 6 < 3 ? 0.0 : 0.0002 * ((v % 5) - 2);
        // %g prints 0 as "0" and 0.0002 as "0.0002"; the expected hashes rest on exactly these
        // texts.
        std::snprintf(line, sizeof line, "    %g      %d\n", value, v + 1);
        motion += line;
    }
    std::ofstream(base + ".txt", std::ios::binary) << motion;
}

// 64-bit FNV-1a: each byte is xored in and the result multiplied, wrapping modulo 2^64. Iterating
// as unsigned char keeps bytes above 127 from being sign-extended.
uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    return h;
}

std::string Hex(uint64_t h) {
    char text[17];
    // Sixteen zero-padded hex digits plus the terminator fill the 17-byte buffer. The cast makes
    // the argument match %llx.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

// One run: its arguments (IN, OUT, MAP, TXT and OMAP stand for the files) and the hashes of
// the written model and mapping ("" where none is written).
struct TreeCase {
    // Names the case in failure messages and in the output file names, so labels must be unique
    // within one list.
    const char* label;
    std::vector<std::string> args;
    const char* model;
    // An empty string means the case writes no mapping and its mapping hash is not checked.
    const char* mapping;
};

// Writes the generated model, mapping and motion once. Every case reads these same inputs and
// writes to its own label-named files, so earlier cases cannot change later ones.
void RunTreeCases(bool chain, const std::vector<TreeCase>& cases) {
    ScratchDir dir;
    const std::string base = dir.file(chain ? "chain" : "wide");
    WriteBodyTree(base, chain, kBodies);
    for (const TreeCase& c : cases) {
        const std::string out = dir.file(std::string(c.label) + ".mdl");
        const std::string omap = dir.file(std::string(c.label) + ".map");
        std::vector<std::string> args;
        for (const std::string& a : c.args) {
            // Only an argument equal to a whole placeholder is replaced. Patterns such as
            // "b*[02468]" and option names pass through unchanged.
            if (a == "IN")
                args.push_back(base + ".mdl");
            else if (a == "MAP")
                args.push_back(base + ".map");
            else if (a == "TXT")
                args.push_back(base + ".txt");
            else if (a == "OUT")
                args.push_back(out);
            else if (a == "OMAP")
                args.push_back(omap);
            else
                args.push_back(a);
        }
        const VarnelRun run = RunVarnel(args);
        EXPECT_EQ(run.status, 0) << c.label << ": " << run.err;
        // The model hash is compared even when the status check failed, so a failing run also
        // reports which output differs.
        EXPECT_EQ(Hex(Fnv1a(ReadFile(out))), c.model) << c.label;
        // Skips the mapping comparison for cases whose expected mapping hash is empty.
        if (*c.mapping) {
            EXPECT_EQ(Hex(Fnv1a(ReadFile(omap))), c.mapping) << c.label;
        }
    }
}

// In the chain, b1000 sits halfway down, so extractchain and reparent move a 1000-body tail, and
// removechain of b2 takes all but b1.
TEST(BodyTreeOperations, ChainOutputsAsBefore) {
    RunTreeCases(
        true, {
                  {"setbasetx", {"setbasetx", "b*", "0.5", "IN", "OUT"}, "588477d15b585226", ""},
                  {"setbaserot", {"setbaserot", "b*", "0", "0", "0.1", "IN", "OUT"}, "620f573a5d65ab9b", ""},
                  {"fixpolys", {"fixpolys", "IN", "OUT"}, "22311697bfed4617", ""},
                  {"stripgeo", {"stripgeo", "IN", "OUT"}, "f922c523539c7ac7", ""},
                  {"unflex", {"unflex", "IN", "OUT"}, "bc4fd25058749539", ""},
                  {"untexture", {"untexture", "IN", "OUT"}, "b8f090bcffb39f67", ""},
                  {"autogs", {"autogs", "IN", "MAP", "TXT", "OUT", "OMAP"}, "5e1f9263016b53f7", "aacad9666ef24d67"},
                  {"scale", {"scale", "2", "IN", "OUT"}, "665b3d225ab79a73", ""},
                  {"renumber", {"renumber", "IN", "OUT"}, "b8f090bcffb39f67", ""},
                  {"addprefix", {"addprefix", "p_", "IN", "OUT"}, "90a38aaae00d6b35", ""},
                  {"extractchain",
                   {"extractchain", "-renumber_bodies", "-renumber_sysvars", "b1000", "IN", "OUT", "MAP", "OMAP"},
                   "bbaaa8eb91bfe38a",
                   "71b97d4be87b9dde"},
                  {"removechain", {"removechain", "b2", "IN", "OUT"}, "8abcddacad9929c1", ""},
                  {"removechain_keep", {"removechain", "-keep_geo", "b2", "IN", "OUT"}, "08ec14bcc5ef1f18", ""},
                  {"removebodies", {"removebodies", "*", "IN", "OUT"}, "4d0b90621be6c347", ""},
                  {"removebodies_even", {"removebodies", "b*[02468]", "IN", "OUT"}, "bd1eae4c8f143a98", ""},
                  {"removebodies_move",
                   {"removebodies", "-move_geo_to_parent", "b*[02468]", "IN", "OUT"},
                   "3947ecd0dc9e6124",
                   ""},
                  {"removebodies_keep",
                   {"removebodies", "-preserve_child_global", "b*[13579]", "IN", "OUT"},
                   "e53c006db7ac9e8f",
                   ""},
                  {"reparent", {"reparent", "b1000", "b1", "IN", "OUT"}, "1554543c28f35fa4", ""},
                  {"trimgeo", {"trimgeo", "-min_x", "0", "IN", "OUT"}, "f9d7a4f8822907f9", ""},
                  {"trimgeo_y", {"trimgeo", "-max_y", "5", "IN", "OUT"}, "f9f6e18b13db4f7f", ""},
                  {"trimgeo_body", {"trimgeo", "-body", "b2000", "-min_x", "0", "IN", "OUT"}, "22311697bfed4617", ""},
              });
}

// In the wide tree every body but b1 is a child of b1, so extractchain from b1 covers the whole
// model, and reparent moves the leaf b2 under the leaf b2000.
TEST(BodyTreeOperations, WideTreeOutputsAsBefore) {
    RunTreeCases(
        false, {
                   {"setbasetx", {"setbasetx", "b*", "0.5", "IN", "OUT"}, "cee493747c15d06d", ""},
                   {"setbaserot", {"setbaserot", "b*", "0", "0", "0.1", "IN", "OUT"}, "d7c4ff9c00c340c4", ""},
                   {"fixpolys", {"fixpolys", "IN", "OUT"}, "161ef6be656e4fa6", ""},
                   {"stripgeo", {"stripgeo", "IN", "OUT"}, "13a666e8a84d08b4", ""},
                   {"unflex", {"unflex", "IN", "OUT"}, "3ff97fbe5b40918e", ""},
                   {"untexture", {"untexture", "IN", "OUT"}, "e6bb11e1cc035de4", ""},
                   {"autogs", {"autogs", "IN", "MAP", "TXT", "OUT", "OMAP"}, "85c39f1a7ccf3210", "707555e03794b029"},
                   {"scale", {"scale", "2", "IN", "OUT"}, "b2be3578316b6214", ""},
                   {"renumber", {"renumber", "IN", "OUT"}, "e6bb11e1cc035de4", ""},
                   {"addprefix", {"addprefix", "p_", "IN", "OUT"}, "fc7b6d40302e373e", ""},
                   {"extractchain",
                    {"extractchain", "-renumber_bodies", "-renumber_sysvars", "b1", "IN", "OUT", "MAP", "OMAP"},
                    "85c39f1a7ccf3210",
                    "707555e03794b029"},
                   {"removechain", {"removechain", "b*[02468]", "IN", "OUT"}, "ce9889832358cf85", ""},
                   {"removechain_keep", {"removechain", "-keep_geo", "b*[02468]", "IN", "OUT"}, "b317cf8d87759a67", ""},
                   {"removebodies", {"removebodies", "*", "IN", "OUT"}, "4d0b90621be6c347", ""},
                   {"removebodies_even", {"removebodies", "b*[02468]", "IN", "OUT"}, "ce9889832358cf85", ""},
                   {"removebodies_move",
                    {"removebodies", "-move_geo_to_parent", "b*[02468]", "IN", "OUT"},
                    "f435a6c828899908",
                    ""},
                   {"removebodies_keep",
                    {"removebodies", "-preserve_child_global", "b*[13579]", "IN", "OUT"},
                    "3a098f5adf2639c5",
                    ""},
                   {"reparent", {"reparent", "b2", "b2000", "IN", "OUT"}, "cf512d8b43a4c35d", ""},
                   {"trimgeo", {"trimgeo", "-min_x", "0", "IN", "OUT"}, "92956a3840f8b6cc", ""},
                   {"trimgeo_y", {"trimgeo", "-max_y", "5", "IN", "OUT"}, "161ef6be656e4fa6", ""},
                   {"trimgeo_body", {"trimgeo", "-body", "b2000", "-min_x", "0", "IN", "OUT"}, "974bf01dc49abb5e", ""},
               });
}

}  // namespace
