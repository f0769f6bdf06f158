// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes the C library's allocator give every large block a mapping of its own,
// handed back to the system when the block is freed, from then on. The tool's
// window calls it at its view's first frame. Does nothing where the C library
// is not glibc.
void KeepLargeBlocksMapped();

// Whether KeepLargeBlocksMapped has run in this process.
bool LargeBlocksKeptMapped();

// The size from which a block is mapped on its own once KeepLargeBlocksMapped has run.
constexpr int LargeBlockBytes = 128 * 1024;
