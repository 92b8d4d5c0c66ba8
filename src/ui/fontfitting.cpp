// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/fontfitting.h"

#include <initializer_list>

// Changes only its by-value copy, so a caller can reuse one base font for each candidate.
QFont FontCandidate::appliedTo(QFont font) const
{
    font.setPixelSize(pixels);
    font.setStretch(stretch);
    return font;
}

std::optional<FontCandidate> firstFittingFont(int largestPixels, NormalWidth normal,
                                              const std::function<bool(const FontCandidate &)> &fits)
{
    const std::initializer_list<int> allWidths = {QFont::Unstretched, QFont::SemiCondensed, QFont::Condensed};
    const std::initializer_list<int> narrowed = {QFont::SemiCondensed, QFont::Condensed};
    // From 11 down to 8, fits runs at most 12 times, or 8 without the normal width; a start below
    // 8 never calls it.
    for (int pixels = largestPixels; pixels >= SmallestFontPixels; --pixels) {
        for (int stretch : normal == NormalWidth::Tried ? allWidths : narrowed) {
            const FontCandidate candidate{pixels, stretch};
            // Return at once: narrowUntil's fits sets the widget's font, so another call would
            // replace the fitting one.
            if (fits(candidate))
                return candidate;
        }
    }
    return std::nullopt;
}
