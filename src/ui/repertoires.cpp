// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/repertoires.h"

#include "platform/platform.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/dialogkit.h"
#include "ui/uikit.h"

#include <QCloseEvent>
#include <QCollator>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

// Edits the folders of the current theme in a window and stores them sorted, without duplicates.
// Showing the window copies the theme's folders into the list, and adding or removing changes that
// copy only. "Fermer" saves the list and then closes the window; any close re-opens the theme from
// its stored folders and brings the main window back. The chosen folder passes from the picker to
// the list through this global.
QString ChosenFolder;

// Inserts each line into a list kept in order, ignoring case. Lines that differ only in case fall
// in one equal range: with CaseInsensitive a line is dropped when that range isn't empty, with
// CaseSensitive only when the same text is in it. "B", "a", "b" thus gives "a", "B" in the first
// case and "a", "B", "b" in the second. The spelling met first is kept.
QStringList SortFoldersIgnoringCase(const QStringList &lines, Qt::CaseSensitivity duplicates)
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
        // Inserting at the end of the range keeps equal lines in their order of arrival. It
        // invalidates both iterators, which are looked up again for the next line.
        sorted.insert(last, line);
    }
    return sorted;
}

QStringList SortFoldersIgnoringCase(const QStringList &lines)
{
    // Where file names ignore case, two spellings name the same folder, so one is enough.
    return SortFoldersIgnoringCase(lines, platform::FileNamesIgnoreCase() ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

void SaveThemeFolders(Theme &theme, const QStringList &lines)
{
    // Called while the theme still has its old name; only then does an empty list switch the name
    // to the default theme, which the re-opening in FormClose then uses.
    theme.saveFolders(SettingsFileName, QStringLiteral("Rep"), SortFoldersIgnoringCase(lines));
    if (lines.isEmpty())
        theme.name = DefaultThemeName;
}

TForm3::TForm3(QWidget *parent)
    : QWidget(parent)
    , PickFolder(ChooseImageFolder)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Gestion des r\u00e9pertoires d'images"));
    SetupDialogWindow(this, 365, 233, 713, 240);

    // Created in tab order: "&Ajouter", "&Fermer", the list, "&Retirer".
    Button2 = MakeButton(this, "Button2", QStringLiteral("&Ajouter"), 16, 80, 75, 25);
    Button1 = MakeButton(this, "Button1", QStringLiteral("&Fermer"), 288, 178, 121, 33);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(112, 48, 577, 97);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Button3 = MakeButton(this, "Button3", QStringLiteral("&Retirer"), 16, 112, 75, 25);
    setTabOrder(Button2, Button1);
    setTabOrder(Button1, ListBox1);
    setTabOrder(ListBox1, Button3);

    Label2 = MakeLabel(this, "Label2", QString(), 152, 8);
    Label2->setFont(DialogFont(13, true));
    Label2->setText(QStringLiteral("Gestion des r\u00e9pertoires du th\u00e8me : "));
    // The limit is the x where Label3, the theme's name, begins. Label1 is likewise fitted to 112,
    // the left edge of the list.
    FitLabel(Label2, 400);
    Label3 = MakeLabel(this, "Label3", QString(), 400, 8);
    Label3->setFont(DialogFont(13, true));
    QPalette maroon = Label3->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    Label3->setPalette(maroon);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("R\u00e9pertoires :"), 24, 48);
    FitLabel(Label1, 112);
    Label4 = MakeLabel(this, "Label4",
                       QStringLiteral("Si vous ne sp\u00e9cifiez aucun r\u00e9pertoire, "
                                      "le th\u00e8me sera automatiquement supprim\u00e9."),
                       112, 152);
    FitLabel(Label4, width());

    // An exception must not travel through Qt's event delivery, so each handler runs inside
    // Guarded.
    connect(Button2, &QPushButton::clicked, this, [this] { Guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { Guarded([this] { Button3Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { Guarded([this] { Button1Click(); }); });
}

void TForm3::FormShow()
{
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The window can be shown again with lines left from an earlier showing, which would otherwise
    // be doubled.
    ListBox1->clear();
    ListBox1->addItems(CurrentTheme->folders);
    Label3->setText(CurrentTheme->name);
    // The label was made with an empty text and needs the size of the current name.
    Label3->adjustSize();
}

void TForm3::FormClose()
{
    // Re-reading the stored folders drops any edit not saved by "&Fermer".
    const bool capacityReached = CurrentTheme->open(CurrentTheme->name);
    if (capacityReached)
        ShowMessageBox(CapacityReachedMessage());
}

void TForm3::Button2Click()
{
    // Cleared first, so that a picker that leaves it untouched doesn't add the previous folder
    // again.
    ChosenFolder.clear();
    if (PickFolder)
        PickFolder(ChosenFolder);
    // Appended as it stands: a cancelled picker adds an empty line.
    ListBox1->addItem(ChosenFolder);
}

void TForm3::Button3Click()
{
    // selectedItems returns a list of its own, so the loop isn't disturbed as items go. Deleting
    // an item also takes it out of the widget.
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    for (QListWidgetItem *item : selected)
        delete item;
}

void TForm3::Button1Click()
{
    QStringList lines;
    lines.reserve(ListBox1->count());
    for (int i = 0; i < ListBox1->count(); ++i)
        lines << ListBox1->item(i)->text();
    // Saving comes before the clearing and the close: if it throws, the list and the window stay
    // as they are. The close then reads back what was stored here.
    SaveThemeFolders(*CurrentTheme, lines);
    ListBox1->clear();
    CloseForm(this);
}

void TForm3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimized window is
    // restored. Refilling the list then would lose the edits in progress.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TForm3::closeEvent(QCloseEvent *event)
{
    // The main window comes back even when re-opening the theme failed:
    // the error has been shown and the program must stay reachable.
    Guarded([this] { FormClose(); });
    Guarded([] { ShowMainForm(); });
    event->accept();
}
