// SPDX-License-Identifier: GPL-3.0-or-later
#include "LargeBlocks.h"

#include <atomic>
#include <cstdlib> // defines __GLIBC__ where it applies

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {
std::atomic<bool> kept{false};
} // namespace

void KeepLargeBlocksMapped()
{
    kept = true;
#if defined(__GLIBC__)
    // glibc raises its mapping threshold whenever a mapped block is freed, and
    // blocks of that size come from the heap from then on. Mesa's software
    // renderer replaces 1 MiB buffers now and then while it draws; in the heap,
    // each new one found its predecessor's hole split by small blocks, and the
    // heap grew by about 1 MiB a minute at full line rate for as long as the tool
    // ran (bench/soak.sh). Any threshold set here stays fixed.
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
#endif
}

bool LargeBlocksKeptMapped()
{
    return kept;
}
