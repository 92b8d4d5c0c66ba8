// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The properties the fuzzers check, as plain functions so that the test
// suite can replay the seeds and every input that once failed.
//
// Each function takes one input, runs it through the program's code in the
// current directory (a scratch folder owned by the caller) and returns an
// empty string when every property holds, otherwise what went wrong. A crash,
// a sanitizer report or an exception other than AppError escapes as such.

#include <QString>

#include <cstddef>
#include <cstdint>

// The bytes as a settings file: load, write, load again gives the same
// model and the same bytes; a value written is read back, also after a trip
// through the file on disk.
QString CheckSettingsInput(const std::uint8_t *data, std::size_t size);

// The bytes as a ".jpg" given to convertPictureToBitmap: either a well-formed
// bitmap of the picture's size, or an AppError with a French sentence and
// the previous bitmap left untouched.
QString CheckJpegInput(const std::uint8_t *data, std::size_t size);

// A few hundred bytes of arithmetic-coded JPEG can describe a valid
// 16384 x 16384 picture, whose bitmap takes 800 MB. Callers of
// CheckJpegInput cap the files the process writes (writes beyond fail with
// EFBIG, which the conversion reports as a clean error) to stay quick.
inline constexpr unsigned long MaxWrittenFileSize = 64ul << 20;
void LimitWrittenFileSize();

// The bytes as ShuffleBackdrop.ini, then each theme's folders read with
// ReadDirectories, the theme list built, and the folders saved and read back.
QString CheckThemeInput(const std::uint8_t *data, std::size_t size);

// The bytes given to one decoder, then as a file of that kind to
// convertPictureToBitmap: a picture of one of the two formats or a failure;
// a bitmap of the decoded size or an AppError with a French sentence and
// the previous bitmap untouched.
QString CheckPngInput(const std::uint8_t *data, std::size_t size);
QString CheckWebpInput(const std::uint8_t *data, std::size_t size);
QString CheckHeifInput(const std::uint8_t *data, std::size_t size);
QString CheckJxlInput(const std::uint8_t *data, std::size_t size);
// A few hundred bytes can describe a valid picture of 2^28 pixels, decoded
// whole in memory: the fuzzers hold the pictures to this many pixels.
inline constexpr unsigned long MaxFuzzedPixels = 1ul << 22;
void LimitPicturePixels();

// The name a fuzz target or a corpus folder uses for each check.
struct FuzzCheck {
    const char *name;
    QString (*check)(const std::uint8_t *, std::size_t);
};
inline constexpr FuzzCheck FuzzChecks[] = {
    {"settings", CheckSettingsInput}, {"jpeg", CheckJpegInput}, {"theme", CheckThemeInput}, {"png", CheckPngInput},
    {"webp", CheckWebpInput},         {"heif", CheckHeifInput}, {"jxl", CheckJxlInput},
};
