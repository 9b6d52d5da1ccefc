// Placeholder until the kernels land: the dispatch tables are empty, so frames stay grey.
#include "demosaic.h"

namespace tarvik {

const DemosaicFn kDemosaic3x3[4][2] = {};
const DemosaicFn kDemosaic5x5[4][2] = {};

}  // namespace tarvik
