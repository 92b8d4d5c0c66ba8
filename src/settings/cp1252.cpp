// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/cp1252.h"

namespace cp1252 {
namespace {

// 0x80-0x9F, the only range that differs from Latin-1.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte for a character, or -1.
int byteFor(char16_t c)
{
    // In these two ranges the byte equals the character; 0x80-0x9F must go through the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i) {
        // The index is the offset from 0x80: U+20AC is entry 0, so byte 0x80, and U+0178 is entry
        // 31, so 0x9F.
        if (kHigh[i] == c)
            return 0x80 + i;
    }
    return -1;
}

bool inCodePage(char16_t c)
{
    return byteFor(c) >= 0;
}

char16_t upper1252(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return c - 0x20;
    // é (E9) becomes É (C9). ÷ (F7) would turn into ×, and ÿ (FF) into ß, so both stay out of this
    // range.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    switch (c) {
    case 0x00FF:
        return 0x0178; // ÿ -> Ÿ
    case 0x0161:
        return 0x0160; // š -> Š
    case 0x0153:
        return 0x0152; // œ -> Œ
    case 0x017E:
        return 0x017D; // ž -> Ž
    default:
        return c;
    }
}

} // namespace

QString decode(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
        // the table.
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return text;
}

bool encode(const QString &text, QByteArray *out)
{
    // One byte per UTF-16 unit is enough, because surrogates have no byte and make the call fail.
    out->resize(text.size());
    char *p = out->data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byteFor(text[i].unicode());
        if (b < 0)
            return false;
        p[i] = static_cast<char>(b);
    }
    return true;
}

QString toUpperForLookup(const QString &text)
{
    QString result = text;
    QChar *p = result.data();
    const qsizetype n = result.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i].unicode();
        // Tested first, because Qt's own upper case would take µ to a Greek letter outside the
        // code page.
        if (inCodePage(c)) {
            p[i] = QChar(upper1252(c));
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && p[i + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(c, p[i + 1].unicode());
            const char32_t up = QChar::toUpper(cp);
            // The pair is replaced only by another pair, so the length and later positions hold.
            if (QChar::requiresSurrogates(up)) {
                p[i] = QChar(QChar::highSurrogate(up));
                p[i + 1] = QChar(QChar::lowSurrogate(up));
            }
            // Steps over the low surrogate, which was handled with its high half.
            ++i;
        } else if (!QChar::isSurrogate(c)) {
            const char32_t up = QChar::toUpper(char32_t(c));
            // Never fold an outside letter onto one of the code page (ı -> I).
            if (!QChar::requiresSurrogates(up) && !inCodePage(char16_t(up)))
                p[i] = QChar(char16_t(up));
        }
    }
    return result;
}

} // namespace cp1252
