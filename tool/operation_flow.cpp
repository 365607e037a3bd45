/*
 * Each check posts its reason to the global message list through the toolkit, then calls
 * EndRunOnError. That prints the list and exits with status 1 when an error was posted. The two
 * output checks therefore end the run before anything is written, and KeepToProcessEnd only
 * records pointers.
 */
#include "tool/operation_flow.h"

#include <cstdlib>
#include <vector>

#include "toolkit/file.h"
#include "toolkit/file_replace.h"
#include "toolkit/message_list.h"

void EndRunOnError() {
    if (BtPrintGlobalMessages()) std::exit(1);
}

void EndRunOnError(BtJointCommit& outputs) {
    if (!BtPrintGlobalMessages()) return;
    outputs.discard();
    std::exit(1);
}

void CheckBothOutputsWritable(const char* first, const char* second) {
    BtCheckWritable(first);
    // Checked right after the first, so an unwritable first output ends the run before the second
    // is looked at.
    EndRunOnError();
    if (second) {
        BtCheckWritable(second);
        EndRunOnError();
    }
}

void CheckOutputsDiffer(const char* firstName, const char* first, const char* secondName, const char* second) {
    // A null on either side means nothing to compare, and the check passes silently.
    if (!first || !second || !BtSameReplacedFile(first, second)) return;
    // Joined, not formatted: a "%" in a name is printed as it stands.
    BtError(BtStr("The outputs ") + firstName + " \"" + first + "\" and " + secondName + " \"" + second +
            "\" are the same file; each output needs a file of its own.");
    EndRunOnError();
}

void* KeepToProcessEnd(void* object) {
    static std::vector<void*>* kept = new std::vector<void*>();
    kept->push_back(object);
    return object;
}
