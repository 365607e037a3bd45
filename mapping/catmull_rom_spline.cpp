// The coordinate-system instance of the Catmull-Rom spline.
#include "mapping/catmull_rom_spline.h"

template class BtCatmullRomSpline<BtCoordSystem>;
