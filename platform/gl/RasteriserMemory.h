// Keeps the heap from handing the software rasteriser's working memory back
// to the system between frames.
#pragma once

namespace cb::platform {

// Mesa's software rasteriser allocates and frees a block of several
// megabytes on every draw. With glibc's default thresholds that block comes
// from mmap or, once the heap's layout changes (one scene replaced by
// another), is trimmed back to the system after each frame and faulted in
// again on the next: a second scene then runs at about half the frame rate
// of the same scene started fresh. Call once at start-up, before the first
// frame; it changes no pixel.
void keepRasteriserMemory();

// The thresholds it sets, in bytes.
inline constexpr int kRasteriserMmapThreshold = 32 * 1024 * 1024;
inline constexpr int kRasteriserTrimThreshold = 512 * 1024 * 1024;

}  // namespace cb::platform
