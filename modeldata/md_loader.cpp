// Loading model descriptions from files: open (compressed or not), header check, read,
// the INCLUDE processing with its merge of sub-models, and the include chain.
#include "modeldata/md_loader.h"

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "modeldata/md_error_watch.h"
#include "modeldata/md_sections.h"
#include "toolkit/comp_stream.h"
#include "toolkit/comp_stream_open.h"
#include "toolkit/file.h"
#include "toolkit/include_chain.h"
#include "toolkit/matrix.h"
#include "toolkit/message_list.h"
#include "toolkit/str_util.h"

namespace {

// ---------------------------------------------------------------------------------------
// The include chain.

BtIncludeChain& chain() {
    static BtIncludeChain files("model description", "model descriptions", BaMDIncludeChain::kMaxDepth);
    static const bool bounded = (files.setLoadLimit(BaMDIncludeChain::kMaxLoaded, "sub-models"), true);
    (void)bounded;
    return files;
}

// ---------------------------------------------------------------------------------------
// Merging.

class NameSet {
public:
    bool contains(const BtStr& name) const { return !name.isNull() && m_names.count(std::string(name.c_str())) != 0; }
    void add(const BtStr& name) {
        if (!name.isNull()) m_names.insert(std::string(name.c_str()));
    }

private:
    std::unordered_set<std::string> m_names;
};

NameSet materialNames(const BaMDModel& model) {
    NameSet names;
    for (int i = 0; i < model.materials.count; ++i)
        if (model.materials.data[i]) names.add(model.materials.data[i]->name);
    return names;
}

// Moves every record of `from` to the end of `to` (the merge's working copy is thrown
// away afterwards, so its records need not be copied once more).
template <class T>
void moveRecords(BtDArray<T*>& from, BtDArray<T*>& to) {
    for (int i = 0; i < from.count; ++i) {
        if (!from.data[i]) continue;
        to.append(from.data[i]);
        from.data[i] = nullptr;
    }
    from.clear();
}

// A vertex set of the working copy named like one of the including model's (the sets of
// both reference bodies are named after it) takes the first free numbered name, and its
// geometries follow: the reader finds a set by the first record of its name.
void renameClashingVertexSets(const BaMDModel& model, BaMDModel& work) {
    NameSet taken;
    for (int i = 0; i < model.vertexSets.count; ++i)
        if (model.vertexSets.data[i]) taken.add(model.vertexSets.data[i]->name);
    NameSet theirs;
    for (int i = 0; i < work.vertexSets.count; ++i)
        if (work.vertexSets.data[i]) theirs.add(work.vertexSets.data[i]->name);
    for (int i = 0; i < work.vertexSets.count; ++i) {
        BaMDVertices* set = work.vertexSets.data[i];
        if (!set || !taken.contains(set->name)) continue;
        const BtStr old = set->name;
        BtStr name;
        for (long n = 2;; ++n) {
            name = old;
            name.appendFormat("_%ld", n);
            if (!taken.contains(name) && !theirs.contains(name)) break;
        }
        set->name = name;
        theirs.add(name);
        for (int g = 0; g < work.geometries.count; ++g)
            if (BaMDGeometry* geometry = work.geometries.data[g]; geometry && geometry->vertices == old)
                geometry->vertices = name;
    }
}

// The bodies the sub-model hangs on its reference body keep their world frames on the
// including root when the two reference bodies are placed apart (a reference body without
// record is the identity): the sub-model's reference frame seen from the including one is
// carried into the frame of each body that hangs on it and its record dropped, or, with a
// suffix, into its record, which stays as an ordinary body. A reference body with geometry
// merged without a suffix is left to the caller (joined or refused). False after an error.
bool carryReferenceFrame(const BaMDModel& model, BaMDModel& work, bool suffixed) {
    const int theirs = work.referenceBodyIndex();
    const int ours = model.referenceBodyIndex();
    BtCoordSystem ourFrame = BtCoordSystem::identity, theirFrame = BtCoordSystem::identity;
    if (ours >= 0) model.bodies.data[ours]->getCoordSystem(ourFrame);
    if (theirs >= 0) work.bodies.data[theirs]->getCoordSystem(theirFrame);
    if (ourFrame == theirFrame) return true;
    const BtStr theirName = theirs >= 0 ? work.bodies.data[theirs]->name : BtStr();
    if (theirs >= 0 && !suffixed)
        for (int g = 0; g < work.geometries.count; ++g)
            if (work.geometries.data[g] && work.geometries.data[g]->body == theirName) return true;
    BtCoordSystem inverse, carry;
    inverse.setRigidInverse(ourFrame);
    carry.setProduct(theirFrame, inverse);
    auto carryInto = [&](BaMDBody& body) {
        BtCoordSystem frame, carried;
        body.getCoordSystem(frame);
        carried.setProduct(frame, carry);
        return BaMDBodyFrameRecord(carried, body.name, body.coordSystem);
    };
    if (theirs >= 0 && suffixed) {
        BaMDBody& reference = *work.bodies.data[theirs];
        return BaMDBodyFrameRecord(carry, reference.name, reference.coordSystem);
    }
    for (int i = 0; i < work.bodies.count; ++i) {
        BaMDBody* body = work.bodies.data[i];
        if (!body || i == theirs) continue;
        if (!BaMDIsReservedBodyName(body->parentName) && !(theirs >= 0 && body->parentName == theirName)) continue;
        if (!carryInto(*body)) return false;
        body->parentName = "GLOBAL";
    }
    if (theirs >= 0) {
        delete work.bodies.data[theirs];
        work.bodies.data[theirs] = nullptr;
    }
    return true;
}

// The merge with `work` as the working copy, which it changes and empties.
void mergeWorkingCopy(BaMDModel& model, BaMDModel& work, int bodyIdOffset, const char* suffix) {
    // Materials.
    NameSet inModel = materialNames(model);
    NameSet inWork = materialNames(work);
    for (int i = 0; i < work.materials.count; ++i) {
        BaMDMaterial* m = work.materials.data[i];
        if (!m) continue;
        BtStr original = m->name;
        BtStr equal = model.equalMaterialName(*m, true);
        if (!equal.isNull() && equal == original) continue;  // already there under its name
        BtStr name = original;
        bool suffixed = false;
        if (suffix && inModel.contains(name)) {
            name = name + suffix;
            suffixed = true;
        }
        if (inModel.contains(name) || (suffixed && inWork.contains(name))) {
            // The first free numbered name; one the working copy already uses is not free
            // either, or renaming into it would mix up the two materials' groups.
            BtStr base = name;
            for (long n = 2;; ++n) {
                BtStr candidate = base;
                candidate.appendFormat("_%ld", n);
                if (!inModel.contains(candidate) && !(candidate != original && inWork.contains(candidate))) {
                    name = candidate;
                    break;
                }
            }
        }
        BaMDMaterial copy(*m);
        copy.name = name;
        model.addMaterial(copy);
        inModel.add(name);
        if (name != original) {
            work.renameMaterial(original, name.c_str());
            inWork.add(name);
        }
    }

    // The reference body. Its record (what a root with geometry, or with a name or frame of
    // its own, is saved with) would otherwise come in as an ordinary body that takes the
    // reference body's name: a model that no operation can read again. Without a suffix the
    // sub-model's root is the including model's root, as it is for the sub-model's top
    // bodies, so its geometry joins the including model's reference body; a suffix keeps
    // it apart as an ordinary body, as before.
    int keptReference = -1;
    if (!carryReferenceFrame(model, work, suffix && suffix[0])) return;
    if (!(suffix && suffix[0])) {
        const int theirs = work.referenceBodyIndex();
        const int ours = model.referenceBodyIndex();
        if (theirs >= 0 && ours < 0) {
            // The including model's root has no record yet: this one describes it.
            keptReference = theirs;
        } else if (theirs >= 0) {
            BtCoordSystem ourFrame, theirFrame;
            model.bodies.data[ours]->getCoordSystem(ourFrame);
            work.bodies.data[theirs]->getCoordSystem(theirFrame);
            if (!(ourFrame == theirFrame)) {
                BtError("The included model's reference body has another frame than the including model's; "
                        "include it with a body name suffix.");
                return;
            }
            const BtStr theirName = work.bodies.data[theirs]->name;
            const BtStr ourName = model.bodies.data[ours]->name;
            delete work.bodies.data[theirs];
            work.bodies.data[theirs] = nullptr;
            if (theirName != ourName) work.renameBodies({{theirName, ourName}});
        }
    }

    // Body names and ids.
    std::map<BtStr, BtStr> names;
    for (int i = 0; i < work.bodies.count; ++i) {
        const BaMDBody* body = work.bodies.data[i];
        if (!body || body->name.isNull()) continue;
        names[body->name] = suffix ? body->name + suffix : body->name;
        if (BaMDIsReservedBodyName(names[body->name])) {
            BtError("The suffix \"%s\" turns body \"%s\" into the reserved name \"%s\".",
                    BtBriefQuote(BtStr(suffix)).c_str(), BtBriefQuote(body->name).c_str(),
                    names[body->name].c_str());
            return;
        }
    }
    work.renameBodies(names);
    for (int i = 0; i < work.bodies.count; ++i) {
        BaMDBody* body = work.bodies.data[i];
        // Ids from the file may be anywhere in the int range: the sum wraps, never overflows.
        if (body && body->id.isSet() && i != keptReference) body->id.set(BaMDAddIndex(body->id.get(), bodyIdOffset));
    }
    renameClashingVertexSets(model, work);

    // Clashes with the including description end the merge.
    BaCheckDuplicateBodyIds(model, work);
    if (BtHasGlobalError()) return;
    BaCheckDuplicateBodyNames(model, work);
    if (BtHasGlobalError()) return;

    moveRecords(work.bodies, model.bodies);
    moveRecords(work.geometries, model.geometries);
    moveRecords(work.vertexSets, model.vertexSets);
    moveRecords(work.sliderGroups, model.sliderGroups);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// BaMDIncludeChain

BaMDIncludeChain::Entry::Entry() : m_entry(std::make_unique<BtIncludeChain::Entry>(chain())) {}

BaMDIncludeChain::Entry::~Entry() = default;

bool BaMDIncludeChain::Entry::enter(const char* path) {
    return m_entry->enter(path);
}

int BaMDIncludeChain::depth() {
    return chain().depth();
}

// ---------------------------------------------------------------------------------------
// Merge checks and the merge.

void BaCheckDuplicateBodyIds(const BaMDModel& model, const BaMDModel& sub) {
    std::unordered_set<int> ids;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaMDBody* b = model.bodies.data[i];
        if (b && b->id.isSet()) ids.insert(b->id.get());
    }
    for (int i = 0; i < sub.bodies.count; ++i) {
        const BaMDBody* b = sub.bodies.data[i];
        if (!b || b->id.isUnset()) continue;
        if (ids.count(b->id.get())) {
            BtError("Duplicate body id %d.", b->id.get());
            return;
        }
    }
}

void BaCheckDuplicateBodyNames(const BaMDModel& model, const BaMDModel& sub) {
    NameSet names;
    bool nullName = false;
    for (int i = 0; i < model.bodies.count; ++i) {
        const BaMDBody* b = model.bodies.data[i];
        if (!b) continue;
        if (b->name.isNull())
            nullName = true;
        else
            names.add(b->name);
    }
    for (int i = 0; i < sub.bodies.count; ++i) {
        const BaMDBody* b = sub.bodies.data[i];
        if (!b) continue;
        if (b->name.isNull() ? nullName : names.contains(b->name)) {
            BtError(BtStr("Duplicate body name ") + BtBriefQuote(b->name) + ".");
            return;
        }
    }
}

namespace {
// The ids an include gives its bodies must stay ids: a sum beyond the int range would
// wrap into another body's id (or a negative one).
bool offsetIdsFit(const BaMDModel& sub, int offset, const BtStr& fileName) {
    for (int b = 0; b < sub.bodies.count; ++b) {
        const BaMDBody* body = sub.bodies.data[b];
        if (!body || !body->id.isSet()) continue;
        long long id = static_cast<long long>(body->id.get()) + offset;
        if (id < INT_MIN || id > INT_MAX) {
            if (fileName.isNull() || fileName.length() == 0)
                BtError("Body ID %d plus BODY_ID_OFFSET %d is out of range.", body->id.get(), offset);
            else
                BtError("Body ID %d plus BODY_ID_OFFSET %d in the include of '%s' is out of range.", body->id.get(),
                        offset, fileName.c_str());
            return false;
        }
    }
    return true;
}
}  // namespace

void BaIncludeSubModel(BaMDModel& model, const BaMDModel& sub, int bodyIdOffset, const char* bodyNameSuffix) {
    // The clash checks judge the newest message: an error the caller left pending (a part
    // that failed to load) is not the merge's, and the sub-model is merged all the same.
    const BtMessageScope scope;
    if (!offsetIdsFit(sub, bodyIdOffset, BtStr())) return;
    BaMDModel work(sub);
    mergeWorkingCopy(model, work, bodyIdOffset, bodyNameSuffix);
}

// ---------------------------------------------------------------------------------------
// Loading.

bool BaMDModel::load(const char* pathArg, bool withIncludes) {
    if (!pathArg) {
        BtError("Unable to open '%s'.", "");
        return false;
    }
    // The path may be text this description holds, which the read below replaces.
    const std::string pathCopy(pathArg);
    const char* path = pathCopy.c_str();
    BtCompIFStream in;
    BaMDErrorWatch opening;
    BtOpenOwn(in, path, BtGlobalMessages);
    if (opening.posted()) return false;
    if (!in.good()) {
        BtError("Unable to open '%s'.", path);
        return false;
    }
    BtStr dir = BtFileDirName(path);
    if (dir.isNull()) dir = ".";
    // Only what the read posts fails it, not an error the caller left pending.
    BaMDErrorWatch reading;
    bool ok = readWithHeader(in, dir, withIncludes, BtStr(path));
    if (reading.posted()) {
        BtError("Unable to read '%s'.", path);
        ok = false;
    }
    if (ok && in.isCompressed() && in.good()) {
        // Taken from the cache: let the decompressor finish its output.
        char chunk[1 << 14];
        while (in.read(chunk, sizeof chunk)) {
        }
    }
    if (!in.close() && ok) {
        BtError("Unable to read '%s'.", path);
        ok = false;
    }
    return ok;
}

bool BaMDModel::readWithHeader(std::istream& in, const BtStr& dir, bool withIncludes, const BtStr& key) {
    if (!BaMDReadFileHeader(in, nullptr, BtGlobalMessages)) {
        BtError("File is not a valid %s.", BaMDFileIdentifier);
        return false;
    }
    return read(in, dir, withIncludes, key);
}

bool BaMDModel::readWithHeader(std::istream& in, const BtStr& dir, bool withIncludes) {
    return readWithHeader(in, dir, withIncludes, BtStr());
}

bool BaMDModel::processIncludes() {
    if (includes.count == 0) return true;
    // Every sub-model is loaded before any is merged.
    std::vector<std::unique_ptr<BaMDSubModel>> subs;
    for (int i = 0; i < includes.count; ++i) {
        const BaMDInclude* include = includes.data[i];
        if (!include) continue;
        std::unique_ptr<BaMDSubModel> sub(new BaMDSubModel);
        sub->bodyIdOffset = include->bodyIdOffset;
        sub->bodyNameSuffix = include->bodyNameSuffix;
        sub->load(include->fileName.isNull() ? nullptr : include->fileName.c_str(), true);
        sub->fileName = include->fileName;
        if (!BtHasGlobalError()) offsetIdsFit(*sub, sub->bodyIdOffset, sub->fileName);
        if (BtHasGlobalError()) {
            BtError("Unable to include sub-model.");
            return false;  // the INCLUDE records stay, nothing is merged
        }
        subs.push_back(std::move(sub));
    }
    clearIncludes();
    bool ok = true;
    for (std::unique_ptr<BaMDSubModel>& sub : subs) {
        const BtStr& suffix = sub->bodyNameSuffix;
        mergeWorkingCopy(*this, *sub, sub->bodyIdOffset, suffix.isNull() ? nullptr : suffix.c_str());
        if (BtHasGlobalError()) {
            BtError(BtStr("Unable to include file ") + sub->fileName + ".");
            ok = false;
        }
        sub.reset();
    }
    return ok;
}
