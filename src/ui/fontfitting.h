// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The windows are laid out at fixed pixel positions for a small 8-point
// font. Where the UI font is wider (DejaVu Sans) captions would be cut, so
// the main window and the dialogs try smaller fonts, all in one order.

#include <QFont>

#include <functional>
#include <optional>

// The layouts' 8-point font, in pixels: the largest size tried.
inline constexpr int LayoutFontPixels = 11;
// Below this size captions are no longer worth reading.
inline constexpr int SmallestFontPixels = 8;

// A font to try: a pixel size and a stretch, put on a control's own font.
struct FontCandidate {
    int pixels;
    int stretch;
    // font at this size and stretch, everything else kept.
    QFont appliedTo(QFont font) const;
};

// Whether each size is tried at its normal width before the narrower ones.
enum class NormalWidth { Tried, Skipped };

// Tries sizes from largestPixels down to SmallestFontPixels; at each size
// the normal width (unless skipped), then SemiCondensed, then Condensed.
// Returns the first candidate that fits, none when none does.
std::optional<FontCandidate> firstFittingFont(int largestPixels, NormalWidth normal,
                                              const std::function<bool(const FontCandidate &)> &fits);
