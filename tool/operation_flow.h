// Steps shared by the operations of varnel: the end of a run on a reported error and the
// common input/output pair of file names.
#pragma once

// The input and output model of the operations that take nothing else.
struct ModelFiles {
    const char* imdl;
    const char* omdl;
};

// Prints the global messages to standard error; when the newest one is an error the
// process ends with status 1 at once. Warnings are printed and the run goes on.
void EndRunOnError();

class BtJointCommit;
// The same for a run whose outputs wait to be renamed together: they are removed first,
// so that an error leaves every target as it was.
void EndRunOnError(BtJointCommit& outputs);

// Ends the run, before anything is read or written, when the two outputs of a two-output
// operation name one file (a second output null: nothing to compare): the second would
// replace the first. The names are the arguments' own, for the message.
void CheckOutputsDiffer(const char* firstName, const char* first, const char* secondName, const char* second);

// Checks, before either is written, that both outputs of a two-output operation can be
// written; the run ends with the reason otherwise.
void CheckBothOutputsWritable(const char* first, const char* second);

// Hands out a new default object that lives until the process ends. The model data of a
// run holds millions of separately allocated elements, and freeing them one by one at the
// end costs about as much as a quarter of the run; nothing observable depends on it. The
// objects stay reachable through a list that is never freed, so leak checkers do not
// count them.
void* KeepToProcessEnd(void* object);
template <class T>
T& NewForTheRun() {
    T* object = new T();
    KeepToProcessEnd(object);
    return *object;
}
