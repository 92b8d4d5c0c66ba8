// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: theme list, image list and preview, display options,
// automatic changes, picture buttons, the tray icon and the slideshow.

#include "settings/options.h"
#include "ui/programwindows.h"
#include "ui/slideshow.h"
#include "wallpaper/wallpaper.h"

#include <QMainWindow>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

struct ChangeOutcome;
struct OutcomeMessage;
class StartupWork;
class Theme;
class QRadioButton;
class QSystemTrayIcon;
class LongIntervalTimer;
class ImageListModel;

namespace Ui {
class MainWindow;
}

// What the program entry hands to the start-up sequence.
struct StartupContext {
    QStringList arguments;              // the command line, program first
    AppPaths paths;                     // where the program's files are
    std::function<void()> finishUpdate; // run when the first argument is "update"
    StartupWork *work = nullptr;        // what the program's start-up did ahead, if any
};

// Whether the desktop has a notification area. Tests replace it.
extern std::function<bool()> SystemTrayAvailable;

// "Gestion de fonds d'écran Ombrelune 1.3 - "
inline const QString MainCaptionPrefix = QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3 - ");
inline const QString TrayHint = QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune");

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The construction runs startUp, the start-up sequence.
    // The window shows and changes `theme`, the program's current theme, and
    // names itself in `windows`; both outlive it.
    MainWindow(const StartupContext &context, Theme &theme, ProgramWindows &windows, QWidget *parent = nullptr);
    // Stores the current theme's name.
    ~MainWindow() override;

    // Operations.
    DisplayMode displayMode() const;
    // The display mode, the choice for several monitors, and where this
    // window is.
    WallpaperLayout wallpaperLayout() const;
    ScreenChoice screenChoice() const;
    QAction *screenChoiceAction(ScreenChoice choice) const;
    QRadioButton *displayModeButton(DisplayMode mode) const;
    void refreshLists();
    void fillThemeList();
    void refillImageList();
    void previewSelectedImage();
    void swapQuitAndMinimizeButtons();
    void showTrayIcon(bool show);
    void minimizeToTray();
    // The keyboard order of the window's focusable controls.
    QList<QWidget *> tabChain() const { return m_tabChain; }
    // The theme the window shows.
    Theme &theme() const { return m_theme; }
    // Whether a stop of the slideshow was asked for since its last picture.
    bool slideshowStopRequested() const { return m_slideshow.stopRequested(); }
    // Whether closing the window asked the program to end (start-up asks it
    // for a logon start with "Auto fermeture").
    bool terminateRequested() const { return m_slideshow.terminateRequested(); }
    // Whether "Changer maintenant" and the logon change avoid recent images.
    bool avoidsRepetition() const { return m_avoidRepetition; }

    // Handlers (each runs inside the error guard when an event calls it).
    void onImageSelected();
    void onThemeSelected();
    void onRefreshClicked();
    void onDeleteImageTriggered();
    void onDeleteThemeTriggered();
    void onShowImageInfoToggled();
    void onSwapQuitAndMinimizeToggled();
    void onScreenChoiceTriggered(ScreenChoice choice);
    void onDisplayModeChosen(DisplayMode mode);
    void onQuitClicked();
    void onQuitTriggered();
    void onManageFoldersClicked();
    void onAddThemeTriggered();
    void onHomePageLinkClicked();
    void onMorePicturesClicked();
    void onCheckUpdateTriggered();
    void onChangeNowClicked();
    void onSetAsWallpaperClicked();
    void onStartWithSessionToggled();
    void onStartWithSessionClicked();
    void onPeriodicChangeToggled();
    void onAutoCloseToggled();
    void onAvoidRepetitionToggled();
    void onIntervalEdited();
    void onChangeTimerTimeout();
    void onRemoveWallpaperClicked();
    void onDefaultWallpaperClicked();
    void onPreviewDefaultWallpaperTriggered();
    void onChooseDefaultWallpaperTriggered();
    void onSetAsDefaultWallpaperTriggered();
    void onSlideshowClicked();
    void onPreviewClicked();
    void onSetSlideshowDelayTriggered();
    void onMinimizeClicked();
    void onRestoreTriggered();
    void onShowTrayIconToggled();
    void onTrayQuitTriggered();

    // Web pages go through this; tests replace it.
    std::function<void(const QString &)> openUrl;
    // The file picker of "Définir le papier peint par défaut"; tests replace it.
    std::function<QString()> chooseDefaultWallpaperFile;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The form, then what it cannot say: pictures, the model, the timer,
    // the tray icon and the menus' default items.
    void createControls();
    // F10 and Escape.
    void createShortcuts();
    void connectHandlers();
    void applyTabOrder();
    void fitFont();
    // What only a shown window needs (its fonts fitted, the start picture),
    // done once, before it is first shown: a start that ends without showing
    // it never pays for them.
    void dressForFirstShow();
    void startUp(const StartupContext &context);
    // Tells the user what a wallpaper request came to.
    void showOutcome(const ChangeOutcome &outcome);
    // One box of an outcome, or a warning given in the middle of a change
    // (the change goes on once it is closed).
    static void showOutcomeMessage(const OutcomeMessage &message);
    void showPicture(const QString &path);
    void openTheme(const QString &name);
    void reopenTheme();
    void rescanTheme();

    std::unique_ptr<Ui::MainWindow> ui;
    const AppPaths m_paths;
    LongIntervalTimer *m_changeTimer = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    Theme &m_theme;
    ProgramWindows &m_windows;
    ImageListModel *m_imageLines = nullptr;
    Slideshow m_slideshow;
    QList<QWidget *> m_tabChain;
    bool m_intervalSynced = false;   // the edit has taken the up-down's position
    bool m_dressed = false;          // dressForFirstShow has run
    bool m_themeJustScanned = false; // start-up has listed the theme's folders
    bool m_avoidRepetition = false;  // start-up sets it from the stored option
    bool m_notShownTold = false;     // the desktop does not show our wallpaper: said
    QString m_startFileAdvice;       // what to add to the session's own start-up file
};
