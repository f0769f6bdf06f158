// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CaptureFile.h"

// What CaptureFile does differently on each platform, as SerialPort keeps it: one
// private class, its functions in CaptureFile_unix.cpp and CaptureFile_win.cpp.
// It holds nothing: a recording keeps no platform state of its own.
struct CaptureFile::Platform
{
    // The file device has no name left: it was removed while being written.
    [[nodiscard]] static bool removed(const QIODevice &device);
};
