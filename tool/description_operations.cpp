#include "tool/description_operations.h"

#include <iostream>
#include <map>

#include "modeldata/md_model.h"
#include "toolkit/message_list.h"
#include "toolkit/str_matcher.h"
#include "toolkit/str_util.h"

// Every step prints the global messages and ends the run on an error, so the output file
// is written only after the load and the work succeeded; the description's save replaces
// the target only once the whole file is written.

namespace {

void LoadDescription(BaMDModel& md, const char* path) {
    md.load(path, true);
    EndRunOnError();
}

int SaveDescription(BaMDModel& md, const char* path) {
    // An edit that overflowed is refused by the save before anything is written.
    md.save(path);
    EndRunOnError();
    return 0;
}

// A glob over the whole name, case-sensitive; an invalid one ends the run.
void CompileBodyPattern(BtStrMatcher& matcher, const char* pattern) {
    matcher.setPattern(pattern, true, false);
    if (!matcher.isValid()) {
        BtError("Invalid name pattern.");
        EndRunOnError();
    }
}

// Calls edit for every BODY whose name matches, in record order, then writes the count.
template <class Edit>
void EditMatchingBodies(BaMDModel& md, const char* pattern, Edit edit) {
    BtStrMatcher matcher;
    CompileBodyPattern(matcher, pattern);
    long matches = 0;
    for (int i = 0; i < md.bodies.count; ++i) {
        BaMDBody* body = md.bodies.data[i];
        if (body == nullptr || !matcher.match(body->name.c_str())) continue;
        edit(*body);
        ++matches;
    }
    std::cerr << matches << " matches.\n";
}

}  // namespace

int RunSetBaseTx(const SetBaseTxArgs& args) {
    BaMDModel md;
    LoadDescription(md, args.imdl);
    EditMatchingBodies(md, args.pattern, [&](BaMDBody& body) { body.coordSystem.translation[0] = args.value; });
    return SaveDescription(md, args.omdl);
}

int RunSetBaseRot(const SetBaseRotArgs& args) {
    BaMDModel md;
    LoadDescription(md, args.imdl);
    EditMatchingBodies(md, args.pattern, [&](BaMDBody& body) {
        // Radians as given: the description holds angles without unit conversion.
        body.coordSystem.rotation[0] = args.rx;
        body.coordSystem.rotation[1] = args.ry;
        body.coordSystem.rotation[2] = args.rz;
    });
    return SaveDescription(md, args.omdl);
}

int RunStripGeo(const ModelFiles& files) {
    BaMDModel md;
    LoadDescription(md, files.imdl);
    md.clearGeometry();
    md.removeUnusedMaterials();
    EndRunOnError();
    return SaveDescription(md, files.omdl);
}

int RunUnflex(const ModelFiles& files) {
    BaMDModel md;
    LoadDescription(md, files.imdl);
    for (int i = 0; i < md.vertexSets.count; ++i) {
        if (md.vertexSets.data[i] != nullptr) md.vertexSets.data[i]->clearEffects();
    }
    return SaveDescription(md, files.omdl);
}

int RunUntexture(const ModelFiles& files) {
    BaMDModel md;
    LoadDescription(md, files.imdl);
    for (int i = 0; i < md.geometries.count; ++i) {
        if (md.geometries.data[i] != nullptr) md.geometries.data[i]->removeTextures();
    }
    return SaveDescription(md, files.omdl);
}

int RunRenumber(const RenumberArgs& args) {
    BaMDModel md;
    LoadDescription(md, args.imdl);
    // The record of the reference body (a root with geometry, or with a name or frame of
    // its own) is how the readers find body 0: it keeps ID 0, whichever way the others are
    // numbered, or it would read back as an ordinary body beside a second root.
    const int reference = md.referenceBodyIndex();
    if (args.matchModel == nullptr) {
        int id = 0;
        for (int i = 0; i < md.bodies.count; ++i) {
            if (md.bodies.data[i] != nullptr && i != reference) md.bodies.data[i]->id.set(++id);
        }
        return SaveDescription(md, args.omdl);
    }

    {
        // Released before the save: only its ids are needed.
        BaMDModel match;
        LoadDescription(match, args.matchModel);
        // The first body of each name, as a look-up by name finds it, without a search per body.
        // The reference body pairs with the reference body only (the match model has one
        // whether or not it writes a record for it), never with an ordinary body by name.
        const int matchReference = match.referenceBodyIndex();
        std::map<BtStr, const BaMDBody*> byName;
        for (int i = 0; i < match.bodies.count; ++i) {
            const BaMDBody* body = match.bodies.data[i];
            if (body != nullptr && i != matchReference) byName.emplace(body->name, body);
        }
        for (int i = 0; i < md.bodies.count; ++i) {
            BaMDBody* body = md.bodies.data[i];
            if (body == nullptr || i == reference) continue;
            auto found = byName.find(body->name);
            const BaMDBody* other = found == byName.end() ? nullptr : found->second;
            // Plain texts, not formats: a "%" in a body name is printed as it is.
            if (other == nullptr) {
                BtError("No body with name " + body->name + " in the match model\n");
                break;
            }
            if (other->id.isUnset()) {
                BtError("Body " + body->name + " has no id in the match model\n");
                break;
            }
            body->id.set(other->id.get());
        }
        EndRunOnError();
    }
    return SaveDescription(md, args.omdl);
}

int RunAddPrefix(const AddPrefixArgs& args) {
    // A prefix the reader would refuse in a body name makes an output that cannot be read.
    if (!BaMDBodyNameTextValid(args.prefix)) {
        BtError("Body name prefix \"%s\" has invalid characters.", BtBriefQuote(BtStr(args.prefix)).c_str());
        EndRunOnError();
    }
    BaMDModel md;
    LoadDescription(md, args.imdl);
    std::map<BtStr, BtStr> names;
    for (int i = 0; i < md.bodies.count; ++i) {
        const BaMDBody* body = md.bodies.data[i];
        if (body == nullptr) continue;
        BtStr renamed = args.prefix + body->name;
        // A body named like the parent word of root bodies would make its children roots
        // when the output is read.
        if (BaMDIsReservedBodyName(renamed)) {
            BtError("The prefix \"%s\" turns body \"%s\" into the reserved name \"%s\".",
                    BtBriefQuote(BtStr(args.prefix)).c_str(), BtBriefQuote(body->name).c_str(), renamed.c_str());
            EndRunOnError();
        }
        names.emplace(body->name, renamed);
    }
    md.renameBodies(names);
    return SaveDescription(md, args.omdl);
}
