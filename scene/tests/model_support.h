// A text summary of a scene model (bodies, vertices, normals, materials and their texture
// entries), so that tests can tell two loads apart.
#pragma once

#include <string>

#include "scene/model.h"

namespace scenetest {

std::string modelSummary(const BagModel& m);

}  // namespace scenetest
