#include "tool/geometry_operations.h"

// The scene model is not part of this build yet: each operation ends with an error once
// its arguments have been checked.

int RunFixPolys(const ModelFiles&) {
    PostNotAvailable("fixpolys");
    EndRunOnError();
    return 1;
}

int RunScale(const ScaleArgs&) {
    PostNotAvailable("scale");
    EndRunOnError();
    return 1;
}

int RunTrimGeo(const TrimGeoArgs&) {
    PostNotAvailable("trimgeo");
    EndRunOnError();
    return 1;
}
