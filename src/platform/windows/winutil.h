// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the Win32 side of the platform layer (not part of the
// public interface; the tests use them directly).

#include <cstdint>
#include <string>

namespace platform::win {

// UTF-8 <-> UTF-16. Invalid UTF-8 becomes U+FFFD rather than failing, so a
// stray byte never silently truncates a path.
std::wstring toWide(const std::string &utf8);
std::string toUtf8(const std::wstring &wide);

// A French sentence for a Win32 error code.
std::string systemErrorText(std::uint32_t code);

} // namespace platform::win
