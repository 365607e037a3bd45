// Matrix wrappers of the GL layer: matrix modes with their own push depths, a modelview stack
// that goes on in software where GL's guaranteed 32 entries end, rotations in radians, the
// look-at view with its matrix computed without GL, and reading the GL matrices back.
#pragma once

class BtCoordSystem;

// Matrix modes 0 modelview, 1 projection, 2 texture; the layer remembers the last one set.
void BgSetMatrixMode(int index);
int BgGetMatrixMode();
void BgLoadIdentity();
void BgLoadMatrix(const float m[16]);
void BgMultMatrix(const float m[16]);
// The modelview matrix in mode 0, the projection matrix in any other mode (texture too).
void BgGetMatrix(float out[16]);
void BgScale(float x, float y, float z);
void BgTranslate(float x, float y, float z);
void BgRotateX(float radians);
void BgRotateY(float radians);
void BgRotateZ(float radians);
// Roll in degrees, about the view axis; up is +y, except for a view straight up (+z is up)
// or straight down (-z is up).
void BgLookAt(float ex, float ey, float ez, float cx, float cy, float cz, float roll);
void BgLookAtMatrix(float out[16], float ex, float ey, float ez, float cx, float cy, float cz, float roll);
void BgOrtho(double left, double right, double bottom, double top, double nearZ, double farZ);
void BgFrustum(double left, double right, double bottom, double top, double nearZ, double farZ);
// Projection := 2-D orthographic; the modelview mode is current afterwards.
void BgSetOrtho2D(double left, double right, double bottom, double top);

// Pushes the current mode's matrix; the new depth of that mode.
int BgPushMatrix();
// Pops the current mode's matrix. At depth 0 only GL is asked (and reports its underflow).
void BgPopMatrix();
// GL's own stack depth of mode 0-2; another index posts "Invalid mode." and gives -1.
int BgGetStackDepth(int index);
// The layer's push depth of mode 0-2 (beyond GL's own stack for the modelview); -1 otherwise.
int BgGetPushDepth(int index);

// ---- Matrix helpers ----
void BgGetModelviewMatrix(float out[16]);
void BgGetProjectionMatrix(float out[16]);
// projection·modelview as GL forms it (in the row-vector reading: modelview first).
BtCoordSystem& BgGetModelviewProjection(BtCoordSystem& out);
// m := m·T, T moving z towards the viewer by steps × 64 units of the depth buffer's range
// (at most 16 bits are counted; 16 without a current drawing area or a known depth).
void BgApplyDepthOffset(BtCoordSystem& m, int steps);
