// SPDX-License-Identifier: GPL-3.0-or-later
#include "wallpaper/wallpaper.h"
#include "wallpaper/paths.h"

#include "settings/inifile.h"
#include "settings/options.h"
#include "theme/theme.h"

#include "platform/platform.h"

#include <QRandomGenerator>
#include <QStringList>

#include <optional>

namespace {

// Re-picks before giving up on the clock-seeded source and drawing directly
// among the eligible images (same distribution, guaranteed end).
constexpr int MaxRepicks = 1000;

// An empty slot and one holding the text 0 both count as free. recordInHistory itself only ever
// writes the empty form.
bool isFree(const QString &value)
{
    return value.isEmpty() || value == QLatin1String("0");
}

// A theme without a catalogue counts as zero images, so changeNow can return before it
// dereferences theme.images.
int catalogueCount(const Theme &theme)
{
    return theme.images ? theme.images->count() : 0;
}

// No separator is added, so the folder must end with its own. History comparisons are made on this
// exact string.
QString fullPath(const CatalogueImage &image)
{
    return image.folder + image.fileName;
}

} // namespace

// Returns a path that is not in excluded, or nullopt when every catalogue entry is excluded. A
// first draw that is already acceptable avoids scanning the catalogue.
std::optional<QString> pickOutside(const ImageCatalogue &images, const QStringList &excluded)
{
    QString pick = images.pickRandom();
    if (!excluded.contains(pick))
        return pick;
    // Collected before drawing again: an empty list shows that no further draw could succeed. A
    // path listed twice is kept twice and so keeps its double weight.
    QStringList eligible;
    for (int i = 0; i < images.count(); ++i) {
        QString path = fullPath(images.entry(i));
        if (!excluded.contains(path))
            eligible << std::move(path);
    }
    if (eligible.isEmpty())
        return std::nullopt;
    int tries = 0;
    while (excluded.contains(pick) && ++tries <= MaxRepicks)
        pick = images.pickRandom();
    if (excluded.contains(pick))
        pick = eligible.at(QRandomGenerator::global()->bounded(int(eligible.size())));
    return pick;
}

// Gives one path per monitor. With images A, B, C, recent A and three monitors, the first two get
// B and C in some order; nothing is left for the third, which then repeats B or C rather than A.
QStringList picksForMonitors(const ImageCatalogue &images, int monitors, const QStringList &recent)
{
    QStringList picks;
    for (int m = 0; m < monitors; ++m) {
        std::optional<QString> pick = pickOutside(images, recent + picks);
        if (!pick)
            pick = pickOutside(images, recent);
        picks << pick.value_or(images.pickRandom());
    }
    return picks;
}

// Callers must test the path, not the outcome: an empty path means refusal and the outcome then
// says why.
SelectedImage selectedImage(const Theme &theme, const QString &selection)
{
    if (selection.isEmpty())
        return {QString(), {ChangeOutcome::NothingSelected}};
    if (!theme.images)
        return {QString(), {ChangeOutcome::Unchanged}};
    const CatalogueImage *image = theme.images->find(selection);
    if (!image)
        return {QString(), {ChangeOutcome::Unchanged}};
    return {fullPath(*image), {ChangeOutcome::Changed}};
}

// The window is kept below the image count so that something remains to pick: 5 images give 4
// slots, 1 image gives 0. From 11 images on, the number of slots is the limit.
int historyWindow(int count)
{
    if (count >= 11)
        return Options::HistorySlots;
    if (count >= 1)
        return count - 1;
    return -1;
}

ChangeOutcome changeNow(const AppPaths &paths, Theme &theme, const WallpaperLayout &layout, bool avoidRepetition,
                        const ChangeWarning &warn)
{
    const int count = catalogueCount(theme);
    if (count < 1)
        return {ChangeOutcome::NoImageInTheme};
    const ImageCatalogue &images = *theme.images;
    const int monitors = layout.screens == ScreenChoice::EachOwn ? int(platform::monitors().size()) : 1;
    QString pick = images.pickRandom();

    QStringList recent;
    if (avoidRepetition && count >= 2) {
        const int n = historyWindow(count);
        const IniFile ini(paths.settingsFile);
        for (int k = 1; k <= n; ++k)
            recent << Options::historySlot(k).text(ini);
    }
    if (monitors <= 1) {
        if (recent.contains(pick)) {
            // A catalogue holding one path twice (a folder listed twice) can
            // leave nothing outside the window: then any pick will do.
            if (const std::optional<QString> other = pickOutside(images, recent))
                pick = *other;
        }
        const ChangeOutcome outcome = setWallpaper(paths, pick, layout, warn);
        // Recorded whatever the outcome and even with avoidRepetition off, so the history is
        // already filled when the option is turned on.
        recordInHistory(paths, theme, pick);
        return outcome;
    }

    // One per monitor: each avoids the recent ones and those picked before
    // it; when the theme has too few for that, the recent ones only.
    const QStringList picks = picksForMonitors(images, monitors, recent);
    const ChangeOutcome outcome = setWallpapersPerMonitor(paths, picks, layout.mode, warn);
    for (const QString &p : picks)
        recordInHistory(paths, theme, p);
    return outcome;
}

// The slots form a ring whose free slot marks the next place to write. With 5 images and slots 1
// to 3 full, the path goes into slot 4 and slot 5 is cleared; the next call finds 1 to 4 full,
// writes slot 1 and clears slot 2.
void recordInHistory(const AppPaths &paths, const Theme &theme, const QString &path)
{
    const int n = historyWindow(catalogueCount(theme));
    IniFile ini(paths.settingsFile);
    int k = 1;
    bool found = false;
    // Slot 1 is examined even when the window is 0 or -1, so k stays a valid slot number.
    for (;;) {
        if (isFree(Options::historySlot(k).text(ini))) {
            found = true;
            break;
        }
        if (k < n)
            ++k;
        else
            break;
    }
    if (!found)
        k = 1;
    Options::historySlot(k).setText(ini, path);
    // The marker wraps only after slot 10, whatever the window.
    Options::historySlot(k == Options::HistorySlots ? 1 : k + 1).setText(ini, QString());
    ini.updateFile();
}

ChangeOutcome setSelectedImage(const AppPaths &paths, Theme &theme, const QString &selection,
                               const WallpaperLayout &layout, const ChangeWarning &warn)
{
    const SelectedImage image = selectedImage(theme, selection);
    // A refused selection leaves both the wallpaper and the history as they were.
    if (image.path.isEmpty())
        return image.refusal;
    const ChangeOutcome outcome = setWallpaper(paths, image.path, layout, warn);
    recordInHistory(paths, theme, image.path);
    return outcome;
}

void setAvoidRepetition(const AppPaths &paths, bool on)
{
    Options::AvoidRepetition.setValue(paths, on);
}
