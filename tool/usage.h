// The fixed texts of varnel: usage, version block, notice and change history.
#pragma once

// Writes the usage text to standard output.
void PrintUsage();
// Writes the version block to standard output.
void PrintVersion();
// Writes the notice that follows the version block to standard output.
void PrintNotice();

// The change history shown by "varnel -changes".
extern const char* const ChangeHistoryText;
