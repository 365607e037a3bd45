#include "modeldata/body_table.h"

#include <istream>
#include <ostream>
#include <vector>

#include "modeldata/md_error_watch.h"
#include "modeldata/model_data.h"
#include "toolkit/app_dirs.h"
#include "toolkit/message_list.h"

BaBodyObjTable::BaBodyObjTable(const BtDArray<BaBodyObj*>& source) {
    assign(source);
}

BaBodyObjTable::~BaBodyObjTable() {
    deleteBodies();
}

bool BaBodyObjTable::assign(const BtDArray<BaBodyObj*>& source) {
    if (&source == this) {
        // Entries a caller set by hand count too.
        countBodies();
        return linkTree();
    }
    // The copies are made before the old nodes go: the source may point at them.
    std::vector<BaBodyObj*> copies(static_cast<size_t>(source.count > 0 ? source.count : 0), nullptr);
    for (size_t i = 0; i < copies.size(); ++i) {
        const BaBodyObj* node = source.data[i];
        if (node) copies[i] = new BaBodyObj(*node);
    }
    deleteBodies();
    setCount(static_cast<int>(copies.size()));
    for (int i = 0; i < count; ++i) data[i] = copies[static_cast<size_t>(i)];
    countBodies();
    return linkTree();
}

bool BaBodyObjTable::linkTree() {
    // Links made by an earlier call are dropped, so that children are never listed twice.
    for (int i = 0; i < count; ++i) {
        if (!data[i]) continue;
        data[i]->setParent(nullptr);
        data[i]->clearChildren();
    }
    for (int i = 1; i < count; ++i) {
        BaBodyObj* node = data[i];
        if (!node) continue;
        const int parentId = node->parentId();
        if (parentId < 0) {
            BtError("Body %d has an invalid parent id.", node->id());
            deleteBodies();
            return false;
        }
        if (parentId >= count || !data[parentId]) {
            BtError("Could not find parent body %d for child body %d.", parentId, node->id());
            deleteBodies();
            return false;
        }
        node->setParent(data[parentId]);
        data[parentId]->addChild(node);
    }
    // Parent ids that lead round in a cycle never reach entry 0: every walk of the tree
    // would go round for ever.
    std::vector<char> state(static_cast<size_t>(count > 0 ? count : 0), 0);  // 1 on the path, 2 reaches entry 0
    std::vector<int> path;
    for (int i = 1; i < count; ++i) {
        if (!data[i] || state[static_cast<size_t>(i)]) continue;
        path.clear();
        int cur = i;
        while (cur != 0 && state[static_cast<size_t>(cur)] == 0) {
            state[static_cast<size_t>(cur)] = 1;
            path.push_back(cur);
            cur = data[cur]->parentId();
        }
        if (cur != 0 && state[static_cast<size_t>(cur)] == 1) {
            BtError("Body %d has an invalid parent id.", data[cur]->id());
            deleteBodies();
            return false;
        }
        for (int p : path) state[static_cast<size_t>(p)] = 2;
    }
    return true;
}

void BaBodyObjTable::deleteBodies() {
    for (int i = 0; i < count; ++i) delete data[i];
    clear();
    numBodies = 0;
}

void BaBodyObjTable::countBodies() {
    numBodies = 0;
    for (int i = 0; i < count; ++i)
        if (data[i]) ++numBodies;
}

bool BaBodyObjTable::load(const char* path) {
    BaModelData model;
    // An error the caller left pending is not the load's: only a new one stops it.
    const BaMDErrorWatch loading;
    if (!model.load(path) || loading.posted()) return false;
    model.fillBodyObjTable(*this);
    return true;
}

bool BaBodyObjTable::read(std::istream& in) {
    BaModelData model;
    // An error the caller left pending is not the read's: only a new one stops it.
    const BaMDErrorWatch reading;
    if (!model.read(in, BtModelDir()) || reading.posted()) return false;
    model.fillBodyObjTable(*this);
    return true;
}

std::ostream& operator<<(std::ostream& out, const BaBodyObjTable& table) {
    for (int i = 0; i < table.count; ++i)
        if (table.data[i]) out << *table.data[i];
    return out;
}

void BaModelData::fillBodyObjTable(BaBodyObjTable& table) const {
    BtDArray<BaBodyObj*> nodes(bodies.count, nullptr);
    bool failed = false;
    for (int i = 0; i < bodies.count && !failed; ++i) {
        if (!bodies.data[i]) continue;
        auto* node = new (std::nothrow) BaBodyObj;
        if (!BaCheckAllocation(node)) {
            failed = true;
            break;
        }
        BaCopyBodyNode(*bodies.data[i], *node);
        nodes.data[i] = node;
    }
    if (!failed) table.assign(nodes);
    for (int i = 0; i < nodes.count; ++i) delete nodes.data[i];
}
