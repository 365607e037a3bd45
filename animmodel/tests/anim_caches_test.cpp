// What an animated model keeps from one call to the next (its frame index, its body-map
// table, its per-body records) against the changes a caller may make between the calls: no
// crash, no endless walk, no freed read, and never an answer for another frame.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "animmodel/anim.h"
#include "animmodel/range_finder.h"
#include "animmodel/tests/take_test_util.h"

using namespace taketest;

namespace anim_caches_test {

// Runs `work` in a child process that an alarm ends, so that a walk that never ends fails
// the row instead of stopping the test program. True when the child finished normally.
bool FinishesInAChild(const std::function<void()>& work, unsigned seconds = 30) {
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        alarm(seconds);
        work();
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Body 1 moves freely on variables 1-6, its child body 2 on 7-12; key frames 1, 5, 9, 13.
std::unique_ptr<Take> MakeKeyed(std::vector<int> keys = {1, 5, 9, 13}) {
    return std::make_unique<Take>(MakeModel({{1, 0}, {2, 1}}), MakeMapping({FreeBody(1, 1), FreeBody(2, 7)}),
                                  MakeMotion(keys, 12, [](int id, int v) { return 0.05f * v + 0.02f * id * v; }));
}

BaFrame FrameOf(int id) {
    BaFrame f(id, 12);
    for (int v = 0; v < 12; ++v) f.data[v].value = 0.3f + 0.01f * v;
    return f;
}

// A change a caller makes to what the frame index was built from, after setMotion.
struct Change {
    const char* what;
    std::function<void(Take&)> make;
};

std::vector<Change> FrameChanges() {
    return {
        {"a frame inserted between keys", [](Take& t) { t.motion->insertFrame(FrameOf(3)); }},
        {"frames inserted before the first and after the last",
         [](Take& t) {
             t.motion->insertFrame(FrameOf(20));
             t.motion->deleteFrame(1, false);
             t.motion->insertFrame(FrameOf(1));
             t.motion->insertFrame(FrameOf(2));
         }},
        {"a key frame deleted", [](Take& t) { t.motion->deleteFrame(5, false); }},
        {"a key frame deleted, later ones renumbered", [](Take& t) { t.motion->deleteFrame(5, true); }},
        {"every frame deleted",
         [](Take& t) {
             for (int id : {1, 5, 9, 13}) t.motion->deleteFrame(id, false);
         }},
        {"frames renumbered in place, the count kept", [](Take& t) { t.motion->offsetFrameIds(9, 13, -3); }},
        {"one deleted and one inserted, the count kept",
         [](Take& t) {
             t.motion->deleteFrame(9, false);
             t.motion->insertFrame(FrameOf(7));
         }},
        {"a frame id set by hand out of order", [](Take& t) { t.motion->frames.data[1]->frameId = 12; }},
        {"the motion assigned another's frames",
         [](Take& t) { *t.motion = *MakeMotion({2, 3, 4, 30}, 12, [](int, int v) { return 0.1f * v; }); }},
        {"the index filled by hand",
         [](Take& t) {
             t.anim->frameIndex.setCount(40, 0);
             t.anim->frameIndex.data[10] = 3;
             t.anim->frameIndex.data[20] = 99;
             t.anim->frameIndex.data[30] = -7;
         }},
        {"the index emptied by hand", [](Take& t) { t.anim->frameIndex.setCount(0); }},
    };
}

// Every answer names a frame the motion holds under that number, and the searches move the
// way they are asked to.
void ExpectSoundAnswers(BagAnim& anim) {
    BagDefaultRangeFinder finder;
    for (int f = -2; f <= 45; ++f) {
        if (const BaFrame* exact = anim.motionFrame(f)) {
            EXPECT_EQ(exact->frameId, f);
        }
        const int next = anim.nextFrameWithData(f);
        EXPECT_TRUE(next == -1 || next > f) << f << " -> " << next;
        const int previous = anim.previousFrameWithData(f);
        EXPECT_TRUE(previous == -1 || previous < f) << f << " -> " << previous;
        anim.holdMode = 1;
        anim.setFrame(f);
        if (const BaFrame* held = anim.currentMotionFrame(false)) {
            EXPECT_LE(held->frameId, std::max(f, 0)) << f;
        }
        if (const BaFrame* now = anim.currentMotionFrame(true)) {
            EXPECT_EQ(now->frameId, f);
        }
        // An index a caller filled may name a last frame the motion lacks: the nearest frame
        // is then only asked for, not checked.
        finder.nearestFrame(&anim, f, 0);
    }
    const int first = finder.firstFrameInTree(&anim);
    EXPECT_TRUE(first == -1 || anim.motionFrame(first)) << first;
    EXPECT_LE(finder.countFramesInTree(&anim, 1, 45), anim.motion()->frames.count);
    finder.stepFrames(&anim, first, 1000);
    finder.lastFrameInTree(&anim);
}

// The edits of the played motion, each on the animation as the change left it.
void RunEdits(Take& t) {
    BagAnim& a = *t.anim;
    BagBody* body = t.body(1);
    BtCoordSystem m = BtCoordSystem::identity;
    m.setOrigin(BtPoint(0.5f, 0.0f, 0.0f));
    BaMotion out;
    a.fillKeyFramesLinear(1, 13, &out, nullptr, nullptr);
    a.fillKeyFramesLinear(3, 30, &out, nullptr, nullptr);
    a.transformBodyOverFrames(body, m, 1, 13, true);
    a.transformBodyOverFrames(body, m, -5, 40, false);
    a.multiplyBodyOverFrames(body, m, 1, 13);
    a.moveBodyPointOverFrames(t.body(2), BtPoint(0, 0, 0), BtPoint(1, 1, 1), 1, 13);
    a.transformRootAboutPointOverFrames(t.body(2), m, BtPoint(1, 0, 0), 1, 13);
    a.alignBodyOverFrames(t.body(2), 5, t.body(1), 9, 1, 13);
    BaMotion target = *t.motion;
    a.warpMotionBetween(&target, 1, 13, 0, nullptr);
    a.retimeFrames(&target, nullptr, false, 1, 13, nullptr, nullptr, nullptr);
    a.smoothMotionAll(&target, 1, 13, 2, nullptr, nullptr);
    BaMotion resampled;
    a.resampleRange(1, 13, 7, resampled, nullptr, nullptr, nullptr);
    BtDArray<int> keys;
    for (int k : {1, 9, 13}) keys.append(k);
    BtList<BagBody*> bodies;
    bodies.append(body);
    const BaMotion base = *t.motion;
    a.spreadKeyFrameChanges(&base, keys, bodies, 0);
    a.fillKeyFramesLinear(1, 13, t.motion.get(), nullptr, nullptr);
}

TEST_F(TakeTest, FramesChangedAfterSetMotionNeverCrashNorHang) {
    for (const Change& change : FrameChanges()) {
        SCOPED_TRACE(change.what);
        {
            auto t = MakeKeyed();
            change.make(*t);
            ExpectSoundAnswers(*t->anim);
        }
        EXPECT_TRUE(FinishesInAChild([&] {
            auto t = MakeKeyed();
            change.make(*t);
            RunEdits(*t);
        }));
    }
}

// The reported case: frame 3 inserted into keys 1, 5, 9, 13 after setMotion. The edit
// reaches every key frame as it would with the index rebuilt.
TEST_F(TakeTest, AFrameInsertedAfterSetMotionIsWalkedLikeARebuiltIndex) {
    auto edited = [](bool rebuild) {
        auto t = MakeKeyed();
        t->motion->insertFrame(FrameOf(3));
        if (rebuild) t->anim->rebuildFrameIndex();
        BtCoordSystem m = BtCoordSystem::identity;
        m.setOrigin(BtPoint(0.0f, 0.25f, 0.0f));
        t->anim->transformBodyOverFrames(t->body(1), m, 1, 13, true);
        BaMotion filled;
        t->anim->fillKeyFramesLinear(1, 13, &filled, nullptr, nullptr);
        std::vector<std::string> text;
        for (BaMotion* motion : {t->motion.get(), &filled}) {
            std::string s;
            for (int i = 0; i < motion->frames.count; ++i) {
                s += std::to_string(motion->frames.data[i]->frameId) + ":";
                for (int v = 0; v < 3; ++v) s += std::to_string(motion->frames.data[i]->valueAt(v)) + ",";
            }
            text.push_back(s);
        }
        return text;
    };
    std::vector<std::string> stale;
    ASSERT_TRUE(FinishesInAChild([&] { edited(false); }));
    stale = edited(false);
    EXPECT_EQ(stale, edited(true));
}

// The body-map table an animation builds from its mapping, against maps a caller removes,
// adds or renumbers afterwards: posing reads no freed map and follows the mapping as a fresh
// setMapping would.
TEST_F(TakeTest, BodyMapsChangedAfterSetMappingArePosedAsAFreshMapping) {
    struct Row {
        const char* what;
        std::function<void(BaAnimMapping&)> change;
    };
    const Row rows[] = {
        {"a body map removed", [](BaAnimMapping& m) { m.removeBodyMap(2); }},
        {"every body map removed",
         [](BaAnimMapping& m) {
             m.removeBodyMap(1);
             m.removeBodyMap(2);
         }},
        {"a body map added",
         [](BaAnimMapping& m) {
             m.removeBodyMap(2);
             auto* map = new BaUnlockedBodyMap();
             map->bodyId = 2;
             map->appendTransform(6, 9);
             m.adoptBodyMap(map);
         }},
    };
    auto poses = [](Take& t) {
        std::string s;
        for (int id : {1, 2}) {
            const BtCoordSystem& p = t.body(id)->poseGlobal;
            for (const auto& row : p.m)
                for (float f : row) s += std::to_string(f) + " ";
        }
        return s;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto stale = MakeKeyed();
        row.change(*stale->mapping);
        stale->anim->applyFrame(stale->anim->motionFrame(5));
        BtCoordSystem cs;
        stale->anim->bodyMotionTransform(cs, stale->body(2), stale->anim->motionFrame(5));

        auto fresh = MakeKeyed();
        row.change(*fresh->mapping);
        fresh->anim->setMapping(fresh->mapping.get());
        fresh->anim->applyFrame(fresh->anim->motionFrame(5));
        EXPECT_EQ(poses(*stale), poses(*fresh));
        auto mapOf = [](Take& t) {
            const BaUnlockedBodyMap* map = t.anim->bodyMap(2).map;
            return map ? map->bodyId * 100 + map->count : -1;
        };
        EXPECT_EQ(mapOf(*stale), mapOf(*fresh));
    }
}

// Bodies removed from the model, and records edited by hand, between calls.
TEST_F(TakeTest, BodiesAndRecordsChangedBetweenCalls) {
    struct Row {
        const char* what;
        std::function<void(Take&)> change;
    };
    const Row rows[] = {
        {"a highlighted body removed from the model",
         [](Take& t) {
             t->highlightBody(2);
             BtDArray<int> ids;
             ids.append(2);
             t.model->removeBodies(ids, false);
         }},
        {"the records emptied by hand",
         [](Take& t) {
             t->highlightBody(2);
             t->bodyRecords.setCount(0);
         }},
        {"the record index pointed past the records",
         [](Take& t) {
             for (int i = 0; i < t->bodyIndex.count; ++i) t->bodyIndex.data[i] = 50 + i;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto t = MakeKeyed();
        row.change(*t);
        BagAnim& a = *t->anim;
        a.applyFrame(a.motionFrame(5));
        BtArray<BagBody*> highlighted;
        a.highlightedBodies(highlighted);
        for (int i = 0; i < highlighted.count; ++i) EXPECT_EQ(highlighted.data[i], t->model->body(2));
        a.hideBody(2);
        a.showBody(2);
        a.hideBodyTree(1);
        a.findBodyData(2);
        BtCoordSystem cs;
        a.bodyGlobalTransformAtFrame(cs, 2, 5, nullptr);
    }
}

}  // namespace anim_caches_test
