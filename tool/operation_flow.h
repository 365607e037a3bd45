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

// Posts "The operation <word> is not available yet." on the global message list, for an
// operation whose work is not part of this build.
void PostNotAvailable(const char* word);
