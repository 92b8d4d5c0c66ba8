// SPDX-License-Identifier: GPL-3.0-or-later
#include "seeds.h"

#include <QFile>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include <csetjmp>

#include <jpeglib.h>

namespace {

// A literal with its NUL bytes, without the terminating one.
template <std::size_t N>
QByteArray raw(const char (&s)[N])
{
    // N counts the terminating NUL, hence the minus one. The explicit length keeps the NULs inside
    // the literal, where a plain C string conversion would stop at the first.
    return QByteArray(s, qsizetype(N - 1));
}

// ---- Settings files -------------------------------------------------------

// A file as the program writes it after a first run ("Défaut" with E9).
const QByteArray kTypical("[General]\r\nnom=D\xE9"
                          "faut\r\nIntervalle=3600000\r\nTimerNumber=60\r\n\r\n"
                          "[D\xE9"
                          "faut]\r\nRep0=\r\n\r\n");

QByteArray fullGeneral()
{
    QByteArray b("[General]\r\nnom=Vacances\r\nIntervalle=600000\r\nTimerNumber=10\r\nOptionAffich=2\r\n"
                 "TimerActivate=1\r\nWinStartupActivate=1\r\nAutoClose=0\r\nAntiRepetitionActivate=1\r\n"
                 "InfosImageActivate=0\r\nInverserBouttonsActivate=1\r\nIconeSysTray=1\r\n"
                 "PPDefaut=/home/ana/Images/d\xE9"
                 "faut.jpg\r\nNbSecondeDefile=5\r\n");
    // NumImage4 is written with an empty value between filled ones, so the list has a hole in the
    // middle.
    for (int i = 1; i <= 10; ++i)
        b += "NumImage" + QByteArray::number(i) + "="
            + (i == 4 ? QByteArray() : "/img/photo " + QByteArray::number(i) + ".jpg") + "\r\n";
    // Rep1 is left out on purpose of the sequence: the folder numbers go from 0 to 2.
    b += "\r\n[Vacances]\r\nRep0=/home/ana/Images/\xC9t\xE9 2009\r\nRep2=/media/cl\xE9 usb/photos\r\n\r\n";
    return b;
}

QList<Seed> commonSettings()
{
    QList<Seed> s;
    // The line-ending variants are made on copies, since replace() changes the array it is called
    // on and kTypical is shared.
    s << Seed{"typical", kTypical} << Seed{"empty", QByteArray()} << Seed{"full-general", fullGeneral()}
      << Seed{"lf-only", QByteArray(kTypical).replace("\r\n", "\n")}
      << Seed{"cr-only", QByteArray(kTypical).replace("\r\n", "\r")}
      << Seed{"lf-cr", "[General]\n\rnom=a\n\rTimerNumber=5\n\r"}
      << Seed{"comments-and-blanks",
              "; commentaire\r\navant=section\r\n\r\n[ General ]\r\n  nom  =  Th\xE8me  \r\n\t; autre\r\n"
              "ligne sans egal\r\nx=a=b=c\r\n=vide\r\nvide=\r\n"}
      << Seed{"duplicates", "[General]\r\nnom=a\r\nNOM=b\r\n[general]\r\nnom=c\r\n[T]\r\nRep0=/x\r\n[t]\r\nRep0=/y\r\n"}
      << Seed{"nul-inside", raw("[General]\r\nnom=a\0[Cach\xE9]\r\nRep0=/z\r\n")}
      << Seed{"utf8-bom",
              "\xEF\xBB\xBF[General]\r\nnom=\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1\r\n"
              "[\xCE\x95\xCE\xBB\xCE\xBB\xCE\xAC\xCE\xB4\xCE\xB1]\r\nRep0=/\xE6\x97\xA5\xE6\x9C\xAC/"
              "\xF0\x9F\x8C\x85\r\n"}
      << Seed{"utf8-bom-invalid", "\xEF\xBB\xBF[General]\r\nnom=\xC3\x28\xFF\xED\xA0\x80\r\n"}
      << Seed{"cp1252-high",
              [] {
                  QByteArray b("[Octets]\r\nhaut=");
                  // One value line holding the 128 bytes from 80 to FF hex, in order.
                  for (int c = 0x80; c <= 0xFF; ++c)
                      b += char(c);
                  return b + "\r\n";
              }()}
      << Seed{"brackets", "[]\r\n[[x]]\r\n[a]b]\r\n[=]\r\nk=v\r\n[ ]\r\n["} << Seed{"truncated", kTypical.left(40)}
      << Seed{"control-chars", "\x01\x02[General]\x1F\r\n\x7Fnom\x01=\x02val\x03\r\n"}
      << Seed{"long-line", "[General]\r\nPPDefaut=/" + QByteArray(3000, 'a') + "\r\n"};
    return s;
}

// ---- JPEG -----------------------------------------------------------------

// The frame header's size fields changed, the data left as it is.
QByteArray withFrameSize(QByteArray jpeg, int width, int height)
{
    // The scan starts after the two-byte start marker and goes byte by byte. The bound keeps i +
    // 8, the last byte written below, inside the array; without a frame header the picture comes
    // back unchanged.
    for (qsizetype i = 2; i + 9 < jpeg.size(); ++i) {
        const auto m = static_cast<unsigned char>(jpeg[i + 1]);
        // Frame headers use the markers C0 to CF, except C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic conditioning), which must not be taken for one.
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8
            && m != 0xCC) {
            // After the two marker bytes come two of length and one of precision, so the height is
            // at 5 and the width at 7, high byte first: 65500 is written as FF DC.
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width);
            break;
        }
    }
    return jpeg;
}

// Bytes of the entropy-coded data scrambled in the middle.
QByteArray damaged(QByteArray jpeg)
{
    // FF DA starts a scan; with no scan there is nothing to scramble.
    const qsizetype sos = jpeg.indexOf("\xFF\xDA");
    if (sos < 0)
        return jpeg;
    // A three-component scan header takes 14 bytes with its marker, so 20 lands a little way into
    // the data. Every seventh byte is changed, and the last four are spared, which keeps the end
    // marker. XOR with a non-zero value always alters the byte, and can create a marker prefix: A5
    // becomes FF.
    for (qsizetype i = sos + 20; i < jpeg.size() - 4; i += 7)
        jpeg[i] = char(jpeg[i] ^ 0x5A);
    return jpeg;
}

// pub must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and
// encodeErrorExit casts it back to the whole struct to reach jump.
struct EncodeError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit never return to it; this one jumps back to the setjmp in
// encodeInto, which then reports false.
[[noreturn]] void encodeErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<EncodeError *>(cinfo->err)->jump, 1);
}

// Holds no C++ object across setjmp: the caller makes the QByteArray.
bool encodeInto(const JpegOptions &o, unsigned char **buffer, unsigned long *size, unsigned char *row)
{
    // CMYK and YCCK both take four samples per pixel.
    const int comps = o.kind == JpegKind::Grey ? 1 : o.kind == JpegKind::Rgb ? 3 : 4;
    jpeg_compress_struct c;
    EncodeError err;
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = encodeErrorExit;
    // Zero on the first pass, 1 when encodeErrorExit jumps here. It is set before any libjpeg call
    // that may report an error through it.
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    // With a null buffer and zero size, libjpeg allocates the memory with malloc and enlarges it
    // as needed. It belongs to the caller, who releases it with free.
    jpeg_mem_dest(&c, buffer, size);
    c.image_width = JDIMENSION(o.width);
    c.image_height = JDIMENSION(o.height);
    c.input_components = comps;
    // YCCK pictures are fed as CMYK too; libjpeg converts them once the file's colour space is
    // changed below.
    c.in_color_space = o.kind == JpegKind::Grey ? JCS_GRAYSCALE : o.kind == JpegKind::Rgb ? JCS_RGB : JCS_CMYK;
    // Needs the input colour space and component count set above, and resets the other parameters,
    // so every option has to come after it.
    jpeg_set_defaults(&c);
    // This also resets the sampling factors and the Adobe marker flag, so both are set only
    // afterwards.
    if (o.kind == JpegKind::Ycck)
        jpeg_set_colorspace(&c, JCS_YCCK);
    if (comps > 1) {
        // Only the first component's factors change. For RGB input, stored as YCbCr, the chroma
        // stays at 1 by 1, so 2 by 2 gives 4:2:0, 2 by 1 gives 4:2:2 and 1 by 1 gives 4:4:4.
        c.comp_info[0].h_samp_factor = o.h;
        c.comp_info[0].v_samp_factor = o.v;
    }
    c.write_Adobe_marker = o.adobe && comps == 4;
    jpeg_set_quality(&c, o.quality, TRUE);
    // The scan script depends on the components and their colour space, so it is made once those
    // are final.
    if (o.progressive)
        jpeg_simple_progression(&c);
    c.arith_code = o.arithmetic;
    c.optimize_coding = o.optimise;
    c.restart_in_rows = o.restartRows;
    jpeg_start_compress(&c, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (c.next_scanline < c.image_height) {
        const unsigned y = c.next_scanline;
        // A repeatable pattern that differs by position, component and o.pattern, cut to one byte.
        // With pattern 0, the pixel at x = 1, y = 2 has 37 + 22 + 0 + 9 + 0 + 2 = 70 as its first
        // sample.
        for (int x = 0; x < o.width; ++x)
            for (int k = 0; k < comps; ++k)
                row[x * comps + k] = static_cast<unsigned char>(
                    (x * 37 + y * 11 + k * 80 + (x ^ y) * 3 + o.pattern * (k + 1) + (x * y >> (o.pattern & 7))) & 0xFF);
        JSAMPROW r = row;
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

} // namespace

QByteArray EncodeJpeg(const JpegOptions &o)
{
    // 65500 is libjpeg's own limit for either side.
    if (o.width < 1 || o.height < 1 || o.width > 65500 || o.height > 65500)
        return QByteArray();
    // Four bytes per pixel fit the widest kinds, so one size serves them all.
    QByteArray row(qsizetype(o.width) * 4, '\0');
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encodeInto(o, &buffer, &size, reinterpret_cast<unsigned char *>(row.data()));
    QByteArray out = ok ? QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size)) : QByteArray();
    // The bytes were copied into out just before; free() accepts the null pointer left when
    // nothing was allocated.
    std::free(buffer);
    return out;
}

// Packs the options so that ReadJpegRecipe gives them back, as long as they lie in the ranges it
// can produce. Widths above 2400 must be even and from 10000 to 18190.
QByteArray JpegRecipe(const JpegOptions &o, const JpegDamage &damage)
{
    // 12000 becomes F000 hex plus 1000, that is F3E8, and reads back as 10000 + 2 * 1000. A width
    // of 2100 is stored simply as 2099.
    const int w = o.width > 2400 ? 0xF000 | ((o.width - 10000) / 2) : o.width - 1;
    QByteArray r("SB");
    r += char(w >> 8);
    r += char(w);
    r += char((o.height - 1) >> 8);
    r += char(o.height - 1);
    // The kind takes the two low bits, so JpegKind's order is part of the format. A progressive
    // CMYK picture with the Adobe marker gives 2 + 4 + 64 = 70. Restarts are kept as on or off,
    // and sampling as 1 by 1 or not.
    const int flags = int(o.kind) | (o.progressive ? 4 : 0) | (o.arithmetic ? 8 : 0) | (o.optimise ? 16 : 0)
        | (o.restartRows ? 32 : 0) | (o.adobe ? 64 : 0) | (o.h == 1 && o.v == 1 ? 128 : 0);
    r += char(flags);
    r += char(o.quality - 1);
    r += char(damage.kind);
    r += char(damage.position >> 8);
    r += char(damage.position);
    r += char(damage.value);
    r += char(o.pattern);
    Q_ASSERT(r.size() == RecipeSize);
    return r;
}

// Once the length and "SB" match, any bytes describe a valid picture: remainders and masks bring
// each field into range instead of refusing it. On false, neither output has been touched.
bool ReadJpegRecipe(const QByteArray &in, JpegOptions *o, JpegDamage *damage)
{
    if (in.size() < RecipeSize || !in.startsWith("SB"))
        return false;
    // Through unsigned char, so that bytes from 80 hex up do not turn negative where char is
    // signed.
    const auto b = [&in](int i) { return int(static_cast<unsigned char>(in[i])); };
    const int w = b(2) << 8 | b(3);
    const int h = b(4) << 8 | b(5);
    if (w >= 0xF000) {
        o->width = 10000 + 2 * (w & 0xFFF);
        o->height = 1 + h % 24;
    } else {
        // Adding one keeps zero out: 2099 gives 2100, while 2400 wraps round to 1.
        o->width = 1 + w % 2400;
        o->height = 1 + h % 400;
    }
    const int flags = b(6);
    o->kind = JpegKind(flags & 3);
    o->progressive = flags & 4;
    o->arithmetic = flags & 8;
    o->optimise = flags & 16;
    o->restartRows = flags & 32 ? 1 : 0;
    o->adobe = flags & 64;
    // Only these two samplings come back; a recipe made with 2 by 1 is read as 2 by 2.
    o->h = o->v = flags & 128 ? 1 : 2;
    o->quality = 1 + b(7) % 100;
    o->pattern = unsigned(b(12));
    damage->kind = b(8) % 4;
    damage->position = b(9) << 8 | b(10);
    damage->value = b(11);
    return true;
}

QList<Seed> SettingsSeeds()
{
    return commonSettings();
}

QList<Seed> ThemeSeeds()
{
    QList<Seed> s = commonSettings();
    QByteArray many("[General]\r\nnom=Beaucoup\r\n\r\n[Beaucoup]\r\n");
    // Numbers 0, 3, 6 and so on to 39: fourteen folders with gaps between them.
    for (int i = 0; i < 40; i += 3)
        many += "Rep" + QByteArray::number(i) + "=/photos/dossier " + QByteArray::number(i) + "\r\n";
    // Rep0 is 301 characters long. In Rep1 the slash and 254 letters make exactly 255, so the
    // blank is the 256th. Below, the slash and 253 letters make 254, which puts the two UTF-16
    // halves of the next character at 255 and 256.
    QByteArray longFolder("[Long]\r\nRep0=/" + QByteArray(300, 'x') + "\r\nRep1=/" + QByteArray(254, 'y') + " fin\r\n");
    // A four-byte character straddling the 255-unit cut.
    QByteArray pairAtCut("\xEF\xBB\xBF[Paire]\r\nRep0=/" + QByteArray(253, 'p') + "\xF0\x9F\x8C\x85/suite\r\n");
    s << Seed{"theme-many-folders", many} << Seed{"theme-long-folder", longFolder}
      << Seed{"theme-pair-at-cut", pairAtCut} << Seed{"theme-lone-section", "[Vacances]\r\nRep0=/a\r\n"}
      << Seed{"theme-lone-default-lower",
              "[d\xE9"
              "faut]\r\nRep0=/garde\r\n"}
      << Seed{"theme-general-only", "[General]\r\nnom=Vacances\r\n"}
      << Seed{"theme-lines-without-names", "[T]\r\n/sans/nom\r\n=/nom vide\r\nRep5=/cinq\r\nRep1=\r\n"};
    return s;
}

QList<Seed> JpegSeeds()
{
    // The default options: 16 by 16, RGB, 4:2:0. This picture and the next are reused for the cut
    // and falsified seeds further down.
    const QByteArray rgb = EncodeJpeg({});
    const QByteArray progressive = EncodeJpeg({.width = 24, .height = 17, .progressive = true});
    QList<Seed> s;
    s << Seed{"rgb-420", rgb} << Seed{"rgb-444-odd", EncodeJpeg({.width = 13, .height = 7, .h = 1, .v = 1})}
      << Seed{"rgb-422", EncodeJpeg({.width = 33, .height = 9, .h = 2, .v = 1})}
      << Seed{"rgb-1x1", EncodeJpeg({.width = 1, .height = 1})}
      << Seed{"grey", EncodeJpeg({.width = 20, .height = 10, .kind = JpegKind::Grey})}
      << Seed{"grey-progressive", EncodeJpeg({.width = 9, .height = 9, .kind = JpegKind::Grey, .progressive = true})}
      << Seed{"cmyk-adobe", EncodeJpeg({.width = 8, .height = 8, .kind = JpegKind::Cmyk})}
      << Seed{"cmyk-plain", EncodeJpeg({.width = 8, .height = 8, .kind = JpegKind::Cmyk, .adobe = false})}
      << Seed{"ycck", EncodeJpeg({.width = 16, .height = 8, .kind = JpegKind::Ycck})}
      << Seed{"progressive", progressive}
      << Seed{"arithmetic", EncodeJpeg({.width = 16, .height = 16, .arithmetic = true})}
      << Seed{"arithmetic-progressive",
              EncodeJpeg({.width = 16, .height = 16, .progressive = true, .arithmetic = true})}
      << Seed{"optimised-restarts", EncodeJpeg({.width = 32, .height = 32, .optimise = true, .restartRows = 1})}
      << Seed{"truncated-half", rgb.left(rgb.size() / 2)} << Seed{"truncated-header", rgb.left(30)}
      << Seed{"progressive-truncated", progressive.left(progressive.size() * 2 / 3)}
      << Seed{"damaged-data", damaged(EncodeJpeg({.width = 32, .height = 32, .quality = 90}))}
      << Seed{"claims-65500", withFrameSize(rgb, 65500, 65500)}
      // Valid headers of the largest size converted: the arithmetic one
      // decodes as a whole picture (zeros after its data), the progressive
      // one allocates its coefficients before running out of data.
      << Seed{"arithmetic-claims-16384",
              withFrameSize(EncodeJpeg({.width = 16, .height = 16, .arithmetic = true}), 16384, 16384)}
      << Seed{"progressive-claims-16384", withFrameSize(progressive, 16384, 16384)}
      << Seed{"claims-zero-width", withFrameSize(rgb, 0, 16)} << Seed{"claims-wider", withFrameSize(rgb, 4000, 16)}
      << Seed{"soi-eoi", QByteArray("\xFF\xD8\xFF\xD9")} << Seed{"soi-only", QByteArray("\xFF\xD8")}
      << Seed{"zero-bytes", QByteArray()} << Seed{"text", QByteArray("Ceci n'est pas une image.\n")}
      << Seed{"recipe-wide", JpegRecipe({.width = 2100, .height = 90, .h = 2, .v = 1})}
      << Seed{"recipe-tall-grey", JpegRecipe({.width = 3, .height = 300, .kind = JpegKind::Grey})}
      << Seed{"recipe-cmyk-strips",
              JpegRecipe({.width = 700, .height = 40, .kind = JpegKind::Cmyk, .progressive = true})}
      << Seed{"recipe-wide-and-low", JpegRecipe({.width = 12000, .height = 8})}
      << Seed{"recipe-wide-and-low-cmyk", JpegRecipe({.width = 16000, .height = 3, .kind = JpegKind::Cmyk})}
      << Seed{"recipe-cut", JpegRecipe({.width = 64, .height = 64}, {1, 400, 0})}
      << Seed{"recipe-flipped", JpegRecipe({.width = 48, .height = 20, .progressive = true}, {2, 300, 0x40})}
      << Seed{"bitmap",
              raw("BM\x3A\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0\x01\0\0\0\x01\0\x18\0") + QByteArray(28, '\0')};
    return s;
}

// The small real pictures of the tests, by the check that takes them.
QList<Seed> PictureSeeds(const QString &check)
{
    static const struct {
        const char *check;
        const char *file;
    } files[] = {
        {"png", "quad.png"},   {"png", "quad16.png"},      {"png", "quadalpha.png"}, {"png", "quadgrey.png"},
        {"webp", "quad.webp"}, {"webp", "quadalpha.webp"}, {"webp", "anim.webp"},    {"heif", "quad.heic"},
        {"heif", "quad.avif"}, {"heif", "rot.avif"},       {"jxl", "quad.jxl"},      {"jxl", "anim.jxl"},
        {"jxl", "rot6.jxl"},   {"heif", "anim.avif"},
    };
    QList<Seed> seeds;
    for (const auto &f : files) {
        // A check with no entry in the table ends up with an empty list, not an error.
        if (check != QLatin1String(f.check))
            continue;
        QFile file(QStringLiteral(SB_PICTURE_SEEDS "/") + QLatin1String(f.file));
        // A picture that cannot be opened is left out silently, so the list may be shorter than
        // the table.
        if (file.open(QIODevice::ReadOnly))
            seeds.append({QLatin1String(f.file), file.readAll()});
    }
    return seeds;
}

QList<Seed> SeedsFor(const QString &check)
{
    if (check == QLatin1String("settings"))
        return SettingsSeeds();
    if (check == QLatin1String("jpeg"))
        return JpegSeeds();
    if (check == QLatin1String("theme"))
        return ThemeSeeds();
    // Any other name ends here, unknown ones included.
    return PictureSeeds(check);
}
