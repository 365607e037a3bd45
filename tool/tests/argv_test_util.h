// Helper of the command-line grammar tests: a writable argument vector "varnel <args...>"
// and cursors over it.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "tool/arg_cursor.h"

// Owns the strings and the null-terminated pointer array that a cursor walks; cursors
// start at argument `First` (1: the operation word, 2: what follows it).
template <int First>
class TestArgv {
public:
    TestArgv(std::initializer_list<const char*> args) : TestArgv(std::vector<const char*>(args)) {}
    explicit TestArgv(const std::vector<const char*>& args) : m_strings(args.begin(), args.end()) {
        m_strings.insert(m_strings.begin(), "varnel");
        for (std::string& s : m_strings) m_pointers.push_back(s.data());
        m_pointers.push_back(nullptr);
    }
    // The pointers point into this object's own strings.
    TestArgv(const TestArgv&) = delete;
    TestArgv& operator=(const TestArgv&) = delete;
    ArgCursor cursor(std::ostream* errorStream = nullptr) {
        return ArgCursor{First, static_cast<int>(m_strings.size()), m_pointers.data(), errorStream};
    }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};
