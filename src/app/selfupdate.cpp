// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/selfupdate.h"

#include "platform/platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Puts a downloaded program in place of the installed one and words the outcome, with a separate
// helper for the title of early messages. finishSelfUpdate reaches the success sentence only after
// the replacement has returned true.
QString updateSuccessMessage()
{
    return QStringLiteral("Le logiciel a bien \u00e9t\u00e9 mis \u00e0 jour.");
}

QString finishSelfUpdate(const QString &dir, const QString &extension)
{
    // With "exe" the names are update.exe and ShuffleBackdrop.exe; without an extension no dot is
    // added.
    const QString suffix = extension.isEmpty() ? QString() : QLatin1Char('.') + extension;
    const QString source = QDir(dir).filePath(QStringLiteral("update") + suffix);
    const QString target = QDir(dir).filePath(QStringLiteral("ShuffleBackdrop") + suffix);

    // Checked first, so that a missing download gets its own sentence and the target is left
    // alone.
    if (!QFileInfo(source).isFile()) {
        return QStringLiteral("La mise \u00e0 jour a \u00e9chou\u00e9 : le fichier \"%1\" est introuvable.")
            .arg(QDir::toNativeSeparators(source));
    }
    // A downloaded file is not executable yet: the replacement makes it so.
    std::string reason;
    if (!platform::replaceFileAtomic(QDir::toNativeSeparators(source).toStdString(),
                                     QDir::toNativeSeparators(target).toStdString(), &reason)) {
        return QStringLiteral(
                   "La mise \u00e0 jour a \u00e9chou\u00e9 : impossible de remplacer \"%1\" par \"%2\" (%3).")
            .arg(QDir::toNativeSeparators(target), QDir::toNativeSeparators(source), QString::fromStdString(reason));
    }
    return updateSuccessMessage();
}

QString defaultApplicationTitle(const QString &executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    // Cuts at the first dot, so "a.b.exe" gives "a"; a name without a dot stays whole.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}
