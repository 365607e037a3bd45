// Uses the installed headers and library the way an outside program would.
#include <cstdio>
#include "gl/gl_extensions.h"
#include "toolkit/list.h"
#include "toolkit/str.h"
#include "units/asf_unit.h"

int main() {
    BtStr text("consumer");
    // The GL library comes with its system libraries; no context is needed for this.
    if (!BgGLExtensions::findExtension("GL_b", "GL_a GL_b")) return 1;
    BaASFUnit unit;  // the units library: a plain unit scales by one
    if (unit.scale() != 1.0f) return 1;
    BtList<int*> owned;  // a header that needs C++20
    owned.append(new int(1));
    owned.deleteAll();
    text = text + " ok";
    std::printf("%s\n", text.c_str());
    return 0;
}
