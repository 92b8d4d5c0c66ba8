// SPDX-License-Identifier: GPL-3.0-or-later
#include "theme/theme.h"
#include "theme/picturekinds.h"

#include "settings/inifile.h"
#include "settings/options.h"
#include "platform/platform.h"

#include <QCollator>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

// Longest folder path a theme keeps; longer values are cut.
constexpr int MaxFolderLength = 255;

// Written into "General" by remove only when the key "nom" is missing.
const QString MissingThemeName = QStringLiteral("ThemeActuel");

QString cutFolder(const QString &folder)
{
    if (folder.size() <= MaxFolderLength)
        return folder;
    QString cut = folder.left(MaxFolderLength);
    // Don't leave half of a surrogate pair at the end.
    if (cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

inline char16_t upperUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 0x20) : c;
    return QChar::toUpper(c);
}

// Windows (NTFS) lists a folder in upper-cased code unit order; names that
// differ only in letter case are kept in a fixed order. Each name is
// upper-cased once into one buffer, each code unit big-endian, so that
// memcmp orders two keys as their code units.
void sortIgnoringCase(QStringList &names)
{
    const size_t count = size_t(names.size());
    std::vector<size_t> offsets(count + 1);
    for (size_t i = 0; i < count; ++i)
        offsets[i + 1] = offsets[i] + 2 * size_t(names.at(qsizetype(i)).size());
    std::vector<unsigned char> keys(offsets[count]);
    for (size_t i = 0; i < count; ++i) {
        unsigned char *to = keys.data() + offsets[i];
        for (const QChar c : names.at(qsizetype(i))) {
            const char16_t u = upperUnit(c.unicode());
            *to++ = static_cast<unsigned char>(u >> 8);
            *to++ = static_cast<unsigned char>(u & 0xFF);
        }
    }
    std::vector<quint32> order(count);
    for (size_t i = 0; i < count; ++i)
        order[i] = quint32(i);
    // A shorter key before a longer one it begins; then the names themselves.
    std::sort(order.begin(), order.end(), [&](quint32 a, quint32 b) {
        const size_t la = offsets[a + 1] - offsets[a], lb = offsets[b + 1] - offsets[b];
        const int c = std::memcmp(keys.data() + offsets[a], keys.data() + offsets[b], std::min(la, lb));
        if (c != 0)
            return c < 0;
        if (la != lb)
            return la < lb;
        return names.at(a) < names.at(b);
    });
    QStringList sorted;
    sorted.reserve(qsizetype(count));
    for (const quint32 i : order)
        sorted.append(std::move(names[i]));
    names = std::move(sorted);
}

// Does the name end in ".<ext>", ignoring letter case? ext is lower-case
// ASCII. On the UTF-8 bytes: an ASCII ending is the same in both forms.
bool hasExtension(std::string_view name, std::string_view ext)
{
    if (name.size() < ext.size() + 1)
        return false;
    const char *p = name.data() + name.size() - ext.size() - 1;
    if (p[0] != '.')
        return false;
    for (size_t i = 0; i < ext.size(); ++i) {
        char c = p[i + 1];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 0x20);
        if (c != ext[i])
            return false;
    }
    return true;
}

constexpr std::string_view ConvertedExtensions[] = {
    "jpg", "jpeg", "jpe",  "jfif",
#if SB_EXTRA_FORMATS
    "png", "webp", "heic", "heif", "avif", "jxl",
#endif
};

} // namespace

std::span<const std::string_view> convertedExtensions()
{
    return ConvertedExtensions;
}

bool isConvertedPicture(std::string_view name)
{
    for (const std::string_view ext : ConvertedExtensions) {
        if (hasExtension(name, ext))
            return true;
    }
    return false;
}

namespace {

// One read of the folder: every kind of entry (hidden, system, directories,
// dangling links), names only, no subfolders.
void listImages(const QString &folder, QStringList &bitmaps, QStringList &pictures)
{
    platform::listFolder(folder.toStdString(), [&](std::string_view name) {
        // A name that is not UTF-8 cannot be named back to the system.
        if (!QUtf8StringView(name.data(), qsizetype(name.size())).isValidUtf8())
            return;
        if (hasExtension(name, BitmapExtension))
            bitmaps.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
        else if (isConvertedPicture(name))
            pictures.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    });
    // NTFS already returns names in this order; FAT, network shares and
    // Linux file systems return them in whatever order they keep.
    sortIgnoringCase(bitmaps);
    sortIgnoringCase(pictures);
}

// The folders a theme's section lists, in its order.
QStringList foldersOf(const IniFile &ini, const QString &theme)
{
    QStringList folders;
    for (const QString &line : ini.readSectionValues(theme)) {
        const qsizetype eq = line.indexOf(u'=');
        folders.append(cutFolder(eq < 0 ? line : line.mid(eq + 1)));
    }
    return folders;
}

// Lists every folder not listed yet, on several threads (a large theme
// spreads over many folders). Relative folders only when `relativeToo`;
// none once `cancelled` reads true.
void listFolders(const QStringList &folders, std::vector<FolderListing::Names> &listings, bool relativeToo,
                 const std::atomic<bool> *cancelled = nullptr)
{
    const QString separator = QDir::separator();
    std::atomic<size_t> nextFolder{0};
    const auto listSome = [&] {
        for (size_t i = nextFolder++; i < listings.size(); i = nextFolder++) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return;
            const QString &folder = folders.at(qsizetype(i));
            if (listings[i].listed || (!relativeToo && QDir::isRelativePath(folder)))
                continue;
            listImages(folder + separator, listings[i].bitmaps, listings[i].pictures);
            listings[i].listed = true;
        }
    };
    // This thread lists too; each helper is waited for before `listings`
    // goes, even when listing throws.
    const size_t threads = std::min(listings.size(), size_t(std::max(1, QThread::idealThreadCount())));
    std::vector<std::future<void>> running;
    for (size_t i = 1; i < threads; ++i) {
        try {
            running.push_back(std::async(std::launch::async, listSome));
        } catch (const std::system_error &) {
            break; // no thread to spare: fewer helpers, or this thread alone
        }
    }
    listSome();
    for (std::future<void> &f : running)
        f.get(); // rethrows what a helper threw
}

// Fills the catalogue from the folders' listings, in the folders' order,
// moving the names; true when it reached its capacity.
bool fillCatalogue(const QStringList &folders, std::vector<FolderListing::Names> &listings, ImageCatalogue &catalogue)
{
    bool capacityReached = false;
    qsizetype found = 0;
    for (const FolderListing::Names &listing : listings)
        found += listing.bitmaps.size() + listing.pictures.size();
    catalogue.reserve(int(std::min<qsizetype>(found, ImageCatalogue::MaxImages)));
    const QString separator = QDir::separator();
    for (size_t i = 0; i < listings.size(); ++i) {
        const QString folder = folders.at(qsizetype(i)) + separator;
        for (QStringList *names : {&listings[i].bitmaps, &listings[i].pictures}) {
            for (QString &name : *names) {
                if (catalogue.count() > ImageCatalogue::MaxImages - 1) {
                    capacityReached = true;
                    continue;
                }
                catalogue.add(std::move(name), folder);
            }
            *names = QStringList();
        }
    }
    return capacityReached;
}

} // namespace

FolderListing listCurrentTheme(const QString &settingsFile, const std::atomic<bool> &cancelled)
{
    FolderListing ahead;
    try {
        const IniFile ini(settingsFile);
        ahead.folders = foldersOf(ini, Options::ThemeName.value(ini));
        ahead.names.resize(size_t(ahead.folders.size()));
        // Relative folders name a place only once the program is in its
        // data folder: they are left to the theme's own scan.
        listFolders(ahead.folders, ahead.names, false, &cancelled);
        // Every folder listed: the catalogue is made here too, off the
        // thread that starts the window.
        const bool all = std::all_of(ahead.names.begin(), ahead.names.end(),
                                     [](const FolderListing::Names &n) { return n.listed; });
        if (all && !cancelled.load()) {
            ahead.catalogue = std::make_unique<ImageCatalogue>();
            ahead.catalogueReachedCapacity = fillCatalogue(ahead.folders, ahead.names, *ahead.catalogue);
        }
    } catch (...) {
        return FolderListing(); // the theme's scan lists everything itself
    }
    return ahead;
}

bool Theme::open(const QString &themeName, std::optional<FolderListing> ahead)
{
    name = themeName;
    folders = QStringList();
    m_scannedFolders.reset();
    // The fresh catalogue comes first so that the theme never lacks one,
    // even when reading the folders fails.
    images = std::make_unique<ImageCatalogue>();
    readFolders();
    return scanImages(std::move(ahead));
}

bool Theme::reopen(const QString &themeName)
{
    if (!m_scannedFolders || !images || themeName != name)
        return open(themeName);
    folders = QStringList();
    try {
        readFolders();
    } catch (...) {
        // As after open(): no catalogue from folders that were not read.
        m_scannedFolders.reset();
        images = std::make_unique<ImageCatalogue>();
        throw;
    }
    if (folders != *m_scannedFolders)
        return scanImages();
    return m_scanReachedCapacity;
}

void Theme::readFolders()
{
    folders.clear();
    IniFile ini(settingsFile);
    folders = foldersOf(ini, name);
    ini.updateFile();
}

bool Theme::scanImages(std::optional<FolderListing> ahead)
{
    if (!images)
        images = std::make_unique<ImageCatalogue>();
    ImageCatalogue &catalogue = *images;
    catalogue.clear();
    m_scannedFolders.reset();

    // The folders listed ahead for this very list, if any; the others now.
    std::vector<FolderListing::Names> listings(size_t(folders.size()));
    const bool aheadFits = ahead && ahead->folders == folders && ahead->names.size() == listings.size();
    if (aheadFits && ahead->catalogue) {
        catalogue = std::move(*ahead->catalogue);
        m_scanReachedCapacity = ahead->catalogueReachedCapacity;
        m_scannedFolders = folders;
        return m_scanReachedCapacity;
    }
    if (aheadFits)
        listings = std::move(ahead->names);
    ahead.reset();
    listFolders(folders, listings, true);

    const bool capacityReached = fillCatalogue(folders, listings, catalogue);
    m_scanReachedCapacity = capacityReached;
    m_scannedFolders = folders;
    return capacityReached;
}

void Theme::saveFolders(const QString &fileName, const QString &prefix, const QStringList &folderList)
{
    IniFile ini(fileName);
    ini.eraseSection(name);
    for (qsizetype n = 0; n < folderList.size(); ++n) {
        if (!folderList.at(n).isEmpty())
            ini.writeString(name, prefix + QString::number(n), folderList.at(n));
    }
    ini.updateFile();
}

QStringList sortFoldersIgnoringCase(const QStringList &lines, Qt::CaseSensitivity duplicates)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto less = [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; };
    QStringList sorted;
    for (const QString &line : lines) {
        const auto [first, last] = std::equal_range(sorted.begin(), sorted.end(), line, less);
        const bool duplicate = duplicates == Qt::CaseInsensitive ? first != last : std::find(first, last, line) != last;
        if (duplicate)
            continue;
        sorted.insert(last, line);
    }
    return sorted;
}

QStringList sortFoldersIgnoringCase(const QStringList &lines)
{
    return sortFoldersIgnoringCase(lines, platform::fileNamesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

void saveThemeFolders(Theme &theme, const QStringList &lines)
{
    theme.saveFolders(theme.settingsFile, FolderKeyPrefix, sortFoldersIgnoringCase(lines));
    if (lines.isEmpty())
        theme.name = DefaultThemeName;
}

void Theme::remove()
{
    folders.clear();
    IniFile ini(settingsFile);
    ini.eraseSection(name);
    if (Options::ThemeName.text(ini, MissingThemeName) == MissingThemeName)
        Options::ThemeName.setValue(ini, DefaultThemeName);
    ini.updateFile();
}

bool Theme::isEmpty() const
{
    return folders.isEmpty();
}

QString themeNameFromTyped(const QString &typed)
{
    // A name the file would read back differently must never reach it: a
    // second "[General ]" would hide every option, a "[Plage ]" the theme
    // "Plage" already stored.
    const QString name = IniFile::nameAsReadBack(typed);
    if (name.isEmpty() || IniFile::sameName(name, DefaultThemeName) || IniFile::sameName(name, GeneralSection))
        return QString();
    return name;
}

QString capacityReachedMessage()
{
    return QStringLiteral("D\u00e9sol\u00e9 le nombre maximum d'images (%1) a \u00e9t\u00e9 atteint.")
        .arg(ImageCatalogue::MaxImages);
}

QStringList readThemeNames(const QString &settingsFile)
{
    IniFile ini(settingsFile);

    QCollator collator; // the user's locale
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto less = [&collator](const QString &a, const QString &b) { return collator.compare(a, b) < 0; };

    // Sorted, each name once: the first in file order wins among equals.
    QStringList names = ini.readSections();
    std::stable_sort(names.begin(), names.end(), less);
    names.erase(std::unique(names.begin(), names.end(),
                            [&collator](const QString &a, const QString &b) { return collator.compare(a, b) == 0; }),
                names.end());

    if (names.size() == 1) {
        // A lone section that already is the default theme keeps its folders:
        // writing an empty Rep0 into it would wipe the first one.
        if (names.constFirst().compare(DefaultThemeName, Qt::CaseInsensitive) != 0) {
            const auto at = std::lower_bound(names.begin(), names.end(), DefaultThemeName, less);
            if (at == names.end() || collator.compare(*at, DefaultThemeName) != 0)
                names.insert(at, DefaultThemeName);
            ini.writeString(DefaultThemeName, FolderKeyPrefix + QLatin1Char('0'), QString());
            ini.updateFile();
        }
    }

    names.removeIf([](const QString &name) { return name == GeneralSection; });
    return names;
}
