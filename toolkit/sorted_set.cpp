// Red-black insertion, freeing and in-order iteration of BtSortedSet.
#include "toolkit/sorted_set.h"

BtSortedSet::BtSortedSet() : iterations(new int(0)) {}

BtSortedSet::~BtSortedSet() {
    BtSortedSetFree(this, root, nullptr, nullptr);
    root = nullptr;
    count = 0;
    delete iterations;
    iterations = nullptr;
}

namespace {
struct ReleaseForward {
    BtSortedSetReleaseFn fn;
    void* arg;
};
void forwardRelease(void* element, void* arg) {
    auto* f = static_cast<ReleaseForward*>(arg);
    if (f->fn) f->fn(element, f->arg);
}
}  // namespace

void BtSortedSet::clear() {
    ReleaseForward f{releaseFn, releaseArg};
    // Detached first: a release function that looks in the set meets an empty one, never
    // the nodes being freed.
    BtSortedSetNode* tree = root;
    root = nullptr;
    count = 0;
    BtSortedSetFree(this, tree, forwardRelease, &f);
}

void BtSortedSetFree(BtSortedSet* set, BtSortedSetNode* node, BtSortedSetReleaseFn callback, void* arg) {
    // Depth is logarithmic in a red-black tree, so recursion stays shallow.
    if (!node) return;
    BtSortedSetFree(set, node->lesser, callback, arg);
    BtSortedSetFree(set, node->greater, callback, arg);
    if (callback) callback(node->data, arg);
    delete node;
}

void BtSortedSet::rotate(BtSortedSetNode* x, Side up, Side down) {
    BtSortedSetNode* y = x->*up;
    x->*up = y->*down;
    if (y->*down) (y->*down)->parent = x;
    y->parent = x->parent;
    if (!x->parent)
        root = y;
    else if (x == x->parent->lesser)
        x->parent->lesser = y;
    else
        x->parent->greater = y;
    y->*down = x;
    x->parent = y;
}

void BtSortedSet::insertLeaf(BtSortedSetNode* parent, bool asLesser, void* element) {
    BtSortedSetNode* z = new BtSortedSetNode;
    z->data = element;
    z->parent = parent;
    z->red = 1;
    if (!parent)
        root = z;
    else if (asLesser)
        parent->lesser = z;
    else
        parent->greater = z;
    ++count;

    // Restore: no red node has a red child, every path has the same number of black nodes.
    while (z->parent && z->parent->red) {
        BtSortedSetNode* p = z->parent;
        BtSortedSetNode* g = p->parent;  // exists: a red node is never the root
        // `near` is the side of g that holds p, `far` the other: the uncle's side.
        const Side near = p == g->lesser ? &BtSortedSetNode::lesser : &BtSortedSetNode::greater;
        const Side far = p == g->lesser ? &BtSortedSetNode::greater : &BtSortedSetNode::lesser;
        BtSortedSetNode* u = g->*far;
        if (u && u->red) {
            p->red = 0;
            u->red = 0;
            g->red = 1;
            z = g;
        } else {
            if (z == p->*far) {
                z = p;
                rotate(z, far, near);
                p = z->parent;
            }
            p->red = 0;
            g->red = 1;
            rotate(g, near, far);
        }
    }
    root->red = 0;
    root->parent = nullptr;
}

BtSortedSetIterator::~BtSortedSetIterator() {
    finish();
}

void BtSortedSetIterator::finish() {
    if (set && set->iterations) --*set->iterations;
    set = nullptr;
    node = nullptr;
}

void BtSortedSetIterator::begin(BtSortedSet* s) {
    finish();
    if (!s || !s->root) return;
    set = s;
    ++*s->iterations;
    BtSortedSetNode* n = s->root;
    while (n->lesser) n = n->lesser;
    node = n;
}

void* BtSortedSetIterator::next() {
    if (!node) return nullptr;
    void* d = node->data;
    BtSortedSetNode* n = node;
    if (n->greater) {
        n = n->greater;
        while (n->lesser) n = n->lesser;
    } else {
        BtSortedSetNode* p = n->parent;
        while (p && n == p->greater) {
            n = p;
            p = p->parent;
        }
        n = p;
    }
    node = n;
    if (!node) finish();
    return d;
}
