// Merging one OBJ document into another when memory runs out part-way: the target stays
// as it was (its text, its groups and the records a caller holds), with the error
// reported; a later merge then gives what it gives on a document never touched.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "toolkit/message_list.h"
#include "wavefront/tests/wf_alloc_failure.h"
#include "wavefront/wf_obj.h"
#include "wavefront/wf_obj_writer.h"

namespace {

// Vertices, texture vertices, normals and faces of two materials in the given groups, a
// curve and a surface, a parameter vertex: every list a merge extends.
BaWFObj documentOf(const std::vector<const char*>& groupNames, const char* material, float at) {
    BaWFObj doc;
    std::vector<BaWFGroup*> groups;
    for (const char* name : groupNames) groups.push_back(doc.addGroup(BtStr(name)));
    for (int i = 0; i < 12; ++i) {
        BaWFVertex v(at + float(i), 1, 2);
        v.addGroup(groups[std::size_t(i) % groups.size()]);
        doc.addVertex(v);
        doc.addTexVertex(BaWFVertex(0.5f, float(i), 0));
        doc.addNormal(BaWFVertex(0, 0, 1));
    }
    for (int i = 0; i < 9; ++i) {
        BaWFElement e;
        e.kind = 2;
        e.material = i % 2 ? BtStr(material) : BtStr("shared");
        for (int k = 1; k <= 3; ++k) {
            e.addVertexIndex(1 + (i + k) % 12);
            e.setTexIndex(k);
            e.setNormalIndex(k);
        }
        e.addGroup(groups[std::size_t(i) % groups.size()]);
        doc.addElement(e);
    }
    doc.addMaterialName(BtStr("shared"));
    doc.addMaterialName(BtStr(material));
    BaWFCurveEntry curve;
    curve.degree = 3;
    curve.curve.addVertexIndex(1);
    curve.curve.addVertexIndex(2);
    curve.curve.addGroup(groups[0]);
    doc.bsplineCurves.push_back(curve);
    BaWFSurfaceEntry surface;
    surface.surface.addVertexIndex(3);
    surface.surface.addGroup(groups.back());
    doc.surfaces.push_back(surface);
    doc.paramVertices.push_back(BaWFParamVertex());
    return doc;
}

// All a caller can see of a document.
std::string stateOf(const BaWFObj& doc) {
    std::ostringstream out;
    BaWFWriteObj(doc, out);
    out << "|groups";
    for (const BaWFGroup* g : doc.groups()) out << ' ' << g->name.c_str();
    out << "|materials";
    for (const BtStr& m : doc.materialNames) out << ' ' << m.c_str();
    out << "|curves " << doc.bsplineCurves.size() << " " << doc.bezierCurves.size() << "|surfaces "
        << doc.surfaces.size() << "|params " << doc.paramVertices.size() << "|interned " << doc.materialCount();
    return out.str();
}

TEST(DocumentAppendFailure, TargetAsItWasWhenMemoryRunsOut) {
    const BaWFObj other = documentOf({"[ungrouped]", "arm", "leg"}, "blue", 100);
    const BaWFObj pristine = documentOf({"[ungrouped]", "torso"}, "red", 0);
    BaWFObj merged = pristine;
    merged.append(other);
    const std::string wantMerged = stateOf(merged);

    int failures = 0;
    for (long n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        BtGlobalMessages.clear();
        BaWFObj target = pristine;
        BaWFGroup* held = target.findGroup(BtStr("torso"));
        const std::string before = stateOf(target);
        BtError("earlier");
        WfFailAllocation(n);
        target.append(other);
        const bool failed = WfAllocationFailed();
        WfFailAllocation(0);
        if (!failed) {
            EXPECT_EQ(stateOf(target), wantMerged);
            break;
        }
        ++failures;
        EXPECT_EQ(stateOf(target), before);
        EXPECT_EQ(target.findGroup(BtStr("torso")), held);
        EXPECT_EQ(target.findGroup(BtStr("arm")), nullptr);
        ASSERT_NE(BtGlobalMessages.head(), nullptr);
        EXPECT_STREQ(BtGlobalMessages.head()->text().c_str(), "Memory allocation error.");
        // The document is whole: the same merge now gives what it gives on a fresh one.
        target.append(other);
        EXPECT_EQ(stateOf(target), wantMerged);
    }
    EXPECT_GT(failures, 0);
    BtGlobalMessages.clear();
}

}  // namespace
