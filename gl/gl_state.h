// The flat layer through which drawing code talks to fixed-function GL: colours under the
// process-wide override, primitives, state switches, matrices, selection names, display
// lists, hooks and the GL error check.
#pragma once

#include <cstdint>

// Packed colours are 0xAABBGGRR: red in the low byte, alpha in the high byte.

// ---- Colours and buffers ----
// (mask, value) replaces the masked bits of every colour the layer sets; (0, 0) is off.
void BgSetColorOverride(std::uint32_t mask, std::uint32_t value);
void BgGetColorOverride(std::uint32_t* mask, std::uint32_t* value);
std::uint32_t BgApplyColorOverride(std::uint32_t color);
// Lighting off, then the colour (rgb 0x00BBGGRR, alpha 0-255) under the override.
void BgSetColor(std::uint32_t rgb, int alpha);
void BgSetOpaqueColor(std::uint32_t rgb);
void BgSetColorIndex(int index);
// Without the override: the clear colour is the frame's background, not drawn geometry.
void BgSetClearColor(std::uint32_t color);
void BgSetClearIndex(int index);
void BgClearColorBuffer();
void BgClearDepthBuffer();
// Note the order: the second parameter is blue, the third green.
void BgSetColorMask(bool red, bool blue, bool green, bool alpha);
void BgSetDepthMask(bool flag);
// Inclusive bounds, x0, x1, y0, y1; the buffer holds width × height floats.
void BgReadDepthPixels(float* buffer, int x0, int x1, int y0, int y1);
int BgGetStencilBits();

// ---- Primitives ----
void BgBeginPoints();
void BgBeginLineLoop();
void BgBeginLineStrip();
void BgBeginPolygon();
void BgEndPoints();
void BgEndLineLoop();
void BgEndLineStrip();
void BgEndPolygon();
bool BgIsInsideBeginEnd();
void BgVertex2f(float x, float y);
void BgVertex3f(float x, float y, float z);
void BgVertex2fv(const float* v);
void BgVertex3fv(const float* v);
void BgVertex2iv(const int* v);
void BgTexCoord2f(float s, float t);
void BgTexCoord2fv(const float* v);
void BgNormal3f(float x, float y, float z);
void BgNormal3fv(const float* v);
// A 32-vertex line loop in the plane z = 0.
void BgDrawCircle(float cx, float cy, float r);

// ---- State switches ----
// Polygon modes 0 GL_POINT, 1 GL_LINE, 2 GL_FILL.
void BgSetPolygonMode(int index);
int BgGetPolygonMode();
void BgSetPolygonOffset(float factor, float units);
void BgEnablePolygonOffsetLine();
void BgDisablePolygonOffsetLine();
void BgEnablePolygonOffsetFill();
void BgDisablePolygonOffsetFill();
void BgEnableLineStipple();
void BgDisableLineStipple();
void BgSetLineStipple(int factor, unsigned short pattern);
void BgEnableDepthTest();
void BgDisableDepthTest();
void BgSetDepthTest(bool flag);
// Depth functions 0-7: NEVER, LESS, EQUAL, LEQUAL, GREATER, NOTEQUAL, GEQUAL, ALWAYS.
void BgSetDepthFunc(int index);
void BgEnableLight(int index);
void BgDisableLight(int index);
bool BgIsLightEnabled(int index);
// Blend factors 0-11: ZERO, ONE, DST_COLOR, SRC_COLOR, ONE_MINUS_DST_COLOR,
// ONE_MINUS_SRC_COLOR, SRC_ALPHA, ONE_MINUS_SRC_ALPHA, DST_ALPHA, ONE_MINUS_DST_ALPHA,
// SRC_ALPHA_SATURATE, CONSTANT_COLOR. (1, 0) switches blending off.
void BgSetBlendFunc(int src, int dst);
void BgSetBackFaceCulling(bool flag);
void BgSetFlatShading(bool flag);
// Lit drawing under a modelview that carries a scale (a body's own, a scaled parent's, a
// placement's, uneven or not): GL_NORMALIZE on, so that lighting and the generated sphere and
// cube map coordinates take the unit normal of the surface as drawn. Returns the caller's
// GL_NORMALIZE (bit 0) and GL_RESCALE_NORMAL (bit 1), which BgRestoreNormalScaling puts back.
int BgUseUnitNormals();
void BgRestoreNormalScaling(int saved);
void BgSetLineWidth(int width);
int BgGetLineWidth();
void BgSetPixelZoom(float x, float y);
// Viewports as inclusive bounds.
void BgGetViewport(int* x0, int* x1, int* y0, int* y1);
void BgGetViewportSize(int* width, int* height);
void BgSetViewport(int x0, int x1, int y0, int y1);
void BgSetRasterPos2f(float x, float y);
void BgSetRasterPos3f(float x, float y, float z);
// The position last set through the layer (GL's own may have moved since).
void BgGetRasterPos(float* x, float* y, float* z);
void BgInitNames();
void BgLoadName(unsigned int name);
void BgPushName(unsigned int name);
void BgPopName();
unsigned int BgGenDisplayList();
void BgDeleteDisplayList(unsigned int list);

// ---- Hooks and settings ----
// Hook 1 draws a text at the current raster position; hooks 2 to 6 are the embedding
// program's own, forwarded unchanged.
using BgTextHookFunc = void (*)(const char* text);
using BgHookFunc = std::intptr_t (*)(std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                                     std::intptr_t);
struct BgHooks {
    BgTextHookFunc drawText = nullptr;
    BgHookFunc hook2 = nullptr;
    BgHookFunc hook3 = nullptr;
    BgHookFunc hook4 = nullptr;
    BgHookFunc hook5 = nullptr;
    BgHookFunc hook6 = nullptr;
};
void BgSetHooks(const BgHooks& hooks);
void BgDrawTextHook(const char* text);
// The hook's result; 0 while it is unset. Arguments not given are 0.
std::intptr_t BgCallHook2(std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0, std::intptr_t d = 0,
                          std::intptr_t e = 0, std::intptr_t f = 0);
std::intptr_t BgCallHook3(std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0, std::intptr_t d = 0,
                          std::intptr_t e = 0, std::intptr_t f = 0);
std::intptr_t BgCallHook4(std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0, std::intptr_t d = 0,
                          std::intptr_t e = 0, std::intptr_t f = 0);
std::intptr_t BgCallHook5(std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0, std::intptr_t d = 0,
                          std::intptr_t e = 0, std::intptr_t f = 0);
std::intptr_t BgCallHook6(std::intptr_t a = 0, std::intptr_t b = 0, std::intptr_t c = 0, std::intptr_t d = 0,
                          std::intptr_t e = 0, std::intptr_t f = 0);
void BgSetUserInt(int value);
int BgGetUserInt();
void BgSetUserFloat(float value);
float BgGetUserFloat();

// ---- Errors ----
// True when GL had an error pending; that one error is consumed.
bool BgGLErrorPending();
// Posts every pending GL error as the error "<label>: (<code>) <text>"; true when it posted.
bool BgCheckGLErrors(const char* label);
