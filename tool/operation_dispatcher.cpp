/*
 * Turns the words after the operation word into each operation's argument struct and runs it. Each
 * Read… function takes its flags first, then its values in fixed order, from the shared cursor, so
 * a word's meaning depends on what was taken before it. kOperations pairs each operation word with
 * a function that reads its arguments and returns the run's exit status. RunOperation calls the
 * first entry whose word matches. Some readers finish with checkDone; ReadModelFiles leaves that
 * check to its caller.
 */
#include "tool/operation_dispatcher.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tool/operation_flow.h"
#include "toolkit/message_list.h"
#include "toolkit/str.h"

SetBaseTxArgs ReadSetBaseTxArgs(ArgCursor& cursor) {
    SetBaseTxArgs args;
    args.pattern = cursor.next("body name pattern");
    args.value = cursor.nextFloat("value");
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    cursor.checkDone();
    return args;
}

SetBaseRotArgs ReadSetBaseRotArgs(ArgCursor& cursor) {
    SetBaseRotArgs args;
    args.pattern = cursor.next("body name pattern");
    args.rx = cursor.nextFloat("rx");
    args.ry = cursor.nextFloat("ry");
    args.rz = cursor.nextFloat("rz");
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    cursor.checkDone();
    return args;
}

// Only two values are read and no check for leftover words is made, so a caller can read options
// before the files and call checkDone itself, as FixPolys and RemoveBodies do.
ModelFiles ReadModelFiles(ArgCursor& cursor) {
    ModelFiles files;
    files.imdl = cursor.next("imdl");
    files.omdl = cursor.next("omdl");
    return files;
}

AutoGsArgs ReadAutoGsArgs(ArgCursor& cursor) {
    AutoGsArgs args;
    args.imdl = cursor.next("imdl");
    args.idof = cursor.next("idof");
    args.ibmo = cursor.next("ibmo");
    args.omdl = cursor.next("omdl");
    // The odof value is optional: it is taken only when words remain, and stays null otherwise.
    args.odof = cursor.hasMore() ? cursor.next("odof") : nullptr;
    return args;
}

ScaleArgs ReadScaleArgs(ArgCursor& cursor) {
    ScaleArgs args;
    // A factor that does not read as a number would silently collapse the model to a
    // point, so it is checked like every other float value.
    args.factor = cursor.nextFloat("scale factor");
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    cursor.checkDone();
    return args;
}

RenumberArgs ReadRenumberArgs(ArgCursor& cursor) {
    RenumberArgs args;
    // The -match flag must come before imdl; when present, the next word is the match model,
    // otherwise matchModel is null.
    args.matchModel = cursor.takeFlag("-match") ? cursor.next("match model") : nullptr;
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    return args;
}

AddPrefixArgs ReadAddPrefixArgs(ArgCursor& cursor) {
    AddPrefixArgs args;
    args.prefix = cursor.next("prefix");
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    return args;
}

ExtractChainArgs ReadExtractChainArgs(ArgCursor& cursor) {
    ExtractChainArgs args;
    // Each flag is tested once, in this order, before the body name is read.
    args.renumberBodies = cursor.takeFlag("-renumber_bodies");
    args.renumberSysVars = cursor.takeFlag("-renumber_sysvars");
    args.globalize = cursor.takeFlag("-globalize");
    args.bodyName = cursor.next("body name");
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    args.idof = cursor.hasMore() ? cursor.next("idof") : nullptr;
    args.odof = cursor.hasMore() ? cursor.next("odof") : nullptr;
    // The idof and odof values are both optional, but an idof without an odof ends the run here,
    // before checkDone.
    if (args.idof != nullptr && args.odof == nullptr) {
        BtError("The parameter odof must be specified if idof is specified.");
        EndRunOnError();
    }
    cursor.checkDone();
    return args;
}

RemoveChainArgs ReadRemoveChainArgs(ArgCursor& cursor) {
    RemoveChainArgs args;
    args.keepGeo = cursor.takeFlag("-keep_geo");
    args.pattern = cursor.next("body name pattern");
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    return args;
}

RemoveBodiesOptions ReadRemoveBodiesOptions(ArgCursor& cursor) {
    RemoveBodiesOptions options;
    // Both flags may come in any order and may repeat. The loop stops at the first word that is
    // neither, and that word becomes the pattern.
    for (;;) {
        if (cursor.takeFlag("-move_geo_to_parent")) {
            options.moveGeoToParent = true;
        } else if (cursor.takeFlag("-preserve_child_global")) {
            options.preserveChildGlobal = true;
        } else {
            break;
        }
    }
    options.pattern = cursor.next("body name pattern");
    return options;
}

bool ReadReparentArgs(ArgCursor& cursor, ReparentArgs& args) {
    // The cursor reports a missing value on its error stream and lets the operation end
    // with status 1; only the first missing value is reported.
    if ((args.body = cursor.nextOrNull("body")) == nullptr) return false;
    if ((args.newParent = cursor.nextOrNull("new parent")) == nullptr) return false;
    if ((args.imdl = cursor.nextOrNull("imdl")) == nullptr) return false;
    if ((args.omdl = cursor.nextOrNull("omdl")) == nullptr) return false;
    cursor.checkDone();
    return true;
}

TrimGeoArgs ReadTrimGeoArgs(ArgCursor& cursor) {
    TrimGeoArgs args;
    args.body = nullptr;
    // An unset bound stays at the float limit, so every vertex passes it. For example, only
    // "-max_z 2" keeps any x and y and every z up to 2.
    args.minX = args.minY = args.minZ = -FLT_MAX;
    args.maxX = args.maxY = args.maxZ = FLT_MAX;
    // Options in any order and number; a repeated bound overwrites the earlier one.
    for (;;) {
        // A matched option consumes its value and restarts the loop. The short-circuiting || means
        // at most one option is taken per pass.
        if (cursor.takeFloatOption(args.minX, "-min_x") || cursor.takeFloatOption(args.maxX, "-max_x") ||
            cursor.takeFloatOption(args.minY, "-min_y") || cursor.takeFloatOption(args.maxY, "-max_y") ||
            cursor.takeFloatOption(args.minZ, "-min_z") || cursor.takeFloatOption(args.maxZ, "-max_z")) {
            continue;
        }
        // A -body flag takes the next word as the body name; a later -body replaces it.
        if (cursor.takeFlag("-body")) {
            args.body = cursor.next("-body");
            continue;
        }
        break;
    }
    args.imdl = cursor.next("imdl");
    args.omdl = cursor.next("omdl");
    return args;
}

// ReadTrimGeoArgs stops at the first word that is not an option, so options after the file names
// would otherwise stay unread. In "trimgeo in.mdl out.mdl -min_x 0", the scan from nextIndex finds
// -min_x. It reports only the first such option and ends the run.
void RefuseTrailingTrimGeoOptions(const ArgCursor& cursor) {
    static const char* const kOptions[] = {"-min_x", "-max_x", "-min_y", "-max_y", "-min_z", "-max_z", "-body"};
    if (!cursor.argv) return;
    // A negative nextIndex is clamped to 0, so the scan then covers every argument.
    for (int i = cursor.nextIndex < 0 ? 0 : cursor.nextIndex; i < cursor.argc; ++i) {
        const char* arg = cursor.argv[i];
        if (!arg) continue;
        for (const char* option : kOptions) {
            if (std::strcmp(arg, option) != 0) continue;
            BtError(BtStr("The option ") + option +
                    " comes after the file names; trimgeo takes its options before them.");
            EndRunOnError();
            return;
        }
    }
}

namespace {

int FixPolys(ArgCursor& cursor) {
    ModelFiles files = ReadModelFiles(cursor);
    cursor.checkDone();
    return RunFixPolys(files);
}

int RemoveBodies(ArgCursor& cursor) {
    RemoveBodiesOptions options = ReadRemoveBodiesOptions(cursor);
    ModelFiles files = ReadModelFiles(cursor);
    cursor.checkDone();
    return RunRemoveBodies(options, files);
}

int Reparent(ArgCursor& cursor) {
    ReparentArgs args;
    // If a value is missing, the reader has already reported it, and the run ends with status 1
    // without loading anything.
    if (!ReadReparentArgs(cursor, args)) return 1;
    // A cursor without an error stream reports on standard error, as its own messages do.
    return RunReparent(args, cursor.errorStream ? *cursor.errorStream : std::cerr);
}

// An operation word paired with a function that reads that operation's arguments from the cursor
// and returns the exit status.
struct Operation {
    const char* word;
    int (*run)(ArgCursor&);
};

// Tested in this order (not the order of the usage text).
const Operation kOperations[] = {
    {"setbasetx", [](ArgCursor& c) { return RunSetBaseTx(ReadSetBaseTxArgs(c)); }},
    {"setbaserot", [](ArgCursor& c) { return RunSetBaseRot(ReadSetBaseRotArgs(c)); }},
    {"fixpolys", FixPolys},
    {"autogs", [](ArgCursor& c) { return RunAutoGs(ReadAutoGsArgs(c)); }},
    {"stripgeo", [](ArgCursor& c) { return RunStripGeo(ReadModelFiles(c)); }},
    {"unflex", [](ArgCursor& c) { return RunUnflex(ReadModelFiles(c)); }},
    {"untexture", [](ArgCursor& c) { return RunUntexture(ReadModelFiles(c)); }},
    {"scale", [](ArgCursor& c) { return RunScale(ReadScaleArgs(c)); }},
    {"renumber", [](ArgCursor& c) { return RunRenumber(ReadRenumberArgs(c)); }},
    {"addprefix", [](ArgCursor& c) { return RunAddPrefix(ReadAddPrefixArgs(c)); }},
    {"extractchain", [](ArgCursor& c) { return RunExtractChain(ReadExtractChainArgs(c)); }},
    {"removechain", [](ArgCursor& c) { return RunRemoveChain(ReadRemoveChainArgs(c)); }},
    {"removebodies", RemoveBodies},
    {"reparent", Reparent},
    {"trimgeo",
     [](ArgCursor& c) {
         const TrimGeoArgs args = ReadTrimGeoArgs(c);
         RefuseTrailingTrimGeoOptions(c);
         return RunTrimGeo(args);
     }},
};

}  // namespace

int RunOperation(const char* word, ArgCursor& cursor) {
    // A null word names no operation; it is written as an empty one.
    if (word == nullptr) word = "";
    // The comparison is strcmp, so it is exact and case-sensitive, and the first matching entry
    // wins.
    for (const Operation& operation : kOperations) {
        if (std::strcmp(word, operation.word) == 0) return operation.run(cursor);
    }
    // An unknown word goes to std::cerr rather than the cursor's stream. It ends the process with
    // status 1 instead of returning to main.
    std::cerr << "Unknown operation: " << word << "\n";
    std::exit(1);
}
