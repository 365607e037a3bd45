// The pose solver: a desired rotation and translation of a body relative to its base,
// solved into values of the body map's unlocked DOFs and written into a frame, and the
// copy of a body's pose from one mapping into another.
#pragma once

class BaAnimMapping;
class BaFrame;
class BaGenericBody;
class BaMapping;
class BaReadOnlyBodyMapWrapper;
class BtCoordSystem;
class BtMatrix3x3;
class BtPoint;

struct BaSolveOptions {
    bool checkAccuracy = false;    // compare the result with the request and report
    bool failOnInaccuracy = true;  // read by the motion transfer, not by the solver
    float rotationTolerance = 0.1f;
};

// What callers inside the system pass: no check, fail on inaccuracy, 0.1 radians, and a
// translation tolerance of 0.1.
inline constexpr BaSolveOptions BaDefaultSolveOptions{false, true, 0.1f};
inline constexpr float BaDefaultTranslationTolerance = 0.1f;

// Writes the values that make the body map produce the rotation and translation; Euler
// angles are kept continuous with the reference frame (zero angles without one) and
// locked axes are set to 0. Translations with rotations between them are solved together.
// True unless checkAccuracy is set and the result is off by more than a tolerance (with the
// reasons posted as errors): the rotation of the written angles, and the origin the written
// values give, against the ones asked. A chain without exactly one
// rotation DOF per axis gets its translations written, keeps its rotation values, and
// gives false.
bool BaSolveBodyTransforms(float translationTolerance, const BtMatrix3x3& rotation, const BtPoint& translation,
                           BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BaFrame* reference,
                           BaSolveOptions options);
// The translation step of the solver alone: writes the translation values that put the
// chain's origin at translation with the frame's own rotation values standing (the nearest
// origin the unlocked translations reach, where they cannot reach it).
void BaSolveBodyTranslation(BaFrame& frame, const BaReadOnlyBodyMapWrapper& w, const BtPoint& translation);
// The solver on the rotation part (rows 0 to 2 normalised first) and the origin of cs.
bool BaSetBodyCoordSystem(float translationTolerance, const BtCoordSystem& cs, BaFrame& frame,
                          const BaReadOnlyBodyMapWrapper& w, const BaFrame* reference, BaSolveOptions options);

// The source body's map coordinate system at the source frame solved into the target
// body's map in the target frame (when both bodies are mapped); with withDescendants the
// same for child i of each body, for every i both bodies have.
void BaCopyBodyPose(const BaGenericBody& sourceBody, const BaMapping& sourceMapping, const BaFrame& sourceFrame,
                    const BaGenericBody& targetBody, const BaAnimMapping& targetMapping, BaFrame& targetFrame,
                    bool withDescendants);
