// Splicing, resampling and motion snapshots over a tree of animated models.
#include "animmodel/anim_splice.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "animation/record_resample.h"
#include "mapping/anim_mapping.h"
#include "mapping/frame_interpolate.h"
#include "mapping/interp_curve.h"
#include "mapping/motion.h"
#include "mapping/motion_group.h"
#include "mapping/sys_var_limits.h"
#include "toolkit/message_list.h"

namespace {

const BtStr kMaster(BaMasterTimecodeName);

// A frame number in a child's numbering: frame minus the child's offset, in 64 bits and
// clamped, so that a frame far outside every motion cannot wrap round onto one the child has.
int Shifted(int frame, int offset) {
    return static_cast<int>(std::clamp<long long>(static_cast<long long>(frame) - offset, INT32_MIN, INT32_MAX));
}

int LastFrameId(const BaMotion& motion) {
    return motion.frame(motion.numFrames() - 1)->frameId;
}

// A copy of b's frame at table position i, numbered id, with n values.
void AppendRenumbered(BaMotion& out, const BaFrame& frame, int id, int n) {
    BaFrame copy(frame);
    copy.frameId = id;
    copy.setNumValues(n);
    out.appendFrame(copy);
}

// dst becomes what src is (frames, values count, kind, properties); src is emptied. dst is
// a motion an animation plays: a frame whose id stays keeps its address and takes the
// values, so that a frame held across the edit stays valid; the other frames move over
// from src uncopied (whole takes are too large to copy twice). Both tables ascend, so one
// merge pairs them.
void TakeMotion(BaMotion& dst, BaMotion& src) {
    if (&dst == &src) return;
    std::vector<BaFrame*> result;
    result.reserve(static_cast<size_t>(src.frames.count));
    int i = 0;
    for (int j = 0; j < src.frames.count; ++j) {
        BaFrame* from = src.frames.data[j];
        while (i < dst.frames.count && (!dst.frames.data[i] || dst.frames.data[i]->frameId < from->frameId))
            delete dst.frames.data[i++];
        if (i < dst.frames.count && dst.frames.data[i]->frameId == from->frameId) {
            BaFrame* kept = dst.frames.data[i++];
            *kept = *from;
            delete from;
            result.push_back(kept);
        } else {
            result.push_back(from);
        }
    }
    for (; i < dst.frames.count; ++i) delete dst.frames.data[i];
    src.frames.clear();
    dst.frames.setCount(static_cast<int>(result.size()));
    for (size_t k = 0; k < result.size(); ++k) dst.frames.data[k] = result[k];
    dst.duplicateIndex.reset();
    dst.numSysVars = src.numSysVars;
    dst.fileKind = src.fileKind;
    dst.properties = src.properties;
    src.clear();
}

// dst = src; the assignment reuses dst's frames whose ids stay, so restoring a snapshot costs
// no allocation per frame and frees no frame a caller holds.
void AssignMotion(BaMotion& dst, const BaMotion& src) {
    if (&dst == &src) return;
    dst = src;
}

// Trees of one shape: the same number of children at every node. The walks over trees of
// animations here use explicit stacks, so that a deep tree cannot exhaust the call stack.
bool SameShape(const BagAnim* a, const BagAnim* b) {
    std::vector<std::pair<const BagAnim*, const BagAnim*>> stack{{a, b}};
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (!x || !y) {
            if (x != y) return false;
            continue;
        }
        if (x->children.size() != y->children.size()) return false;
        for (size_t i = x->children.size(); i-- > 0;) stack.push_back({x->children[i], y->children[i]});
    }
    return true;
}

// One animation's part of a splice (the children are left to the caller).
bool SpliceOne(BagAnim* self, BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
               BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
               BtList<BagAnimSpliceInfo>* infos) {
    const BaMotion* a = self->motion();
    const BaMotion* b = source->motion();
    long long aTo = static_cast<long long>(aFrom) + length - 1;
    long long bTo = static_cast<long long>(bFrom) + length - 1;
    if (a && b && a->numFrames() >= self->firstFrameNumber && b->numFrames() >= self->firstFrameNumber &&
        a->numFrames() > 0 && b->numFrames() > 0 && LastFrameId(*a) >= aTo && LastFrameId(*b) >= bTo) {
        auto result = std::make_unique<BaMotion>();
        if (!BagBlendMotions(*a, aFrom, static_cast<int>(aTo), *b, bFrom, self->mapping(), *result, callback, self,
                             userData, easing))
            return false;
        // Read before the target takes the result: the target may be this animation or the
        // source, whose motion a and b are.
        const bool aMaster = a->hasTimecodeStream(kMaster);
        const bool bMaster = b->hasTimecodeStream(kMaster);
        if (BaMotion* own = target->motion())
            TakeMotion(*own, *result);
        else
            target->setOwnedMotion(std::move(result));
        if (infos) {
            infos->append({self, aFrom, static_cast<int>(aTo), aMaster, source, bFrom, static_cast<int>(bTo), bMaster,
                           target});
        }
        target->rebuildFrameIndex();
    }
    return true;
}

// The splice over three trees of one shape, parents first and children in order; each child
// numbers aFrom and bFrom its own way.
bool SpliceTree(BagAnim* self, BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
                BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                BtList<BagAnimSpliceInfo>* infos) {
    struct Job {
        BagAnim* self;
        BagAnim* target;
        BagAnim* source;
        int aFrom, bFrom;
    };
    std::vector<Job> stack{{self, target, source, aFrom, bFrom}};
    while (!stack.empty()) {
        const Job job = stack.back();
        stack.pop_back();
        if (!SpliceOne(job.self, job.target, job.aFrom, length, job.source, job.bFrom, callback, userData, easing,
                       infos))
            return false;
        for (size_t i = job.self->children.size(); i-- > 0;) {
            BagAnim* child = job.self->children[i];
            BagAnim* sourceChild = job.source->children[i];
            // An empty entry put in the list by hand (the trees have it in the same places).
            if (!child || !sourceChild || !job.target->children[i]) continue;
            stack.push_back({child, job.target->children[i], sourceChild, Shifted(job.aFrom, child->frameOffset),
                             Shifted(job.bFrom, sourceChild->frameOffset)});
        }
    }
    return true;
}

// One animation's part of copyMotionRange (the children are left to the caller).
bool CopyOwnMotionRange(BagAnim& anim, int aFrom, int aTo, int bFrom, BagAnimMotionCallback callback, void* userData,
                        const BtInterpCurve* easing, BtList<BagAnimSpliceInfo>* infos) {
    BaMotion* own = anim.motion();
    long long bTo = static_cast<long long>(aTo) + bFrom - aFrom;
    if (own && own->numFrames() > 0 && LastFrameId(*own) >= aTo && LastFrameId(*own) >= bTo) {
        BaMotion result;
        if (!BagBlendMotions(*own, aFrom, aTo, *own, bFrom, anim.mapping(), result, callback, &anim, userData, easing))
            return false;
        if (infos) {
            bool master = own->hasTimecodeStream(kMaster);
            infos->append({&anim, aFrom, aTo, master, &anim, bFrom, static_cast<int>(bTo), master, &anim});
        }
        TakeMotion(*own, result);
        anim.rebuildFrameIndex();
    }
    return true;
}

}  // namespace

bool BagBlendMotions(const BaMotion& a, int aFrom, int aTo, const BaMotion& b, int bFrom, const BaAnimMapping* mapping,
                     BaMotion& out, BagAnimMotionCallback callback, BagAnim* animation, void* userData,
                     const BtInterpCurve* easing) {
    if (&out == &a || &out == &b) {
        BaMotion result;
        bool ok = BagBlendMotions(a, aFrom, aTo, b, bFrom, mapping, result, callback, animation, userData, easing);
        TakeMotion(out, result);
        return ok;
    }
    static const BaMapping noMapping;
    const BaMapping& through = mapping ? static_cast<const BaMapping&>(*mapping) : noMapping;
    const int n = std::max(a.numSysVars, b.numSysVars);
    out.clear();
    out.numSysVars = n;
    // The result continues take a: it keeps a's kind and properties (frame rate, ...).
    out.fileKind = a.fileKind;
    out.properties = a.properties;

    int i = 0;
    for (; i < a.numFrames() && a.frame(i)->frameId <= aFrom; ++i)
        AppendRenumbered(out, *a.frame(i), a.frame(i)->frameId, n);
    int gi = b.lowerBound(bFrom);
    if (gi < b.numFrames() && b.frame(gi)->frameId == bFrom) {
        while (gi < b.numFrames() && b.frame(gi)->frameId == bFrom) ++gi;
    }
    if (gi >= b.numFrames()) return true;

    // e: the id the rest of b starts from; -1 when a has no frame to give it.
    int e = i < a.numFrames() ? a.frame(i)->frameId : -1;
    const float span = static_cast<float>(static_cast<long long>(aTo) - aFrom);
    while (e != -1 && e < aTo) {
        if (callback && !callback(animation, &out, userData, e)) return false;
        // The callback may have changed a or b: what it took away is not read.
        if (gi >= b.numFrames()) return true;
        if (i >= a.numFrames()) {
            e = -1;
            break;
        }
        BaFrame f(e, n);
        float w = static_cast<float>(static_cast<long long>(e) - aFrom) / span;
        if (easing) w = easing->evaluate(w);
        BaFrameInterpolate(w, f, *a.frame(i), *b.frame(gi), through, false);
        // The blended frame belongs to neither take: no tags, no timecode.
        f.tags.reset();
        f.masterTimecode.setNull();
        out.appendFrame(f);
        // Frames sharing an id are stepped over as one.
        for (int id = a.frame(i)->frameId; i < a.numFrames() && a.frame(i)->frameId == id;) ++i;
        for (int id = b.frame(gi)->frameId; gi < b.numFrames() && b.frame(gi)->frameId == id;) ++gi;
        if (gi >= b.numFrames()) return true;
        e = i < a.numFrames() ? a.frame(i)->frameId : -1;
    }
    if (e == -1) {
        // Nothing of a to continue from: b goes on right after the last frame written.
        e = out.numFrames() > 0 ? LastFrameId(out) + 1 : aFrom + 1;
    }
    const int g = b.frame(gi)->frameId;
    if (e < 1 || static_cast<long long>(e) + (static_cast<long long>(LastFrameId(b)) - g) > BaMaxFrameCount) {
        out.clear();
        BtError("The spliced motion would number frames outside 1 to %d.", BaMaxFrameCount);
        return false;
    }
    // Of b's frames sharing an id only the first goes on, so that no id is written twice.
    for (int previous = -1; gi < b.numFrames(); ++gi) {
        int id = b.frame(gi)->frameId;
        if (id == previous) continue;
        AppendRenumbered(out, *b.frame(gi), e + (id - g), n);
        previous = id;
    }
    return true;
}

int BagResampledFrameCount(int first, int last, float startStep, float endStep) {
    return BaResampledFrameCount(first, last, startStep, endStep);
}

bool BagAnimProgressCallback(BaAnimRecord*, BaMotion* out, void* progress, int frameId) {
    const auto* record = static_cast<const BagAnimProgressRecord*>(progress);
    if (!record || !record->function) return true;
    return record->function(record->anim, out, record->userData, frameId);
}

bool BagAnim::spliceMotion(BagAnim* target, int aFrom, int length, BagAnim* source, int bFrom,
                           BagAnimMotionCallback callback, void* userData, const BtInterpCurve* easing,
                           BtList<BagAnimSpliceInfo>* infos) {
    if (!target || !source || !SameShape(this, target) || !SameShape(this, source)) {
        BtError("The animation trees to splice do not have the same shape.");
        return false;
    }
    return SpliceTree(this, target, aFrom, length, source, bFrom, callback, userData, easing, infos);
}

bool BagAnim::copyMotionRange(int aFrom, int aTo, int bFrom, BagAnimMotionCallback callback, void* userData,
                              const BtInterpCurve* easing, BtList<BagAnimSpliceInfo>* infos) {
    // Parents first, children in order, each with the frames in its own numbering, with an
    // explicit stack: a deep tree of animations must not exhaust the call stack.
    struct Job {
        BagAnim* anim;
        int aFrom, aTo, bFrom;
    };
    std::vector<Job> stack{{this, aFrom, aTo, bFrom}};
    while (!stack.empty()) {
        const Job job = stack.back();
        stack.pop_back();
        if (!CopyOwnMotionRange(*job.anim, job.aFrom, job.aTo, job.bFrom, callback, userData, easing, infos))
            return false;
        for (auto it = job.anim->children.rbegin(); it != job.anim->children.rend(); ++it) {
            if (!*it) continue;  // an empty entry put in the list by hand
            const int offset = (*it)->frameOffset;
            stack.push_back({*it, Shifted(job.aFrom, offset), Shifted(job.aTo, offset), Shifted(job.bFrom, offset)});
        }
    }
    return true;
}

namespace {

// Runs run(resampler, out). The resampler empties out before it reads the motion: given the
// animation's own motion as out, the result is built aside and taken in when it succeeds (the
// own motion stays as it was when it fails).
template <class Run>
bool ResampleOwn(BagAnim& anim, BaMotion& out, BagAnimMotionCallback callback, void* userData, Run run) {
    BagAnimProgressRecord progress{&anim, callback, userData};
    const BaRangeResampler resampler(anim.motion(), anim.mapping(), BagAnimProgressCallback, &progress, nullptr);
    if (&out != anim.motion()) return run(resampler, out);
    BaMotion result;
    if (!run(resampler, result)) return false;
    TakeMotion(out, result);
    anim.rebuildFrameIndex();
    return true;
}

}  // namespace

bool BagAnim::resampleRange(int firstId, int lastId, int count, BaMotion& out, const BtInterpCurve* curve,
                            BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.resampleRange(firstId, lastId, count, into, curve);
    });
}

bool BagAnim::resampleRangeEased(int firstId, int lastId, int count, BaMotion& out, float startStep, float endStep,
                                 BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.resampleRangeEased(firstId, lastId, count, into, startStep, endStep);
    });
}

bool BagAnim::resampleRangeEased(int firstId, int lastId, BaMotion& out, float startStep, float endStep,
                                 BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.resampleRangeEased(firstId, lastId, into, startStep, endStep);
    });
}

bool BagAnim::stretchRange(int firstId, int lastId, BaMotion& out, const BtInterpCurve* curve, float newLength,
                           BagAnimMotionCallback callback, void* userData) {
    return ResampleOwn(*this, out, callback, userData, [&](const BaRangeResampler& r, BaMotion& into) {
        return r.stretchRange(firstId, lastId, into, curve, newLength);
    });
}

void BagAnim::updateFrameRate() {
    const BaMotion* own = motion();
    if (!own) {
        frameRate = -1.0f;
        return;
    }
    float rate = 0.0f;
    if (own->getFrameRate(&rate)) frameRate = rate > 0.0f ? rate : -1.0f;
}

namespace {

// A walk over an animation tree beside a motion-group tree of the same shape (child group i
// belongs to child animation i), with the frame numbers of each animation, with an explicit
// stack: a deep tree of animations must not exhaust the call stack. visit(anim, group,
// groupFrame, frame) -> false ends the walk, which then returns false. childGroup(group, i)
// gives child animation i's group, or null to leave that child out.
template <class Anim, class Group, class ChildGroup, class Visit>
bool WalkWithGroups(Anim* root, Group* group, int groupFrame, int frame, ChildGroup childGroup, Visit visit) {
    struct Job {
        Anim* anim;
        Group* group;
        int groupFrame, frame;
    };
    std::vector<Job> stack{{root, group, groupFrame, frame}};
    while (!stack.empty()) {
        const Job job = stack.back();
        stack.pop_back();
        if (!visit(job.anim, *job.group, job.groupFrame, job.frame)) return false;
        for (size_t i = job.anim->children.size(); i-- > 0;) {
            Anim* child = job.anim->children[i];
            Group* g = childGroup(*job.group, i);
            if (!child || !g) continue;  // an empty entry put in the list by hand
            const int offset = child->frameOffset;
            stack.push_back({child, g, Shifted(job.groupFrame, offset), Shifted(job.frame, offset)});
        }
    }
    return true;
}

// Child group i of a group, or null when the group has none.
template <class Group>
Group* ChildGroupAt(Group& group, size_t i) {
    return static_cast<int>(i) < group.children.count ? group.children.data[i].group.get() : nullptr;
}

// The motions the animations of a tree play without owning them. A snapshot that replaces or
// frees a group motion one of them plays (the caller may have set a snapshot's motion to be
// played, at any node) first hands that motion over to the animation, so that it plays on
// what it played and the group frees nothing in use.
class PlayedMotions {
public:
    explicit PlayedMotions(const BagAnim* root) {
        std::vector<const BagAnim*> stack{root};
        while (!stack.empty()) {
            const BagAnim* a = stack.back();
            stack.pop_back();
            if (!a) continue;
            if (a->animMotion && !a->ownedMotion) m_players.emplace(a->animMotion, const_cast<BagAnim*>(a));
            for (const BagAnim* c : a->children) stack.push_back(c);
        }
    }

    // Before held is replaced or freed.
    void release(std::unique_ptr<BaMotion>& held) {
        if (!held) return;
        const auto it = m_players.find(held.get());
        if (it == m_players.end()) return;
        it->second->ownedMotion = std::move(held);
        m_players.erase(it);
    }

    // Before a whole group subtree is freed.
    void releaseTree(BaMotionGroup& group) {
        std::vector<BaMotionGroup*> stack{&group};
        while (!stack.empty()) {
            BaMotionGroup* g = stack.back();
            stack.pop_back();
            release(g->motion);
            for (int i = 0; i < g->children.count; ++i)
                if (BaMotionGroup* c = g->children.data[i].group.get()) stack.push_back(c);
        }
    }

private:
    std::unordered_map<const BaMotion*, BagAnim*> m_players;
};

// Sizes a group's child array to the animation's children (new entries are new empty groups).
void SizeChildGroups(BaMotionGroup& group, const BagAnim* anim, PlayedMotions& played) {
    const int n = static_cast<int>(anim->children.size());
    for (int i = n; i < group.children.count; ++i)
        if (BaMotionGroup* c = group.children.data[i].group.get()) played.releaseTree(*c);
    group.children.setCount(n);
}

}  // namespace

void BagAnim::saveMotions(BaMotionGroup& group) const {
    PlayedMotions played(this);
    WalkWithGroups(this, &group, 0, 0, ChildGroupAt<BaMotionGroup>, [&](const BagAnim* a, BaMotionGroup& g, int, int) {
        SizeChildGroups(g, a, played);
        if (const BaMotion* own = a->motion()) {
            // A group motion the animation plays already is what a copy would be: replacing
            // it would free the motion under the animation.
            if (g.motion.get() != own) {
                played.release(g.motion);
                g.setMotion(*own);
            }
        } else {
            played.release(g.motion);
            g.clearMotion();
        }
        return true;
    });
}

void BagAnim::restoreMotions(const BaMotionGroup& group) {
    WalkWithGroups(this, &group, 0, 0, ChildGroupAt<const BaMotionGroup>,
                   [](BagAnim* a, const BaMotionGroup& g, int, int) {
                       BaMotion* own = a->motion();
                       if (own && g.motion) {
                           AssignMotion(*own, *g.motion);
                           a->rebuildFrameIndex();
                       }
                       return true;
                   });
}

void BagAnim::saveFrame(BaMotionGroup& group, int frame) const {
    PlayedMotions played(this);
    WalkWithGroups(this, &group, frame, frame, ChildGroupAt<BaMotionGroup>,
                   [&](const BagAnim* a, BaMotionGroup& g, int, int f) {
                       SizeChildGroups(g, a, played);
                       const BaMotion* own = a->motion();
                       if (!own) {
                           played.release(g.motion);
                           g.clearMotion();
                           return true;
                       }
                       auto snapshot = std::make_unique<BaMotion>();
                       snapshot->numSysVars = own->numSysVars;
                       if (const BaFrame* saved = own->findFrame(f)) snapshot->appendFrame(*saved);
                       // An animation of the tree that plays the group's motion takes it over, so
                       // that the snapshot replacing it in the group frees nothing it plays.
                       // (Only ownership moves; the animation plays what it played.)
                       played.release(g.motion);
                       g.motion = std::move(snapshot);
                       return true;
                   });
}

void BagAnim::restoreFrame(const BaMotionGroup& group, int groupFrame, int frame) {
    WalkWithGroups(this, &group, groupFrame, frame, ChildGroupAt<const BaMotionGroup>,
                   [](BagAnim* a, const BaMotionGroup& g, int gf, int f) {
                       BaMotion* own = a->motion();
                       if (!own || !g.motion || !own->findFrame(f)) return true;
                       const BaFrame* saved = g.motion->findFrame(gf);
                       if (!saved) return true;
                       BaFrame copy(*saved);
                       copy.frameId = f;
                       own->setFrame(copy);
                       return true;
                   });
}

bool BagAnim::matchesFrame(const BaMotionGroup& group, int groupFrame, int frame) const {
    // A child without a group of its own is compared with an empty one. Each child's group
    // frame is shifted by its offset as its frame is: saveFrame numbers a child's snapshot
    // in the child's own frames, so an unshifted group frame would find nothing there and
    // an unchanged tree with offset children would not match its own snapshot.
    static const BaMotionGroup noGroup;
    auto childGroup = [](const BaMotionGroup& g, size_t i) -> const BaMotionGroup* {
        const BaMotionGroup* c = ChildGroupAt(g, i);
        return c ? c : &noGroup;
    };
    return WalkWithGroups(this, &group, groupFrame, frame, childGroup,
                          [](const BagAnim* a, const BaMotionGroup& g, int gf, int f) {
                              const BaMotion* own = a->motion();
                              if (!own) return true;
                              const BaFrame* saved = g.motion ? g.motion->findFrame(gf) : nullptr;
                              const BaFrame* current = own->findFrame(f);
                              if (!saved) return current == nullptr;
                              if (!current) return false;
                              if (gf == f) return *current == *saved;
                              BaFrame renumbered(*saved);
                              renumbered.frameId = f;
                              return *current == renumbered;
                          });
}

