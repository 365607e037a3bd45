// Run-time GL features (cube mapping, multitexturing, two-sided stencil) and the extension
// entry points that are resolved through libGL.so.1 instead of being linked.
#pragma once

namespace BgGLExtensions {

using ProcAddress = void (*)();

// Feature numbers of isSupported.
enum Feature { CubeMapping = 0, Multitexturing = 1, TwoSidedStencil = 2 };

// Resolves a GL entry point; null when it or libGL.so.1 is missing (the first failure to
// open the library posts the loader's text as a warning).
ProcAddress getProcAddress(const char* name);
// The name is one word of the current context's extension string.
bool hasExtension(const char* name);
// The name is one word of a blank-separated list, compared without regard to case; a null
// list holds nothing.
bool findExtension(const char* name, const char* list);
// Answers are kept for the run once a context gave them; without a current context every
// feature is unsupported and nothing is kept.
bool isSupported(int feature);
// Texture units 0 to 4 with multitexturing; otherwise nothing happens.
void setActiveTexture(int unit);
// Units 0 to 4; the caller has seen multitexturing supported.
void multiTexCoord2f(int unit, float s, float t);
// GL_MAX_TEXTURE_UNITS_ARB with multitexturing, else 1.
int maxTextureUnits();
// The numbers of the current context's version string.
void getVersion(int* major, int* minor, int* release);
// The same for a given version string: its first word split at "." into up to three
// numbers; null, empty or a leading blank give 0, 0, 0.
void parseVersion(const char* version, int* major, int* minor, int* release);
bool hasMesaSwapControl();
bool hasSgiSwapControl();
bool hasExtSwapControl();

}  // namespace BgGLExtensions
