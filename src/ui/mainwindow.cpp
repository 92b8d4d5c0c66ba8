// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mainwindow.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/messages.h"
#include "settings/options.h"
#include "settings/settings.h"
#include "theme/picturekinds.h"
#include "theme/startupwork.h"
#include "theme/theme.h"
#include "ui/accessibility.h"
#include "ui/addthemedialog.h"
#include "ui/controls.h"
#include "ui/dialogkit.h"
#include "ui/fontfitting.h"
#include "ui/imagelistmodel.h"
#include "ui/pictures.h"
#include "ui/previewloading.h"
#include "ui/slideshow.h"
#include "ui/themefoldersdialog.h"
#include "ui/uikit.h"
#include "wallpaper/wallpaper.h"

#include "ui_mainwindow.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>

#include <optional>
#include <utility>

std::function<bool()> SystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

namespace {

const QColor HomePageLinkColour(0x00, 0x00, 0x80); // navy

QString withoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

} // namespace

// ---- Construction -----------------------------------------------------------

MainWindow::MainWindow(const StartupContext &context, Theme &theme, ProgramWindows &windows, QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
    , m_paths(context.paths)
    , m_theme(theme)
    , m_windows(windows)
{
    // The other windows reach this one while its start-up runs.
    m_windows.mainWindow = this;
    openUrl = [](const QString &url) {
        try {
            platform::openUrl(url.toStdString());
        } catch (const std::exception &e) {
            // A page that does not open is not reported to the user.
            qCInfo(lcUi) << "page not opened:" << url << e.what();
        } catch (...) {
            qCInfo(lcUi) << "page not opened:" << url;
        }
    };
    chooseDefaultWallpaperFile = [this] {
        QFileDialog dialog(this, QStringLiteral("D\u00e9finition du papier peint par d\u00e9faut"));
        // The caption stays as it always read; the patterns take every kind
        // the catalogue lists.
        const auto pattern = [](std::string_view kind) {
            return QStringLiteral("*.") + QLatin1String(kind.data(), qsizetype(kind.size()));
        };
        QStringList patterns{pattern(BitmapExtension)};
        for (const std::string_view kind : convertedExtensions())
            patterns.append(pattern(kind));
        dialog.setNameFilter(
            QStringLiteral("Fichiers Images *.bmp,*.jpg,*.jpeg  (%1)").arg(patterns.join(QLatin1Char(' '))));
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    };

    createControls();
    makeAccessible(*this, *ui);
    createShortcuts();
    applyTabOrder();
    connectHandlers();
    startUp(context);
}

void MainWindow::createControls()
{
    ui->setupUi(this);
    setWindowIcon(applicationIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Only the main window ends the program, and it does so itself.
    setAttribute(Qt::WA_QuitOnClose, false);

    ui->intervalUpDown->buddy = ui->intervalEdit;
    ui->slideshowButton->setPicture(slideshowPicture());
    ui->removeWallpaperButton->setPicture(removePicture());
    ui->defaultWallpaperButton->setPicture(defaultPicture());
    ui->resolutionHint->setPicture(helpPicture());
    // Above the advanced group box, which lies under it.
    ui->previewPanel->raise();
    m_imageLines = new ImageListModel(m_theme, ui->imageList);
    ui->imageList->setModel(m_imageLines);
    styleAsLink(ui->homePageLink, HomePageLinkColour);

    m_changeTimer = new LongIntervalTimer(1800000u, this);
    m_changeTimer->setObjectName(QStringLiteral("changeTimer"));

    m_trayIcon = new QSystemTrayIcon(trayIconPicture(), this);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));

    // A menu's default item is drawn in bold.
    QFont bold = font();
    bold.setBold(true);
    ui->previewDefaultWallpaperAction->setFont(bold);
    ui->defaultWallpaperMenu->setDefaultAction(ui->previewDefaultWallpaperAction);
    ui->trayRestoreAction->setFont(bold);
    ui->trayMenu->setDefaultAction(ui->trayRestoreAction);
    m_trayIcon->setContextMenu(ui->trayMenu);
    // Opened from the tray of a window never shown: in the fitted font too.
    connect(ui->trayMenu, &QMenu::aboutToShow, this, &MainWindow::dressForFirstShow);
}

void MainWindow::createShortcuts()
{
    // The menus have no mnemonic, and not every style opens the menu bar
    // with Alt: F10 opens its first menu, as on other desktops.
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("menuBarShortcut"));
    connect(menuKey, &QShortcut::activated, ui->mainMenu,
            [this] { ui->mainMenu->setActiveAction(ui->fileMenu->menuAction()); });

    // A slideshow stops on a click on the preview, which the keyboard
    // cannot give: Escape does the same.
    auto *stopKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stopKey->setObjectName(QStringLiteral("stopSlideshowShortcut"));
    connect(stopKey, &QShortcut::activated, this, [this] { onPreviewClicked(); });
}

void MainWindow::fitFont()
{
    // The layout was drawn for a small 8-point font; on systems whose UI
    // font is wider, take the largest size (narrower stretches first) at
    // which no caption is cut and no label runs into its neighbour.
    // Candidates are measured, not applied: applying a font to the window
    // re-lays out every control, and only the chosen font needs that.
    const QFont base = QGuiApplication::font();

    // What a control would show once the window has a candidate's size and
    // stretch: its own font (the window's, inherited) with those two.
    const auto textWidth = [](const FontCandidate &c, const QWidget *w, const QString &text) {
        return QFontMetrics(c.appliedTo(w->font()), w).horizontalAdvance(withoutMnemonic(text));
    };

    // The check boxes and radio buttons need their whole size hint: the
    // style adds the indicator to the text. The same calls as sizeHint,
    // with the candidate's metrics.
    const auto hintWidth = [](const QAbstractButton *b, const QFontMetrics &fm) {
        const bool radio = qobject_cast<const QRadioButton *>(b) != nullptr;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.fontMetrics = fm;
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        QSize sz = b->style()->itemTextRect(fm, QRect(), Qt::TextShowMnemonic, false, b->text()).size();
        if (!opt.icon.isNull())
            sz = QSize(sz.width() + opt.iconSize.width() + 4, qMax(sz.height(), opt.iconSize.height()));
        return b->style()->sizeFromContents(radio ? QStyle::CT_RadioButton : QStyle::CT_CheckBox, &opt, sz, b).width();
    };

    QList<QAbstractButton *> checks;
    for (QAbstractButton *b : findChildren<QAbstractButton *>()) {
        if (qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b)) {
            b->ensurePolished();
            checks.append(b);
        }
    }
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    const QList<QGroupBox *> groups = findChildren<QGroupBox *>();
    // Labels grow with their text: each must end before its neighbour.
    const struct {
        QLabel *label;
        QString text;
        int right;
    } bounds[] = {
        {ui->currentThemeLabel, ui->currentThemeLabel->text(), ui->themeList->x() - ui->themePanel->x() - 2},
        {ui->minutesLabel, ui->minutesLabel->text(), ui->automaticChangesGroup->width() - 4},
        {ui->infoLabel, ui->infoLabel->text(), ui->homePageLink->x() - 2},
        {ui->homePageLink, ui->homePageLink->text(), centralWidget()->width() - 2},
        {ui->imageCountLabel, ui->imageCountLabel->text(), ui->imageListPanel->width() - 2},
        // The longest count text and size text must fit too.
        {ui->imageCountLabel, QStringLiteral("50000 images sont disponibles dans le th\u00e8me actuel."),
         ui->imageListPanel->width() - 2},
        {ui->originalSizeLabel, QStringLiteral("Taille originale : 10000x10000"), ui->imagePathLabel->x() - 2},
    };

    const auto fits = [&](const FontCandidate &c) {
        for (const QPushButton *b : buttons) {
            if (textWidth(c, b, b->text()) + 8 > b->width())
                return false;
        }
        for (const QAbstractButton *b : std::as_const(checks)) {
            if (hintWidth(b, QFontMetrics(c.appliedTo(b->font()), b)) > b->width())
                return false;
        }
        for (const QGroupBox *g : groups) {
            if (textWidth(c, g, g->title()) + 16 > g->width())
                return false;
        }
        QFont boldFont = c.appliedTo(ui->morePicturesPanel->font());
        boldFont.setBold(true);
        if (QFontMetrics(boldFont).horizontalAdvance(ui->morePicturesPanel->caption()) + 8
            > ui->morePicturesPanel->width())
            return false;
        for (const auto &b : bounds) {
            if (b.label->x() + textWidth(c, b.label, b.text) > b.right)
                return false;
        }
        return true;
    };

    // None fits: the application font as it is.
    QFont chosen = base;
    if (const std::optional<FontCandidate> fitting = firstFittingFont(LayoutFontPixels, NormalWidth::Tried, fits))
        chosen = fitting->appliedTo(base);
    setFont(chosen);
    QFont bold = chosen;
    bold.setBold(true);
    ui->morePicturesPanel->setFont(bold);
    styleAsLink(ui->homePageLink, HomePageLinkColour);
    ui->trayRestoreAction->setFont(bold);
    ui->previewDefaultWallpaperAction->setFont(bold);
    for (QMenu *m : {ui->imageListMenu, ui->defaultWallpaperMenu, ui->slideshowMenu, ui->trayMenu})
        m->setFont(chosen);
    // Labels size themselves to their text; ui->imagePathLabel keeps its fixed width.
    for (QLabel *l : std::initializer_list<QLabel *>{ui->currentThemeLabel, ui->minutesLabel, ui->infoLabel,
                                                     ui->homePageLink, ui->imageCountLabel, ui->originalSizeLabel})
        sizeLabelToText(l);
    ui->imagePathLabel->resize(310, qMax(MinimumLabelHeight, ui->imagePathLabel->sizeHint().height()));
    setFixedSize(centralWidget()->width(), centralWidget()->height() + ui->mainMenu->sizeHint().height());
}

void MainWindow::applyTabOrder()
{
    if (m_tabChain.isEmpty()) {
        m_tabChain = {ui->quitButton, ui->changeNowButton, ui->minimizeButton, ui->themeList, ui->manageFoldersButton,
                      ui->displayModeCenter, ui->displayModeStretch, ui->displayModeTile, ui->displayModeCover,
                      ui->displayModeFit, ui->imageList, ui->setAsWallpaperButton, ui->refreshButton,
                      ui->startWithSessionCheck, ui->periodicChangeCheck, ui->intervalEdit, ui->autoCloseCheck,
                      ui->avoidRepetitionCheck,
                      // Then the controls a mouse user clicks: after the order above, which keeps its place.
                      ui->slideshowButton, ui->morePicturesPanel, ui->removeWallpaperButton, ui->defaultWallpaperButton,
                      ui->homePageLink};
    }
    for (qsizetype i = 1; i < m_tabChain.size(); ++i)
        QWidget::setTabOrder(m_tabChain[i - 1], m_tabChain[i]);
}

void MainWindow::connectHandlers()
{
    // Every event runs its handler inside the guard.
    const auto on = [this](void (MainWindow::*handler)()) {
        return [this, handler] { guarded([this, handler] { (this->*handler)(); }); };
    };

    connect(ui->imageList, &ModelListBox::itemSelectionChanged, this, on(&MainWindow::onImageSelected));
    connect(ui->imageList, &QAbstractItemView::doubleClicked, this, on(&MainWindow::onSetAsWallpaperClicked));
    connect(ui->imageList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ui->imageListMenu->popup(ui->imageList->viewport()->mapToGlobal(pos)); });
    connect(ui->themeList, &QListWidget::itemSelectionChanged, this, on(&MainWindow::onThemeSelected));

    connect(ui->quitButton, &QPushButton::clicked, this, on(&MainWindow::onQuitClicked));
    connect(ui->manageFoldersButton, &QPushButton::clicked, this, on(&MainWindow::onManageFoldersClicked));
    connect(ui->refreshButton, &QPushButton::clicked, this, on(&MainWindow::onRefreshClicked));
    connect(ui->changeNowButton, &QPushButton::clicked, this, on(&MainWindow::onChangeNowClicked));
    connect(ui->setAsWallpaperButton, &QPushButton::clicked, this, on(&MainWindow::onSetAsWallpaperClicked));
    connect(ui->minimizeButton, &QPushButton::clicked, this, on(&MainWindow::onMinimizeClicked));

    // Check boxes: every change of state, by the user or by code.
    connect(ui->startWithSessionCheck, &QCheckBox::toggled, this, on(&MainWindow::onStartWithSessionToggled));
    // Said when the user ticks it, not at every start that restores it.
    connect(ui->startWithSessionCheck, &QCheckBox::clicked, this, on(&MainWindow::onStartWithSessionClicked));
    connect(ui->periodicChangeCheck, &QCheckBox::toggled, this, on(&MainWindow::onPeriodicChangeToggled));
    connect(ui->autoCloseCheck, &QCheckBox::toggled, this, on(&MainWindow::onAutoCloseToggled));
    connect(ui->avoidRepetitionCheck, &QCheckBox::toggled, this, on(&MainWindow::onAvoidRepetitionToggled));
    // Radio buttons: only when one becomes checked.
    for (DisplayMode mode : AllDisplayModes) {
        connect(displayModeButton(mode), &QRadioButton::toggled, this, [this, mode](bool checked) {
            if (checked)
                guarded([this, mode] { onDisplayModeChosen(mode); });
        });
    }

    connect(ui->intervalEdit, &QLineEdit::textChanged, this, on(&MainWindow::onIntervalEdited));
    connect(m_changeTimer, &LongIntervalTimer::timeout, this, on(&MainWindow::onChangeTimerTimeout));

    connect(ui->preview, &PictureView::clicked, this, on(&MainWindow::onPreviewClicked));
    connect(ui->removeWallpaperButton, &PictureView::clicked, this, on(&MainWindow::onRemoveWallpaperClicked));
    connect(ui->defaultWallpaperButton, &PictureView::clicked, this, on(&MainWindow::onDefaultWallpaperClicked));
    connect(ui->slideshowButton, &PictureView::clicked, this, on(&MainWindow::onSlideshowClicked));
    connect(ui->defaultWallpaperButton, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ui->defaultWallpaperMenu->popup(ui->defaultWallpaperButton->mapToGlobal(pos));
    });
    connect(ui->slideshowButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { ui->slideshowMenu->popup(ui->slideshowButton->mapToGlobal(pos)); });
    connect(ui->homePageLink, &ClickableLabel::clicked, this, on(&MainWindow::onHomePageLinkClicked));
    connect(ui->morePicturesPanel, &RaisedPanel::clicked, this, on(&MainWindow::onMorePicturesClicked));

    // Menu items: only a user's choice runs them, never a check mark set
    // from code. A checkable item has toggled its mark when its handler runs.
    connect(ui->quitAction, &QAction::triggered, this, on(&MainWindow::onQuitTriggered));
    connect(ui->showImageInfoAction, &QAction::triggered, this, on(&MainWindow::onShowImageInfoToggled));
    connect(ui->swapQuitAndMinimizeAction, &QAction::triggered, this, on(&MainWindow::onSwapQuitAndMinimizeToggled));
    auto *screenChoices = new QActionGroup(this);
    for (ScreenChoice choice : {ScreenChoice::Same, ScreenChoice::EachOwn, ScreenChoice::Across}) {
        QAction *action = screenChoiceAction(choice);
        screenChoices->addAction(action);
        connect(action, &QAction::triggered, this,
                [this, choice] { guarded([&] { onScreenChoiceTriggered(choice); }); });
    }
    connect(ui->addThemeAction, &QAction::triggered, this, on(&MainWindow::onAddThemeTriggered));
    connect(ui->deleteThemeAction, &QAction::triggered, this, on(&MainWindow::onDeleteThemeTriggered));
    connect(ui->showTrayIconAction, &QAction::triggered, this, on(&MainWindow::onShowTrayIconToggled));
    connect(ui->checkUpdateAction, &QAction::triggered, this, on(&MainWindow::onCheckUpdateTriggered));
    connect(ui->setAsWallpaperAction, &QAction::triggered, this, on(&MainWindow::onSetAsWallpaperClicked));
    connect(ui->setAsDefaultWallpaperAction, &QAction::triggered, this,
            on(&MainWindow::onSetAsDefaultWallpaperTriggered));
    connect(ui->deleteImageAction, &QAction::triggered, this, on(&MainWindow::onDeleteImageTriggered));
    connect(ui->previewDefaultWallpaperAction, &QAction::triggered, this,
            on(&MainWindow::onPreviewDefaultWallpaperTriggered));
    connect(ui->chooseDefaultWallpaperAction, &QAction::triggered, this,
            on(&MainWindow::onChooseDefaultWallpaperTriggered));
    connect(ui->setSlideshowDelayAction, &QAction::triggered, this, on(&MainWindow::onSetSlideshowDelayTriggered));
    connect(ui->trayQuitAction, &QAction::triggered, this, on(&MainWindow::onTrayQuitTriggered));
    connect(ui->trayRestoreAction, &QAction::triggered, this, on(&MainWindow::onRestoreTriggered));
    connect(ui->trayChangeNowAction, &QAction::triggered, this, on(&MainWindow::onChangeNowClicked));
    connect(ui->trayDefaultWallpaperAction, &QAction::triggered, this, on(&MainWindow::onDefaultWallpaperClicked));
    connect(ui->trayRemoveWallpaperAction, &QAction::triggered, this, on(&MainWindow::onRemoveWallpaperClicked));

    // The tray: a double click runs the default item; a single click does
    // nothing; the right button opens the menu by itself.
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && ui->trayRestoreAction->isEnabled())
            ui->trayRestoreAction->trigger();
    });
}

// ---- Start-up and shutdown ------------------------------------------------------

void MainWindow::startUp(const StartupContext &context)
{
    // Steps that meet the same unreadable or unwritable settings file say so once.
    const RepeatedErrorsShownOnce sameErrorOnce;
    const QString firstArgument = context.arguments.value(1);

    // 1. Finish a self-update.
    if (firstArgument == QLatin1String("update") && context.finishUpdate)
        guarded(context.finishUpdate);

    // 2. The program's own files are named by m_paths. The data folder is
    // still made the current one for what the user sees of it: the file
    // dialogs open there, and a relative folder written in a theme's
    // section names a place under it.
    if (!m_paths.dataFolder.isEmpty())
        QDir::setCurrent(m_paths.dataFolder);

    // 3. The current theme and one read-only copy of the settings. An
    // unreadable file is reported and every option takes its default.
    m_theme = Theme(m_paths.settingsFile);
    std::optional<IniFile> ini;
    guarded([&] { ini.emplace(m_paths.settingsFile); });
    const auto value = [&](const auto &option) { return ini ? option.value(*ini) : option.defaultValue(); };

    // 4. Open the stored theme.
    const QString nom = value(Options::ThemeName);
    m_theme.name = nom;
    // The first show below lists the theme again. Unless the user could
    // act in between, the folders' contents are the ones read here: they
    // need not be read a second time.
    StartupWork ownWork; // a window made without the program's start-up
    StartupWork &work = context.work ? *context.work : ownWork;
    work.watchEventLoop();
    m_themeJustScanned = work.nothingChangedSinceStart();
    const QMetaObject::Connection waited = connect(&work, &StartupWork::userCouldAct, this,
                                                   [this] { m_themeJustScanned = false; });
    guarded([&] {
        if (m_theme.open(nom, work.takeListing()))
            showMessage(capacityReachedMessage());
    });
    if (!m_theme.images)
        m_theme.images = std::make_unique<ImageCatalogue>();

    // 5. Record the default theme on a first run.
    if (m_theme.name == DefaultThemeName && ini) {
        guarded([&] {
            Options::ThemeName.setValue(*ini, DefaultThemeName);
            ini->updateFile();
        });
    }

    // 6. Information labels and the resolution hint.
    ui->originalSizeLabel->clear();
    ui->imagePathLabel->clear();
    QSize screen(0, 0);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        screen = (QSizeF(s->size()) * s->devicePixelRatio()).toSize();
    ui->resolutionHint->setToolTip(
        QStringLiteral("Votre r\u00e9solution actuelle est : %1x%2").arg(screen.width()).arg(screen.height()));

    // 7. The up-down takes the stored count; the timer takes it now too, so
    // that a start that stays in the tray changes at the stored pace.
    int minutes = 60;
    guarded([&] { minutes = value(Options::IntervalMinutes); });
    ui->intervalUpDown->setPosition(minutes);
    m_changeTimer->setInterval(quint32(ui->intervalUpDown->position()) * 60000u);

    // 8. Display option (checking a radio button runs its handler; Stretch
    // is checked already).
    displayModeButton(value(Options::Display))->setChecked(true);

    // 9 to 11. Automatic changes (a check box runs its handler on change).
    if (value(Options::PeriodicChange))
        ui->periodicChangeCheck->setChecked(true);
    if (value(Options::StartWithSession)) {
        ui->startWithSessionCheck->setChecked(true);
        ui->autoCloseCheck->setEnabled(true);
    }
    if (value(Options::AutoClose))
        ui->autoCloseCheck->setChecked(true);

    // 12. Repetition avoidance.
    if (!value(Options::AvoidRepetition)) {
        m_avoidRepetition = false;
        ui->avoidRepetitionCheck->setChecked(false);
    } else {
        ui->avoidRepetitionCheck->setChecked(true);
        m_avoidRepetition = true;
    }

    // 13 to 15. Menu check marks (setting them runs nothing).
    const bool infos = value(Options::ShowImageInfo);
    ui->showImageInfoAction->setChecked(infos);
    ui->originalSizeLabel->setVisible(infos);
    ui->imagePathLabel->setVisible(infos);

    const bool swapped = value(Options::SwapQuitAndMinimize);
    ui->swapQuitAndMinimizeAction->setChecked(swapped);
    if (swapped)
        swapQuitAndMinimizeButtons();

    // The choice for several monitors, read as the others are.
    screenChoiceAction(value(Options::Screens))->setChecked(true);

    const bool tray = value(Options::TrayIcon);
    ui->showTrayIconAction->setChecked(tray);
    showTrayIcon(tray);

    // 16. Done with the stored options.
    ini.reset();

    // 17. A logon start changes once and goes to the tray; otherwise show.
    if (firstArgument == QLatin1String("/WinRun") && ui->startWithSessionCheck->isChecked()) {
        guarded([this] {
            showOutcome(changeNow(m_paths, m_theme, wallpaperLayout(), m_avoidRepetition, showOutcomeMessage));
        });
        // The change may have put the converted bitmap in one of the
        // theme's folders: a window shown now lists them again.
        m_themeJustScanned = false;
        // Without a notification area the window would be shown minimised,
        // with its rescan and writes, only to end at once: a start that
        // closes itself never shows anything.
        const bool autoClose = ui->autoCloseCheck->isChecked();
        if (!autoClose || SystemTrayAvailable())
            minimizeToTray();
        if (autoClose)
            m_slideshow.requestTerminate();
    } else {
        show();
        raise();
        activateWindow();
    }
    disconnect(waited);
    m_themeJustScanned = false;
}

MainWindow::~MainWindow()
{
    // The theme in use is the one the next run opens.
    guarded([this] { Options::ThemeName.setValue(m_paths, m_theme.isEmpty() ? DefaultThemeName : m_theme.name); });
    if (m_windows.mainWindow == this)
        m_windows.mainWindow = nullptr;
}

void MainWindow::dressForFirstShow()
{
    if (std::exchange(m_dressed, true))
        return;
    fitFont();
    // Unless a picture was previewed first (only a loaded one is ever set).
    if (ui->preview->picture().isNull())
        ui->preview->setPicture(startPicture(QSize(457, 337)));
}

void MainWindow::showEvent(QShowEvent *event)
{
    // Sent before the window is mapped: it appears fitted, never resized.
    if (!event->spontaneous())
        dressForFirstShow();
    QMainWindow::showEvent(event);
    if (event->spontaneous())
        return;
    if (!m_intervalSynced) {
        // The up-down hands its position to the edit when the window first
        // comes into being; a changed text runs the edit's handler.
        m_intervalSynced = true;
        const QString text = QString::number(ui->intervalUpDown->position());
        if (ui->intervalEdit->text() != text)
            ui->intervalEdit->setText(text);
    }
    guarded([this] { refreshLists(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    QMainWindow::closeEvent(event);
    m_slideshow.requestTerminate();
}

// ---- Operations -------------------------------------------------------------------

DisplayMode MainWindow::displayMode() const
{
    for (DisplayMode mode : AllDisplayModes) {
        if (displayModeButton(mode)->isChecked())
            return mode;
    }
    return DisplayMode::Center;
}

ScreenChoice MainWindow::screenChoice() const
{
    for (ScreenChoice choice : {ScreenChoice::EachOwn, ScreenChoice::Across}) {
        if (screenChoiceAction(choice)->isChecked())
            return choice;
    }
    return ScreenChoice::Same;
}

QAction *MainWindow::screenChoiceAction(ScreenChoice choice) const
{
    switch (choice) {
    case ScreenChoice::EachOwn:
        return ui->onePerScreenAction;
    case ScreenChoice::Across:
        return ui->acrossScreensAction;
    case ScreenChoice::Same:
        break;
    }
    return ui->sameOnEveryScreenAction;
}

WallpaperLayout MainWindow::wallpaperLayout() const
{
    return WallpaperLayout(displayMode(), screenChoice(), mapToGlobal(rect().center()));
}

QRadioButton *MainWindow::displayModeButton(DisplayMode mode) const
{
    switch (mode) {
    case DisplayMode::Stretch:
        return ui->displayModeStretch;
    case DisplayMode::Tile:
        return ui->displayModeTile;
    case DisplayMode::Center:
        return ui->displayModeCenter;
    case DisplayMode::Cover:
        return ui->displayModeCover;
    case DisplayMode::Fit:
        return ui->displayModeFit;
    }
    return ui->displayModeStretch;
}

void MainWindow::showOutcome(const ChangeOutcome &outcome)
{
    // Said once per run: a periodic change would repeat it all day.
    if (outcome.result == ChangeOutcome::NotShown) {
        if (m_notShownTold)
            return;
        m_notShownTold = true;
    }
    for (const OutcomeMessage &m : outcomeMessages(outcome))
        showOutcomeMessage(m);
}

void MainWindow::showOutcomeMessage(const OutcomeMessage &message)
{
    if (message.kind == MessageKind::System)
        showSystemMessage(message.caption, message.text);
    else
        showMessage(message.text);
}

void MainWindow::openTheme(const QString &name)
{
    if (m_theme.open(name))
        showMessage(capacityReachedMessage());
}

void MainWindow::reopenTheme()
{
    if (m_theme.reopen(m_theme.name))
        showMessage(capacityReachedMessage());
}

void MainWindow::rescanTheme()
{
    if (m_theme.scanImages())
        showMessage(capacityReachedMessage());
}

void MainWindow::refreshLists()
{
    fillThemeList();
    refillImageList();
}

void MainWindow::fillThemeList()
{
    {
        const QSignalBlocker blocker(ui->themeList);
        ui->themeList->clear();
    }
    setWindowTitle(MainCaptionPrefix + m_theme.name);
    QStringList names;
    try {
        names = readThemeNames(m_paths.settingsFile);
    } catch (const AppError &) {
        // The settings cannot be read: the list still names the theme in use.
        const QSignalBlocker blocker(ui->themeList);
        ui->themeList->addItem(m_theme.name);
        ui->themeList->setCurrentRow(0);
        throw;
    }
    names.removeAll(GeneralSection); // exact comparison, as listed
    {
        const QSignalBlocker blocker(ui->themeList);
        ui->themeList->addItems(names);
    }
    if (std::exchange(m_themeJustScanned, false))
        reopenTheme();
    else
        openTheme(m_theme.name);
    const QSignalBlocker blocker(ui->themeList);
    ui->themeList->clearSelection();
    for (int i = 0; i < ui->themeList->count(); ++i) {
        if (ui->themeList->item(i)->text() == m_theme.name) {
            ui->themeList->setCurrentRow(i);
            break;
        }
    }
}

void MainWindow::refillImageList()
{
    {
        // The reset drops the selection without a click event.
        const QSignalBlocker blocker(ui->imageList);
        m_imageLines->refill();
    }
    const int n = m_theme.images->count();
    ui->setAsWallpaperButton->setEnabled(n > 0);
    if (n >= 2)
        ui->imageCountLabel->setText(QString::number(n)
                                     + QStringLiteral(" images sont disponibles dans le th\u00e8me actuel."));
    else if (n == 1)
        ui->imageCountLabel->setText(QStringLiteral("1 image est disponible dans le th\u00e8me actuel."));
    else
        ui->imageCountLabel->clear();
    ui->imageCountLabel->adjustSize();
    ui->imageList->setAccessibleName(imageListName(ui->imageCountLabel->text()));
}

void MainWindow::showPicture(const QString &path)
{
    // A picture that cannot be loaded leaves the ui->preview and labels as they were.
    QSize original;
    const QImage picture = loadPicture(path, &original);
    ui->preview->setPicture(picture);
    ui->originalSizeLabel->setText(
        QStringLiteral("Taille originale : %1x%2").arg(original.width()).arg(original.height()));
    ui->originalSizeLabel->adjustSize();
    ui->imagePathLabel->setText(path);
    ui->imagePathLabel->setToolTip(path);
    ui->preview->setAccessibleDescription(ui->originalSizeLabel->text() + QStringLiteral(", ") + path);
}

void MainWindow::previewSelectedImage()
{
    const CatalogueImage *image = m_theme.images->find(selectedText(ui->imageList));
    if (!image)
        return;
    showPicture(image->folder + image->fileName);
}

void MainWindow::swapQuitAndMinimizeButtons()
{
    const QPoint quit = ui->quitButton->pos();
    const QPoint reduce = ui->minimizeButton->pos();
    ui->minimizeButton->move(quit.x(), ui->minimizeButton->y());
    ui->quitButton->move(reduce.x(), ui->quitButton->y());
    ui->minimizeButton->move(ui->minimizeButton->x(), quit.y());
    ui->quitButton->move(ui->quitButton->x(), reduce.y());
    const qsizetype a = m_tabChain.indexOf(ui->quitButton);
    const qsizetype b = m_tabChain.indexOf(ui->minimizeButton);
    m_tabChain.swapItemsAt(a, b);
    applyTabOrder();
}

void MainWindow::showTrayIcon(bool show)
{
    m_trayIcon->setToolTip(TrayHint);
    m_trayIcon->setVisible(show);
}

void MainWindow::minimizeToTray()
{
    m_trayIcon->show();
    if (SystemTrayAvailable()) {
        hide();
    } else {
        // No notification area: a hidden window could never come back.
        showMinimized();
    }
}

// ---- Handlers -------------------------------------------------------------------------

void MainWindow::onImageSelected()
{
    if (selectedText(ui->imageList).isEmpty()) {
        showOutcome({ChangeOutcome::NothingSelected});
        return;
    }
    previewSelectedImage();
}

void MainWindow::onThemeSelected()
{
    // A theme is only ever opened from a chosen line: there is no theme "".
    if (ui->themeList->selectedItems().isEmpty())
        return;
    openTheme(selectedText(ui->themeList));
    setWindowTitle(MainCaptionPrefix + m_theme.name);
    refillImageList();
}

void MainWindow::onRefreshClicked()
{
    rescanTheme();
    refillImageList();
}

void MainWindow::onDeleteImageTriggered()
{
    if (selectedText(ui->imageList).isEmpty())
        return;
    if (!askConfirmation(
            QStringLiteral("L'image s\u00e9lectionn\u00e9e va \u00eatre supprim\u00e9e du disque dur, vous ne pourrez "
                           "pas la r\u00e9cup\u00e9rer. Etes-vous s\u00fbr ?")))
        return;
    const CatalogueImage *image = m_theme.images->find(selectedText(ui->imageList));
    if (!image)
        return;
    QFile file(image->folder + image->fileName);
    if (!file.remove()) // not reported to the user
        qCInfo(lcUi) << "image not deleted:" << file.fileName() << file.errorString();
    onRefreshClicked();
}

void MainWindow::onDeleteThemeTriggered()
{
    hide();
    // Whatever happens in between, the window comes back: hidden, and with no
    // tray icon, it could not be reached any more.
    guarded([this] {
        const QString name = m_theme.name;
        if (name != DefaultThemeName) {
            m_theme.remove();
            showMessage(QStringLiteral("Le theme : \"%1\" a bien \u00e9t\u00e9 supprim\u00e9.").arg(name));
            openTheme(DefaultThemeName);
        } else {
            showMessage(QStringLiteral("Vous ne pouvez pas supprimer le th\u00e8me \"%1\".").arg(name));
        }
    });
    show();
}

void MainWindow::onShowImageInfoToggled()
{
    const bool on = ui->showImageInfoAction->isChecked();
    Options::ShowImageInfo.setValue(m_paths, on);
    ui->originalSizeLabel->setVisible(on);
    ui->imagePathLabel->setVisible(on);
}

void MainWindow::onSwapQuitAndMinimizeToggled()
{
    Options::SwapQuitAndMinimize.setValue(m_paths, ui->swapQuitAndMinimizeAction->isChecked());
    swapQuitAndMinimizeButtons();
}

void MainWindow::onScreenChoiceTriggered(ScreenChoice choice)
{
    Options::Screens.setValue(m_paths, choice);
}

void MainWindow::onDisplayModeChosen(DisplayMode mode)
{
    Options::Display.setValue(m_paths, mode);
}

void MainWindow::onQuitClicked()
{
    m_slideshow.stop();
    closeWindow(this);
}

void MainWindow::onQuitTriggered()
{
    closeWindow(this);
}

void MainWindow::onManageFoldersClicked()
{
    if (m_windows.themeFolders)
        m_windows.themeFolders->show();
    hide();
}

void MainWindow::onAddThemeTriggered()
{
    if (m_windows.addTheme)
        m_windows.addTheme->show();
    hide();
}

void MainWindow::onHomePageLinkClicked()
{
    openUrl(HomePageUrl);
}

void MainWindow::onMorePicturesClicked()
{
    openUrl(WallpaperPageUrl);
}

void MainWindow::onCheckUpdateTriggered()
{
    openUrl(WallpaperPageUrl);
}

void MainWindow::onChangeNowClicked()
{
    showOutcome(changeNow(m_paths, m_theme, wallpaperLayout(), m_avoidRepetition, showOutcomeMessage));
}

void MainWindow::onSetAsWallpaperClicked()
{
    showOutcome(setSelectedImage(m_paths, m_theme, selectedText(ui->imageList), wallpaperLayout(), showOutcomeMessage));
}

void MainWindow::onStartWithSessionToggled()
{
    const bool on = ui->startWithSessionCheck->isChecked();
    ui->autoCloseCheck->setEnabled(on);
    m_startFileAdvice = setStartWithSession(m_paths, on);
}

void MainWindow::onStartWithSessionClicked()
{
    if (ui->startWithSessionCheck->isChecked() && !m_startFileAdvice.isEmpty())
        showMessage(m_startFileAdvice);
}

void MainWindow::onPeriodicChangeToggled()
{
    setTimerActivate(m_paths, ui->periodicChangeCheck->isChecked());
}

void MainWindow::onAutoCloseToggled()
{
    setAutoClose(m_paths, ui->autoCloseCheck->isChecked());
}

void MainWindow::onAvoidRepetitionToggled()
{
    const bool on = ui->avoidRepetitionCheck->isChecked();
    setAvoidRepetition(m_paths, on);
    m_avoidRepetition = on;
}

void MainWindow::onIntervalEdited()
{
    const QString text = ui->intervalEdit->text();
    ui->minutesLabel->setText(minuteLabel(text));
    ui->minutesLabel->adjustSize();
    // The timer takes the new count even when the settings file then
    // cannot be written.
    m_changeTimer->setInterval(intervalFromText(text));
    applyIntervalText(m_paths, text);
}

void MainWindow::onChangeTimerTimeout()
{
    showOutcome(
        periodicChange(m_paths, m_theme, ui->periodicChangeCheck->isChecked(), wallpaperLayout(), showOutcomeMessage));
}

void MainWindow::onRemoveWallpaperClicked()
{
    showOutcome(removeWallpaper());
}

void MainWindow::onDefaultWallpaperClicked()
{
    showOutcome(applyDefaultWallpaper(m_paths, wallpaperLayout(), showOutcomeMessage));
}

void MainWindow::onPreviewDefaultWallpaperTriggered()
{
    const QString path = Options::DefaultWallpaper.value(m_paths);
    if (path.isEmpty()) {
        showOutcome({ChangeOutcome::NoDefaultWallpaper});
        return;
    }
    showPicture(path);
}

void MainWindow::onChooseDefaultWallpaperTriggered()
{
    const QString path = chooseDefaultWallpaperFile ? chooseDefaultWallpaperFile() : QString();
    if (path.isEmpty())
        return;
    Options::DefaultWallpaper.setValue(m_paths, path);
}

void MainWindow::onSetAsDefaultWallpaperTriggered()
{
    showOutcome(setDefaultFromSelection(m_paths, m_theme, selectedText(ui->imageList)));
}

void MainWindow::onSlideshowClicked()
{
    SlideshowSteps steps;
    steps.list = ui->imageList;
    steps.showSelected = [this] { previewSelectedImage(); };
    steps.imageCount = [this] { return m_theme.images->count(); };
    steps.waitSeconds = [this] { return Options::SlideshowSeconds.value(m_paths); };
    m_slideshow.run(selectedRow(ui->imageList), steps);
}

void MainWindow::onPreviewClicked()
{
    m_slideshow.stop();
}

void MainWindow::onSetSlideshowDelayTriggered()
{
    const QString stored = Options::SlideshowSeconds.text(m_paths, QString());
    QString answer = stored;
    if (!askForText(QStringLiteral("Temps d'attente"), QStringLiteral("Indiquer le temps d'attente (en seconde) : "),
                    answer))
        answer = stored;
    const int seconds = parseInteger(answer);
    if (seconds >= 1 && seconds <= 20)
        Options::SlideshowSeconds.setText(m_paths, answer);
}

void MainWindow::onMinimizeClicked()
{
    minimizeToTray();
}

void MainWindow::onRestoreTriggered()
{
    if (isHidden()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    } else if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    if (!ui->showTrayIconAction->isChecked())
        m_trayIcon->hide();
}

void MainWindow::onShowTrayIconToggled()
{
    const bool on = ui->showTrayIconAction->isChecked();
    m_trayIcon->setVisible(on);
    Options::TrayIcon.setValue(m_paths, on);
}

void MainWindow::onTrayQuitTriggered()
{
    closeWindow(this);
}
