// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "theme/twalpapper.h"

#include <QString>
#include <QStringList>
#include <memory>

// A named list of image folders and the catalogue of their images. Stored as
// one section of the settings file, named after the theme.
class TTheme
{
public:
    QString Name;
    QStringList Folders;
    std::unique_ptr<TWalp> Images;

    // Name := name, fresh folder list + ReadDirectories, fresh catalogue +
    // ScanImages. Returns true when the scan reached the catalogue's capacity
    // (the caller shows the message).
    bool Open(const QString &name);
    // Re-reads Folders from the theme's section (writes the file back).
    void ReadDirectories();
    // Rebuilds Images from Folders; true when the capacity was reached.
    bool ScanImages();
    // Replaces the theme's section in fileName by the non-empty folders,
    // keyed prefix + index.
    void SaveDirectories(const QString &fileName, const QString &prefix, const QStringList &folders);
    // Removes the theme's section; stores nom=Défaut when "nom" is missing.
    void Delete();
    bool IsEmpty() const;
};

// "Désolé le nombre maximum d'images (50000) a été atteint."
QString CapacityReachedMessage();

// The theme list: every section name of the settings file sorted ignoring
// case (each name once), "General" left out; creates the "Défaut" section
// when the file holds exactly one section.
QStringList ReadThemeNames();
