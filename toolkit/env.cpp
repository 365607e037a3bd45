#include "toolkit/env.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/str_util.h"

char* BtSystemEnv::getenv(const char* name) {
    return BtGetEnv(name);
}

int BtSystemEnv::setenv(const char* name, const char* value) {
    return BtSetEnv(name, value);
}

char* BtGetEnv(const char* name) {
    if (!name) return nullptr;
    const char* value = ::getenv(name);
    return value ? strdup(value) : nullptr;
}

int BtSetEnv(const char* name, const char* value) {
    if (!name || !value) return -1;
    return ::setenv(name, value, 1);
}

BtStr BtGetEnvStr(const char* name) {
    BtSystemEnv env;
    return BtGetEnvStr(name, env);
}

BtStr BtGetEnvStr(const char* name, BtAbstractEnv& env) {
    char* value = env.getenv(name);
    BtStr result(value);  // null stays null, "" stays ""
    free(value);
    return result;
}

namespace {

bool endsReference(char c) {
    return c == '\0' || c == '/' || c == ' ' || c == '\t' || c == '\f' || c == '\n';
}

}  // namespace

// One left-to-right pass: each "$NAME" is looked up once and its value copied to the
// result without being scanned again, so a value that holds "$..." cannot make the
// expansion loop.
void BtStr::expandEnv(bool stripSlashes, BtAbstractEnv& env) {
    if (isNull()) return;
    const char* text = c_str();
    if (!strchr(text, '$')) return;

    std::string out;
    out.reserve(size_t(length()) + 64);
    std::string name;
    const char* p = text;
    while (*p) {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        const char* end = p + 1;
        while (!endsReference(*end)) ++end;
        name.assign(p + 1, end);
        char* value = env.getenv(name.c_str());
        if (value) {
            size_t n = strlen(value);
            if (stripSlashes)
                while (n > 0 && value[n - 1] == '/') --n;
            out.append(value, n);
            free(value);
            p = end;
        } else {
            // Unset: the reference stays as written; scanning goes on after its "$".
            out += '$';
            ++p;
        }
    }
    assign(out.c_str(), int(out.size()));
}

void BtStr::expandEnv(BtAbstractEnv& env) {
    expandEnv(true, env);
}

void BtStr::expandEnv() {
    BtSystemEnv env;
    expandEnv(true, env);
}

void BtStr::expandEnvKeepSlashes(BtAbstractEnv& env) {
    expandEnv(false, env);
}

void BtStr::expandEnvKeepSlashes() {
    BtSystemEnv env;
    expandEnv(false, env);
}

BtStr BtExpandEnv(const BtStr& text) {
    BtStr copy(text);
    copy.expandEnv();
    return copy;
}

BtStr BtExpandEnv(const BtStr& text, BtAbstractEnv& env) {
    BtStr copy(text);
    copy.expandEnv(env);
    return copy;
}

BtStr BtExpandEnvKeepSlashes(const BtStr& text) {
    BtStr copy(text);
    copy.expandEnvKeepSlashes();
    return copy;
}

BtStr BtExpandEnvKeepSlashes(const BtStr& text, BtAbstractEnv& env) {
    BtStr copy(text);
    copy.expandEnvKeepSlashes(env);
    return copy;
}

bool BtStr::substituteEnv(const BtStr& varName, BtAbstractEnv& env) {
    if (isNull() || varName.isNull()) return false;
    // A name holding a character that ends a reference would be read back as another
    // variable ("$A B/x" expands $A): such a name is not written into the text.
    for (const char* c = varName.c_str(); *c; ++c)
        if (endsReference(*c)) return false;
    char* value = env.getenv(varName.c_str());
    if (!value) return false;
    size_t n = strlen(value);
    while (n > 0 && value[n - 1] == '/') --n;
    const char* text = c_str();
    // The value must be a whole leading directory: "/home/u" is not a prefix of "/home/user".
    bool matches = strncmp(text, value, n) == 0 && (text[n] == '\0' || text[n] == '/');
    free(value);
    if (!matches) return false;

    const char* rest = text + n;
    while (*rest == '/') ++rest;
    BtStr var = BtStr("$") + varName;
    BtStr result = *rest ? BtJoinPath(var, BtStr(rest)) : var;
    *this = result;
    return true;
}

bool BtStr::substituteEnv(const BtStr& varName) {
    BtSystemEnv env;
    return substituteEnv(varName, env);
}

BtStr BtSubstituteEnv(const BtStr& text, const BtStr& varName, BtAbstractEnv& env, bool* replaced) {
    BtStr copy(text);
    bool done = copy.substituteEnv(varName, env);
    if (replaced) *replaced = done;
    return copy;
}

BtStr BtSubstituteEnv(const BtStr& text, const BtStr& varName, bool* replaced) {
    BtSystemEnv env;
    return BtSubstituteEnv(text, varName, env, replaced);
}
