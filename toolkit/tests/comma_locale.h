// A C library locale whose decimal separator is a comma, for the tests that numbers in
// file texts do not depend on setlocale: an installed one, else one made with localedef
// in the test's scratch directory (found through LOCPATH).
#pragma once

#include <locale.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <string>

// Selects such a locale for LC_ALL; false when none can be had. Undo with
// setlocale(LC_ALL, "C").
inline bool TestSelectCommaLocale(const std::string& scratchDir) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (setlocale(LC_ALL, name) != nullptr && localeconv()->decimal_point[0] == ',') return true;
    }
    std::string dir = scratchDir + "/locales";
    std::string command =
        "mkdir -p '" + dir + "' && localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
    int status = system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return false;  // 1: warnings only
    setenv("LOCPATH", dir.c_str(), 1);
    bool ok = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && localeconv()->decimal_point[0] == ',';
    unsetenv("LOCPATH");
    if (!ok) setlocale(LC_ALL, "C");
    return ok;
}
