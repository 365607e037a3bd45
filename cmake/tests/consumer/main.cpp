// Uses the installed headers and library the way an outside program would.
#include <cstdio>
#include "toolkit/str.h"

int main()
{
    BtStr text("consumer");
    text = text + " ok";
    std::printf("%s\n", text.c_str());
    return 0;
}
