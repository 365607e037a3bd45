// Environment variables: the environment interface, the process environment, and
// expansion of "$NAME" references in paths and its inverse.
#pragma once

#include "toolkit/str.h"

// A set of environment variables. getenv returns a malloc'd copy of the value (the caller
// frees it) or null when unset.
class BtAbstractEnv {
public:
    virtual char* getenv(const char* name) = 0;
    virtual int setenv(const char* name, const char* value) = 0;

protected:
    // Never deleted through the interface; made on the stack or held by value.
    ~BtAbstractEnv() = default;
};

// The process environment.
class BtSystemEnv : public BtAbstractEnv {
public:
    char* getenv(const char* name) override;
    int setenv(const char* name, const char* value) override;
};

// A malloc'd copy of the value, null when unset; the caller frees it.
char* BtGetEnv(const char* name);
// setenv with overwrite; setenv's result.
int BtSetEnv(const char* name, const char* value);
// The value as a string; the null string when unset ("" stays "").
BtStr BtGetEnvStr(const char* name);
BtStr BtGetEnvStr(const char* name, BtAbstractEnv& env);

// Copies with every "$NAME" reference (the name runs up to "/", blank, tab, form feed,
// newline or the end) replaced by the variable's value; unset variables stay as written.
// One pass: text that a value brings in is not expanded again. The plain forms drop
// the trailing "/" characters of each value first.
BtStr BtExpandEnv(const BtStr& text);
BtStr BtExpandEnv(const BtStr& text, BtAbstractEnv& env);
BtStr BtExpandEnvKeepSlashes(const BtStr& text);
BtStr BtExpandEnvKeepSlashes(const BtStr& text, BtAbstractEnv& env);

// The inverse (BtStr::substituteEnv on a copy): when the text starts with the variable's
// value (less trailing "/") followed by "/" or the end, that leading directory becomes
// "$" + the name. *replaced (when given) tells whether it did.
BtStr BtSubstituteEnv(const BtStr& text, const BtStr& varName, BtAbstractEnv& env, bool* replaced);
BtStr BtSubstituteEnv(const BtStr& text, const BtStr& varName, bool* replaced);
