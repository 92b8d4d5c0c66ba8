// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "theme/imagecatalogue.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A theme's folders as they were listed, folder by folder, ahead of the
// scan that takes them (see StartupWork).
struct FolderListing {
    struct Names {
        QStringList bitmaps;  // sorted as the scan sorts them
        QStringList pictures; // every other kind, all together
        bool listed = false;  // false: left to the scan
    };
    QStringList folders;      // the folder list this is a listing of
    std::vector<Names> names; // one per folder
    // The catalogue of every name above, made ahead too when every folder
    // was listed (the names are then moved into it); null otherwise.
    std::unique_ptr<ImageCatalogue> catalogue;
    bool catalogueReachedCapacity = false;
};

// A named list of image folders and the catalogue of their images. Stored as
// one section of the settings file, named after the theme.
class Theme
{
public:
    Theme() = default;
    explicit Theme(QString settingsFile)
        : settingsFile(std::move(settingsFile))
    {
    }

    QString settingsFile; // where the theme's section is read and written
    QString name;
    QStringList folders;
    std::unique_ptr<ImageCatalogue> images;

    // name := themeName, fresh folder list + readFolders, fresh catalogue +
    // scanImages. Returns true when the scan reached the catalogue's capacity
    // (the caller shows the message).
    // A listing made ahead is used when it is of the very folder list read.
    bool open(const QString &themeName, std::optional<FolderListing> ahead = std::nullopt);
    // open() for a theme whose catalogue was just built: the folders are
    // read again (and the file written back) as open() does, but the
    // folders themselves are listed again only when the list read differs
    // from the one the catalogue was built from. Returns what the scan that
    // built the catalogue returned.
    bool reopen(const QString &themeName);
    // Re-reads folders from the theme's section (writes the file back).
    void readFolders();
    // Rebuilds images from folders; true when the capacity was reached. The
    // folders `ahead` lists are not listed again when it is a listing of
    // this very folder list.
    bool scanImages(std::optional<FolderListing> ahead = std::nullopt);
    // Replaces the theme's section in fileName by the non-empty folders,
    // keyed prefix + index.
    void saveFolders(const QString &fileName, const QString &prefix, const QStringList &folderList);
    // Removes the theme's section; stores nom=Défaut when "nom" is missing.
    void remove();
    bool isEmpty() const;

private:
    // The folders the catalogue is a listing of; none while it is not one
    // (a fresh theme, a scan cut short by an error).
    std::optional<QStringList> m_scannedFolders;
    bool m_scanReachedCapacity = false; // what that scan returned
};

// A theme's folders are stored in its section keyed this prefix + index.
inline const QString FolderKeyPrefix = QStringLiteral("Rep");

// The lines sorted ascending ignoring letter case in the user's locale.
// Duplicates are dropped, keeping the first: lines equal but for letter
// case where the file system ignores it, only identical lines where it
// tells them apart (those keep the order they came in).
QStringList sortFoldersIgnoringCase(const QStringList &lines, Qt::CaseSensitivity duplicates);
QStringList sortFoldersIgnoringCase(const QStringList &lines);

// What the folder dialog's "&Fermer" stores: the sorted folders under
// FolderKeyPrefix + index in the theme's section of its settings file (a list without any
// non-empty line erases the section), and "Défaut" becomes the theme's name
// when there was no line at all.
void saveThemeFolders(Theme &theme, const QStringList &lines);

// The theme a name typed by the user opens, as the settings file will read
// its section back (blanks at either end dropped); empty when the name is
// refused: empty, "Défaut" or "General" under the file's look-up rule, or
// holding a line break.
QString themeNameFromTyped(const QString &typed);

// The folders of the current theme named in `settingsFile` (an absolute
// path), listed on threads of their own as the theme's scan would list
// them. Reads the file only, and silently: a failure leaves the listing to
// the scan. Relative folders are left to the scan, and so are the folders
// not listed yet once `cancelled` reads true.
FolderListing listCurrentTheme(const QString &settingsFile, const std::atomic<bool> &cancelled);

// "Désolé le nombre maximum d'images (50000) a été atteint."
QString capacityReachedMessage();

// The theme list: every section name of settingsFile sorted ignoring case
// (each name once), "General" left out; creates the "Défaut" section when
// the file holds exactly one section.
QStringList readThemeNames(const QString &settingsFile);
