// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: theme list, image list and preview, display options,
// automatic changes, picture buttons, the tray icon and the slideshow.

#include "ui/controls.h" // ModelListBox: imageList's own calls are used with the window

#include <QAbstractListModel>
#include <QMainWindow>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAbstractItemView;
class QAction;
class QCheckBox;
class QGroupBox;
class QImage;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QSystemTrayIcon;
class PictureView;
class LongIntervalTimer;
class ClickableLabel;
class RaisedPanel;
class SpinArrows;

// What the program entry hands to the start-up sequence.
struct StartupContext {
    QStringList Arguments;              // the command line, program first
    QString AppDir;                     // the executable's folder
    std::function<void()> FinishUpdate; // run when the first argument is "update"
};

// Ends a running slideshow after its current wait.
extern bool StopSlideshow;

// Returns once more than ms milliseconds have passed on a 32-bit millisecond
// clock (wrap-around safe), running every pending and arriving event
// meanwhile. Sleeps between events. A negative ms returns after one pass.
void WaitMilliseconds(qint32 ms);

// The first selected item of the list: its text for mode "chaine", else its
// index in decimal; "" or "-1" when nothing is selected.
QString selectedLine(const QAbstractItemView *list, const QString &mode);

// The image list's lines, read from the current theme's catalogue on demand
// instead of copied: one file name per image, or the single line
// "Pas d'image dans ce thème." when there is none. The number of lines is
// taken at each refill; the catalogue is always reached through
// CurrentTheme, so one that the theme has replaced is never read.
class ImageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Resets the model to the catalogue as it is now.
    void refill();

private:
    int m_rows = 0;
    bool m_noImage = false;
};

// Whole number, optional sign, nothing else; otherwise AppError
// "'%s' n'est pas une valeur entière correcte".
int parseInteger(const QString &text);

// Loads a picture for the preview, its kind chosen by the extension; a
// large one comes reduced (see PreviewReadEdge), its own size in
// *originalSize. Throws AppError with a French sentence when it cannot be loaded.
QImage LoadPicture(const QString &path, QSize *originalSize = nullptr);
// Pictures above this many pixels are read reduced to fit a square of
// PreviewReadEdge pixels: Qt refuses to read more than its allocation limit
// (128 MB, some 33 million pixels) and the preview is far smaller anyway.
inline constexpr qint64 PreviewFullReadPixels = 16 * 1000 * 1000;
inline constexpr int PreviewReadEdge = 2048;

// Closing the main window asks the program to end. While a slideshow runs
// the end waits until it returns; the entry does not run the event loop at
// all when start-up already asked.
void RequestTerminate();
bool TerminateRequested();
void ResetTerminateRequest(); // for tests

// How the event loop is told to end, and whether the desktop has a
// notification area. Tests replace them.
extern std::function<void()> QuitEventLoop;
extern std::function<bool()> SystemTrayAvailable;

// "Gestion de fonds d'écran Ombrelune 1.3 - "
inline const QString MainCaptionPrefix = QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune 1.3 - ");
inline const QString TrayHint = QStringLiteral("Gestion de fonds d'\u00e9cran Ombrelune");

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The construction runs startUp, the start-up sequence.
    explicit MainWindow(const StartupContext &context, QWidget *parent = nullptr);
    // Stores the current theme's name.
    ~MainWindow() override;

    // Controls, menus and the tray icon.
    QMenuBar *mainMenu;
    QMenu *fileMenu;
    QAction *quitAction;
    QMenu *helpMenu;
    QPushButton *quitButton;
    QPushButton *manageFoldersButton;
    QListWidget *themeList;
    QPushButton *setAsWallpaperButton;
    QMenu *themeMenu;
    QAction *addThemeAction;
    QAction *deleteThemeAction;
    RaisedPanel *themePanel;
    QLabel *currentThemeLabel;
    QGroupBox *displayModeGroup;
    QRadioButton *displayModeCenter;
    QRadioButton *displayModeStretch;
    QRadioButton *displayModeTile;
    QRadioButton *displayModeCover;
    QRadioButton *displayModeFit;
    QPushButton *refreshButton;
    RaisedPanel *previewPanel;
    PictureView *preview;
    RaisedPanel *imageListPanel;
    QGroupBox *automaticChangesGroup;
    QCheckBox *startWithSessionCheck;
    QCheckBox *periodicChangeCheck;
    QLabel *minutesLabel;
    QLineEdit *intervalEdit;
    SpinArrows *intervalUpDown;
    LongIntervalTimer *changeTimer;
    ModelListBox *imageList;
    QSystemTrayIcon *trayIcon;
    QMenu *iconMenu;
    QAction *showTrayIconAction;
    QMenu *trayMenu;
    QAction *trayQuitAction;
    QAction *trayChangeNowAction;
    QPushButton *changeNowButton;
    ClickableLabel *homePageLink;
    QLabel *infoLabel;
    QPushButton *minimizeButton;
    QAction *trayRestoreAction;
    QCheckBox *autoCloseCheck;
    QAction *traySeparator;
    QLabel *imageCountLabel;
    QGroupBox *advancedGroup;
    QMenu *imageListMenu;
    QAction *deleteImageAction;
    QAction *setAsWallpaperAction;
    QLabel *originalSizeLabel;
    QLabel *imagePathLabel;
    PictureView *resolutionHint;
    QCheckBox *avoidRepetitionCheck;
    QMenu *optionsMenu;
    QAction *showImageInfoAction;
    QAction *swapQuitAndMinimizeAction;
    PictureView *removeWallpaperButton;
    PictureView *defaultWallpaperButton;
    QMenu *defaultWallpaperMenu;
    QAction *chooseDefaultWallpaperAction;
    QAction *previewDefaultWallpaperAction;
    QAction *trayRemoveWallpaperAction;
    QAction *trayDefaultWallpaperAction;
    PictureView *slideshowButton;
    QAction *setAsDefaultWallpaperAction;
    QMenu *slideshowMenu;
    QAction *setSlideshowDelayAction;
    QAction *checkUpdateAction;
    RaisedPanel *morePicturesPanel;

    // Operations.
    int displayMode() const;
    void refreshLists();
    void fillThemeList();
    void refillImageList();
    void previewSelectedImage();
    void swapQuitAndMinimizeButtons();
    void showTrayIcon(bool show);
    void minimizeToTray();
    // The keyboard order of the window's focusable controls.
    QList<QWidget *> tabChain() const { return m_tabChain; }

    // Handlers (each runs inside the error guard when an event calls it).
    void onImageSelected();
    void onThemeSelected();
    void onRefreshClicked();
    void onDeleteImageTriggered();
    void onDeleteThemeTriggered();
    void onShowImageInfoToggled();
    void onSwapQuitAndMinimizeToggled();
    void onDisplayModeCenterChosen();
    void onDisplayModeStretchChosen();
    void onDisplayModeTileChosen();
    void onDisplayModeCoverChosen();
    void onDisplayModeFitChosen();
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
    void createControls();
    void createMenus();
    void connectHandlers();
    void applyTabOrder();
    void fitFont();
    void startUp(const StartupContext &context);
    void showPicture(const QString &path);
    void openTheme(const QString &name);
    void rescanTheme();

    ImageListModel *m_imageLines = nullptr;
    QList<QWidget *> m_tabChain;
    bool m_controlsCreated = false; // the edit has taken the up-down's position
};
