// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stand-ins for every desktop's wallpaper tool: scripts first on PATH that
// record the arguments they receive, and the readers that turn each tool's
// argument back into the file it names.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <wordexp.h>

using Calls = QList<QStringList>;

inline const QStringList StandInTools{QStringLiteral("gsettings"), QStringLiteral("xfconf-query"),
                                      QStringLiteral("dbus-send"), QStringLiteral("pcmanfm-qt"),
                                      QStringLiteral("swaymsg"),   QStringLiteral("pcmanfm"),
                                      QStringLiteral("swaybg")};

// Each call is logged as its NUL-terminated arguments and a record mark, so
// that blanks and line breaks inside an argument survive. xfconf-query's
// property list ("-l") is read from $SB_XFCONF_LIST. swaybg also logs its
// pid (as "pid=N", after its arguments) and stays until it is ended, as
// the real one draws until then.
inline bool InstallStandIns(const QString &binDir)
{
    if (!QDir().mkpath(binDir))
        return false;
    for (const QString &tool : StandInTools) {
        QFile f(binDir + u'/' + tool);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("#!/bin/sh\n"
                "{ printf '%s\\0' \"${0##*/}\" \"$@\"; printf '\\036\\0'; } >> \"$SB_STANDIN_LOG\"\n"
                "case \" $* \" in *\" -l \"*) cat \"$SB_XFCONF_LIST\" ;; esac\n"
                "[ \"${0##*/}\" = swaybg ] || exit 0\n"
                "{ printf 'pid=%s\\0\\036\\0' $$; } >> \"$SB_STANDIN_LOG\"\n"
                "trap 'kill $! 2>/dev/null; exit 0' TERM\n"
                "sleep 60 & wait\n");
        f.close();
        if (!f.setPermissions(QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther))
            return false;
    }
    return true;
}

inline Calls ReadStandInCalls(const QString &log)
{
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    Calls out;
    QStringList current;
    const QList<QByteArray> fields = f.readAll().split('\0');
    for (const QByteArray &field : fields) {
        if (field == "\x1e") {
            out << current;
            current.clear();
        } else {
            current << QFile::decodeName(field);
        }
    }
    return out;
}

// The reader's side of a GVariant text string literal.
inline QString GVariantDecode(const QString &text)
{
    if (text.size() < 2 || text.front() != text.back() || (text.front() != u'\'' && text.front() != u'"'))
        return QStringLiteral("<not a string literal: %1>").arg(text);
    QString out;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        if (text[i] == u'\\')
            ++i;
        else if (text[i] == text.front())
            return QStringLiteral("<unescaped quote: %1>").arg(text);
        out += text[i];
    }
    return out;
}

inline QString PathOfUri(const QString &uri)
{
    // Fully encoded: plain ASCII with no blank and no '#'.
    for (QChar c : uri)
        if (c.unicode() <= 32 || c.unicode() >= 127 || c == u'#' || c == u'"' || c == u'\\')
            return QStringLiteral("<not encoded: %1>").arg(uri);
    const QUrl url(uri, QUrl::StrictMode);
    return url.isLocalFile() ? url.toLocalFile() : QStringLiteral("<not a file URI: %1>").arg(uri);
}

// sway cuts its command at unquoted ';' or ',' and its arguments at
// unquoted blanks; the file word must come through as one piece, and
// wordexp() must give it back without running anything.
inline QString SwayDecode(const QString &word)
{
    bool escaped = false, inDouble = false, inSingle = false;
    for (QChar c : word) {
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == u'\\')
            escaped = true;
        else if (c == u'"' && !inSingle)
            inDouble = !inDouble;
        else if (c == u'\'' && !inDouble)
            inSingle = !inSingle;
        else if (!inDouble && !inSingle && (c == u' ' || c == u'\t' || c == u';' || c == u','))
            return QStringLiteral("<split at '%1': %2>").arg(c).arg(word);
    }
    wordexp_t we{};
    const int rc = wordexp(word.toUtf8().constData(), &we, WRDE_NOCMD | WRDE_UNDEF);
    QString out;
    if (rc != 0)
        out = QStringLiteral("<wordexp error %1: %2>").arg(rc).arg(word);
    else if (we.we_wordc != 1)
        out = QStringLiteral("<%1 words: %2>").arg(we.we_wordc).arg(word);
    else
        out = QString::fromUtf8(we.we_wordv[0]);
    if (rc == 0)
        wordfree(&we);
    return out;
}

inline QString PlasmaImage(const QString &script)
{
    static const QRegularExpression re(QStringLiteral("^var image = (\"(?:[^\"\\\\]|\\\\.)*\");"));
    const auto m = re.match(script);
    if (!m.hasMatch())
        return QStringLiteral("<no image literal>");
    const QJsonDocument doc = QJsonDocument::fromJson("[" + m.captured(1).toUtf8() + "]");
    return PathOfUri(doc.array().at(0).toString());
}

// Every file the calls hand to a desktop, decoded the way that desktop's
// tool reads its argument.
inline QStringList FilesGivenToDesktop(const Calls &calls)
{
    QStringList files;
    for (const QStringList &c : calls) {
        const QString tool = c.value(0);
        if (tool == u"gsettings" && c.size() == 5) {
            if (c[3] == u"picture-filename")
                files << GVariantDecode(c[4]);
            else if (c[3].startsWith(QStringLiteral("picture-uri")))
                files << PathOfUri(GVariantDecode(c[4]));
        } else if (tool == u"xfconf-query" && c.value(4).endsWith(QStringLiteral("/last-image"))) {
            files << (c.size() >= 7 && c[c.size() - 2] == u"-s" ? c.last()
                                                                : QStringLiteral("<arguments: %1>").arg(c.join(u' ')));
        } else if (tool == u"dbus-send" && c.size() == 7 && c[6].startsWith(QStringLiteral("string:"))) {
            if (c[6].contains(QStringLiteral("org.kde.image")))
                files << PlasmaImage(c[6].mid(7));
        } else if ((tool == u"pcmanfm-qt" || tool == u"pcmanfm") && c.value(1) == u"--set-wallpaper") {
            files << c.value(2);
        } else if (tool == u"swaybg" && c.indexOf(QStringLiteral("-i")) > 0) {
            files << c.value(c.indexOf(QStringLiteral("-i")) + 1);
        } else if (tool == u"swaymsg" && c.size() == 6 && c[3] == u"bg") {
            files << SwayDecode(c[4]);
        }
    }
    // Desktops are handed a new link for each change: the file is where it
    // leads.
    for (QString &file : files)
        if (QFileInfo(file).isSymLink())
            file = QFileInfo(file).symLinkTarget();
    return files;
}
