// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace bench {

// Writes a baseline JPEG (4:2:0, the given quality) that compresses like a
// camera photo: smooth gradients, textures at several scales, hard-edged
// shapes and sensor noise. Deterministic for a seed. False on failure.
bool WritePhotoJpeg(const std::string &path, int width, int height, int quality, unsigned seed);

} // namespace bench
