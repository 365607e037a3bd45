// Frame range finders: which frames of an animated model, and of a tree of them, hold data.
// The searches are written once against four virtual operations; BagDefaultRangeFinder
// answers those from the animation's motion frames.
#pragma once

#include <map>
#include <utility>

class BagAnim;

class BagRangeFinder {
public:
    virtual ~BagRangeFinder() = default;

    virtual int firstFrame(BagAnim* anim);
    virtual int lastFrame(BagAnim* anim);
    virtual bool hasFrames(BagAnim* anim) = 0;
    virtual int previousFrame(BagAnim* anim, int frame) = 0;
    virtual int nextFrame(BagAnim* anim, int frame) = 0;
    // The last frame with data. The default finder's lastFrameInTree relies on nextFrame
    // finding a frame after f exactly when f is below it; a finder of its own need not keep
    // that, and its lastFrameInTree follows the plain steps over these operations.
    virtual int findLastFrame(BagAnim* anim) = 0;

    bool hasFrame(BagAnim* anim, int frame);
    int stepFrames(BagAnim* anim, int frame, int count);
    // direction 0 prefers the later frame on a tie, 1 the earlier; a tie with any other value
    // posts "Invalid search direction." and gives -1: a library reports a caller's bad
    // argument on the message list rather than ending the caller's process.
    int nearestFrame(BagAnim* anim, int frame, int direction);

    int previousFrameInTree(BagAnim* anim, int frame);
    int nextFrameInTree(BagAnim* anim, int frame);
    bool hasFrameInTree(BagAnim* anim, int frame);
    int stepFramesInTree(BagAnim* anim, int frame, int count);
    int firstFrameInTree(BagAnim* anim);
    int lastFrameInTree(BagAnim* anim);
    int countFramesInTree(BagAnim* anim, int from, int to);
    int nearestFrameInTree(BagAnim* anim, int frame, int direction);
    // (first, last) of anim and every descendant; entries already present stay.
    void frameRangesInTree(std::map<BagAnim*, std::pair<int, int>>& ranges, BagAnim* anim);

private:
    int lastFrameInTreeStepwise(BagAnim* anim);
};

class BagDefaultRangeFinder : public BagRangeFinder {
public:
    bool hasFrames(BagAnim* anim) override;
    int previousFrame(BagAnim* anim, int frame) override;
    int nextFrame(BagAnim* anim, int frame) override;
    int findLastFrame(BagAnim* anim) override;
};
