// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small valid and broken inputs that start each fuzzer off, made by code so
// that nothing binary needs to live in the repository.

#include <QByteArray>
#include <QList>
#include <QString>

struct Seed {
    QString name;
    QByteArray bytes;
};

enum class JpegKind { Rgb, Grey, Cmyk, Ycck };

struct JpegOptions {
    int width = 16;
    int height = 16;
    JpegKind kind = JpegKind::Rgb;
    bool progressive = false;
    bool arithmetic = false;
    bool optimise = false;
    int restartRows = 0;
    bool adobe = true;
    int h = 2, v = 2; // luma sampling
    int quality = 60;
    unsigned pattern = 0; // varies the pixels
};

// A JPEG made by libjpeg with these options; empty if libjpeg refused them.
QByteArray EncodeJpeg(const JpegOptions &options);

// A JPEG description in a few bytes, for the JPEG check: "SB", then
// width (2 bytes), height (2), flags, quality, damage kind, damage position
// (2), damage byte, pattern, and bytes for the damage. Widths run to 2400
// with heights to 400, or, for width words from F000 hex, from 10000 to
// 18190 with heights to 24 (a strip then holds fewer rows than libjpeg
// hands out at once).
struct JpegDamage {
    int kind = 0; // 0 none, 1 cut at position, 2 byte flipped, 3 overwritten by the rest
    int position = 0;
    int value = 0;
};
inline constexpr int RecipeSize = 13; // bytes before those for the damage
QByteArray JpegRecipe(const JpegOptions &options, const JpegDamage &damage = {});
// False when the bytes are no recipe.
bool ReadJpegRecipe(const QByteArray &bytes, JpegOptions *options, JpegDamage *damage);

QList<Seed> SettingsSeeds();
QList<Seed> JpegSeeds();
QList<Seed> ThemeSeeds();

// Real pictures of each kind (tests/data/pictures), for "png", "webp",
// "heif" and "jxl".
QList<Seed> PictureSeeds(const QString &check);

// The seeds of the check with that name ("settings", "jpeg", "theme", or a
// picture kind's).
QList<Seed> SeedsFor(const QString &check);
