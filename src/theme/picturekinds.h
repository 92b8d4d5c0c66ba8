// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string_view>

// The kinds of picture the catalogue lists, by the end of their file name:
// lower-case ASCII without the dot, letter case ignored in the names.

// Handed to the desktop as it is.
inline constexpr std::string_view BitmapExtension = "bmp";

// Every other kind: converted to a bitmap before it becomes the wallpaper.
std::span<const std::string_view> convertedExtensions();

// Does the name (or path) end in one of convertedExtensions()? Takes UTF-8.
bool isConvertedPicture(std::string_view name);
