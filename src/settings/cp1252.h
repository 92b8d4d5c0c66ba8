// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252 ("ANSI" on Western Windows), which Qt's converters lack.
// Every byte decodes to one character; the five bytes Windows leaves
// unassigned (81 8D 8F 90 9D) map to U+0081 etc., so any byte string
// survives a decode/encode round trip unchanged.
namespace cp1252 {

QString decode(const QByteArray &bytes);

// Encodes text into *out; false (and *out unspecified) when some character
// has no Windows-1252 byte.
bool encode(const QString &text, QByteArray *out);

// Upper case as Windows does it in code page 1252, one character for one:
// a-z, à-þ except ÷, ÿ, š, œ, ž; ß and µ stay. Characters outside the code
// page get their simple upper case when that keeps the length.
QString toUpperForLookup(const QString &text);

} // namespace cp1252
