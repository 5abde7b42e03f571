/*
 * Raises glibc's malloc mmap and trim thresholds so large rasteriser blocks stay in the heap.
 */
#include "platform/gl/RasteriserMemory.h"

#include <malloc.h>

namespace cb::platform {

void keepRasteriserMemory() {
  mallopt(M_MMAP_THRESHOLD, kRasteriserMmapThreshold);
  mallopt(M_TRIM_THRESHOLD, kRasteriserTrimThreshold);
}

}  // namespace cb::platform
