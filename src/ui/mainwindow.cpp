// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mainwindow.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/messages.h"
#include "settings/options.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/accessibility.h"
#include "ui/addthemedialog.h"
#include "ui/controls.h"
#include "ui/fontfitting.h"
#include "ui/imagelistmodel.h"
#include "ui/pictures.h"
#include "ui/previewloading.h"
#include "ui/slideshow.h"
#include "ui/themefoldersdialog.h"
#include "ui/uikit.h"
#include "wallpaper/wallpaper.h"

#include <QAbstractEventDispatcher>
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
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionButton>
#include <QSystemTrayIcon>

#include <optional>
#include <utility>

std::function<bool()> SystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

namespace {

QString withoutMnemonic(QString text)
{
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

template <typename W>
W *place(W *w, const char *name, int x, int y, int width, int height)
{
    w->setObjectName(QLatin1String(name));
    w->setGeometry(x, y, width, height);
    return w;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, int x, int y, int w, int h)
{
    auto *l = place(new QLabel(text, parent), name, x, y, w, h);
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// ---- Construction -----------------------------------------------------------

MainWindow::MainWindow(const StartupContext &context, Theme &theme, ProgramWindows &windows, QWidget *parent)
    : QMainWindow(parent), m_theme(theme), m_windows(windows)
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
        dialog.setNameFilter(QStringLiteral("Fichiers Images *.bmp,*.jpg,*.jpeg  (*.bmp *.jpg *.jpeg)"));
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    };

    createControls();
    createMenus();
    makeAccessible(*this);
    applyTabOrder();
    connectHandlers();
    startUp(context);
}

void MainWindow::createControls()
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("ShuffleBackdrop"));
    setWindowIcon(applicationIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Only the main window ends the program, and it does so itself.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(751, 539);
    setCentralWidget(client);

    // Top area.
    themePanel = place(new RaisedPanel(client), "themePanel", 8, 5, 385, 51);
    currentThemeLabel = makeLabel(themePanel, "currentThemeLabel", QStringLiteral("Th\u00e8me actuel :"), 8, 20, 71, 13);
    themeList = place(new SingleChoiceListWidget(client), "themeList", 96, 24, 121, 17);
    themeList->setSelectionMode(QAbstractItemView::SingleSelection);
    themeList->setUniformItemSizes(true);
    manageFoldersButton = place(new QPushButton(QStringLiteral("G\u00e9rer les r\u00e9pertoires d'images"), client), "manageFoldersButton",
                    224, 16, 161, 33);
    manageFoldersButton->setToolTip(QStringLiteral("Ajouter ou supprimer des r\u00e9pertoires contenant des images"));

    automaticChangesGroup = place(new FramedGroupBox(QStringLiteral("Changements automatiques du fond d'\u00e9cran"), client),
                      "automaticChangesGroup", 400, 0, 345, 57);
    startWithSessionCheck = place(new QCheckBox(QStringLiteral("Au d\u00e9marrage de Windows ----->"), automaticChangesGroup), "startWithSessionCheck",
                      24, 16, 169, 17);
    periodicChangeCheck = place(new QCheckBox(QStringLiteral("Toutes les "), automaticChangesGroup), "periodicChangeCheck", 24, 32, 73, 17);
    intervalEdit = place(new QLineEdit(QStringLiteral("1"), automaticChangesGroup), "intervalEdit", 96, 32, 25, 21);
    intervalUpDown = place(new SpinArrows(automaticChangesGroup), "intervalUpDown", 121, 32, 15, 21);
    intervalUpDown->minimum = 1;
    intervalUpDown->maximum = 360;
    intervalUpDown->increment = 5;
    intervalUpDown->setPosition(1);
    intervalUpDown->buddy = intervalEdit;
    intervalUpDown->setFocusPolicy(Qt::NoFocus);
    minutesLabel = makeLabel(automaticChangesGroup, "minutesLabel", QStringLiteral("minutes"), 141, 33, 36, 13);
    autoCloseCheck = place(new QCheckBox(QStringLiteral("Auto fermeture"), automaticChangesGroup), "autoCloseCheck", 200, 16, 137, 17);
    autoCloseCheck->setToolTip(QStringLiteral("Referme le logiciel automatiquement apr\u00e8s le changement du fond d'\u00e9cran"));
    autoCloseCheck->setEnabled(false);

    // Second row. The radio buttons belong to the window, over the frame.
    displayModeGroup = place(new FramedGroupBox(QStringLiteral("Options d'affichage"), client), "displayModeGroup", 8, 64, 217, 49);
    displayModeCenter = place(new QRadioButton(QStringLiteral("Centrer"), client), "displayModeCenter", 24, 77, 57, 16);
    displayModeStretch = place(new QRadioButton(QStringLiteral("Etirer"), client), "displayModeStretch", 88, 77, 49, 16);
    displayModeTile = place(new QRadioButton(QStringLiteral("Mosa\u00efque"), client), "displayModeTile", 144, 77, 70, 16);
    // The two modes that keep the picture's proportions, on a second row.
    displayModeCover = place(new QRadioButton(QStringLiteral("Remplir"), client), "displayModeCover", 24, 94, 62, 16);
    displayModeCover->setToolTip(QStringLiteral("Couvre tout l'\u00e9cran sans d\u00e9former l'image (les bords qui d\u00e9passent sont coup\u00e9s)"));
    displayModeFit = place(new QRadioButton(QStringLiteral("Ajuster"), client), "displayModeFit", 88, 94, 56, 16);
    displayModeFit->setToolTip(QStringLiteral("Montre toute l'image sans la d\u00e9former, centr\u00e9e sur la couleur du bureau"));
    displayModeStretch->setChecked(true);

    slideshowButton = place(new PictureView(client), "slideshowButton", 232, 72, 33, 33);
    slideshowButton->setPicture(slideshowPicture());
    slideshowButton->setToolTip(QStringLiteral("Fait d\u00e9filer les images du th\u00e8me actuel.\n"
                                      "Un clic sur l'aper\u00e7u arr\u00eate le d\u00e9filement."));
    slideshowButton->setCursor(Qt::PointingHandCursor);

    morePicturesPanel = place(new RaisedPanel(client), "morePicturesPanel", 272, 72, 337, 41);
    morePicturesPanel->setCaption(QStringLiteral("T\u00e9l\u00e9charger d'autres fonds d'\u00e9cran gratuitement"));
    morePicturesPanel->setCursor(Qt::PointingHandCursor);
    morePicturesPanel->setAutoFillBackground(true);
    {
        QPalette pal = morePicturesPanel->palette();
        pal.setColor(QPalette::Window, QColor(0xc0, 0xdc, 0xc0)); // money green
        pal.setColor(QPalette::WindowText, Qt::black);
        morePicturesPanel->setPalette(pal);
    }

    removeWallpaperButton = place(new PictureView(client), "removeWallpaperButton", 616, 72, 33, 33);
    removeWallpaperButton->setPicture(removePicture());
    removeWallpaperButton->setToolTip(QStringLiteral("Enl\u00e8ve le papier peint"));
    removeWallpaperButton->setCursor(Qt::PointingHandCursor);
    defaultWallpaperButton = place(new PictureView(client), "defaultWallpaperButton", 664, 72, 33, 33);
    defaultWallpaperButton->setPicture(defaultPicture());
    defaultWallpaperButton->setToolTip(QStringLiteral("Met le papier peint par d\u00e9faut"));
    defaultWallpaperButton->setCursor(Qt::PointingHandCursor);
    resolutionHint = place(new PictureView(client), "resolutionHint", 712, 72, 32, 32);
    resolutionHint->setPicture(helpPicture());
    resolutionHint->setCursor(Qt::WhatsThisCursor);

    // Lists and preview. The advanced group box lies under the preview panel.
    imageListPanel = place(new RaisedPanel(client), "imageListPanel", 8, 120, 257, 377);
    imageCountLabel = makeLabel(imageListPanel, "imageCountLabel", QStringLiteral("nb image"), 8, 8, 43, 13);
    imageList = place(new ModelListBox(client), "imageList", 16, 146, 241, 311);
    m_imageLines = new ImageListModel(m_theme, imageList);
    imageList->setModel(m_imageLines);
    imageList->setSelectionMode(QAbstractItemView::SingleSelection);
    imageList->setUniformItemSizes(true);
    imageList->setContextMenuPolicy(Qt::CustomContextMenu);
    setAsWallpaperButton = place(new QPushButton(QStringLiteral("Mettre l'image en fond d'\u00e9cran"), client), "setAsWallpaperButton",
                    16, 464, 153, 25);
    refreshButton = place(new QPushButton(QStringLiteral("Actualiser"), client), "refreshButton", 176, 464, 81, 25);
    refreshButton->setToolTip(QStringLiteral("Actualise la liste des images"));

    advancedGroup = place(new FramedGroupBox(QStringLiteral("Option avanc\u00e9e"), client), "advancedGroup", 280, 128, 337, 49);
    avoidRepetitionCheck = place(new QCheckBox(QStringLiteral("Emp\u00e9cher la r\u00e9p\u00e9tition des derniers fonds d'\u00e9cran"),
                                    advancedGroup),
                      "avoidRepetitionCheck", 24, 16, 257, 17);
    avoidRepetitionCheck->setChecked(true);

    previewPanel = place(new RaisedPanel(client), "previewPanel", 272, 120, 473, 377);
    previewPanel->setAutoFillBackground(true);
    preview = place(new PictureView(previewPanel), "preview", 8, 8, 457, 337);
    preview->setProportional(true);
    preview->setToolTip(QStringLiteral("Aper\u00e7u de l'image"));
    originalSizeLabel = makeLabel(previewPanel, "originalSizeLabel", QStringLiteral("Taille originale : "), 11, 352, 76, 13);
    imagePathLabel = makeLabel(previewPanel, "imagePathLabel", QStringLiteral("R\u00e9pertoire : "), 152, 352, 310, 13);
    previewPanel->raise();

    // Bottom row.
    quitButton = place(new QPushButton(QStringLiteral("&Quitter"), client), "quitButton", 152, 504, 121, 33);
    quitButton->setToolTip(QStringLiteral("Ferme le logiciel"));
    changeNowButton = place(new QPushButton(QStringLiteral("&Changer maintenant"), client), "changeNowButton", 312, 504, 121, 33);
    changeNowButton->setToolTip(QStringLiteral("Change le fond d'\u00e9cran en prenant une image de la liste au hasard"));
    minimizeButton = place(new QPushButton(QStringLiteral("&R\u00e9duire"), client), "minimizeButton", 472, 504, 121, 33);
    minimizeButton->setToolTip(QStringLiteral("R\u00e9duit l'application vers le system tray"));
    infoLabel = makeLabel(client, "infoLabel", QStringLiteral("Infos :"), 624, 524, 29, 13);
    homePageLink = place(new ClickableLabel(QStringLiteral("Ombrelune"), client), "homePageLink", 656, 524, 80, 13);
    homePageLink->setTextFormat(Qt::PlainText);
    homePageLink->setCursor(Qt::PointingHandCursor);
    {
        QPalette pal = homePageLink->palette();
        pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy
        homePageLink->setPalette(pal);
    }

    // The picture buttons, the promotion panel and the site link take the
    // keyboard focus (makeAccessible).
    for (QWidget *w : std::initializer_list<QWidget *>{themePanel, previewPanel, imageListPanel, displayModeGroup, automaticChangesGroup,
                                                       advancedGroup, preview, resolutionHint})
        w->setFocusPolicy(Qt::NoFocus);

    changeTimer = new LongIntervalTimer(1800000u, this);
    changeTimer->setObjectName(QStringLiteral("changeTimer"));

    trayIcon = new QSystemTrayIcon(trayIconPicture(), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
}

void MainWindow::createMenus()
{
    mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("mainMenu"));

    fileMenu = mainMenu->addMenu(QStringLiteral("Fichier"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    optionsMenu = fileMenu->addMenu(QStringLiteral("Options"));
    optionsMenu->setObjectName(QStringLiteral("optionsMenu"));
    showImageInfoAction = optionsMenu->addAction(QStringLiteral("Afficher les infos sur l'image"));
    showImageInfoAction->setObjectName(QStringLiteral("showImageInfoAction"));
    showImageInfoAction->setCheckable(true);
    showImageInfoAction->setChecked(true);
    swapQuitAndMinimizeAction =
        optionsMenu->addAction(QStringLiteral("Inverser les boutons \"Quitter\" et \"R\u00e9duire\""));
    swapQuitAndMinimizeAction->setObjectName(QStringLiteral("swapQuitAndMinimizeAction"));
    swapQuitAndMinimizeAction->setCheckable(true);
    quitAction = fileMenu->addAction(QStringLiteral("Quitter"));
    quitAction->setObjectName(QStringLiteral("quitAction"));

    themeMenu = mainMenu->addMenu(QStringLiteral("Th\u00e8me"));
    themeMenu->setObjectName(QStringLiteral("themeMenu"));
    addThemeAction = themeMenu->addAction(QStringLiteral("Ajouter un nouveau th\u00e8me"));
    addThemeAction->setObjectName(QStringLiteral("addThemeAction"));
    deleteThemeAction = themeMenu->addAction(QStringLiteral("Supprimer le th\u00e8me s\u00e9lectionn\u00e9"));
    deleteThemeAction->setObjectName(QStringLiteral("deleteThemeAction"));

    iconMenu = mainMenu->addMenu(QStringLiteral("Ic\u00f4ne"));
    iconMenu->setObjectName(QStringLiteral("iconMenu"));
    showTrayIconAction = iconMenu->addAction(QStringLiteral("Afficher l'icone dans la barre des t\u00e2ches"));
    showTrayIconAction->setObjectName(QStringLiteral("showTrayIconAction"));
    showTrayIconAction->setCheckable(true);
    showTrayIconAction->setChecked(true);

    helpMenu = mainMenu->addMenu(QStringLiteral("?"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    checkUpdateAction = helpMenu->addAction(QStringLiteral("V\u00e9rifier si une nouvelle version est disponible"));
    checkUpdateAction->setObjectName(QStringLiteral("checkUpdateAction"));

    QFont bold = font();
    bold.setBold(true);

    imageListMenu = new QMenu(this);
    imageListMenu->setObjectName(QStringLiteral("imageListMenu"));
    setAsWallpaperAction = imageListMenu->addAction(QStringLiteral("Mettre en fond d'\u00e9cran"));
    setAsWallpaperAction->setObjectName(QStringLiteral("setAsWallpaperAction"));
    setAsDefaultWallpaperAction = imageListMenu->addAction(QStringLiteral("Etablir comme papier peint par d\u00e9faut"));
    setAsDefaultWallpaperAction->setObjectName(QStringLiteral("setAsDefaultWallpaperAction"));
    deleteImageAction = imageListMenu->addAction(QStringLiteral("Supprimer"));
    deleteImageAction->setObjectName(QStringLiteral("deleteImageAction"));

    defaultWallpaperMenu = new QMenu(this);
    defaultWallpaperMenu->setObjectName(QStringLiteral("defaultWallpaperMenu"));
    previewDefaultWallpaperAction = defaultWallpaperMenu->addAction(QStringLiteral("Aper\u00e7u"));
    previewDefaultWallpaperAction->setObjectName(QStringLiteral("previewDefaultWallpaperAction"));
    previewDefaultWallpaperAction->setFont(bold);
    defaultWallpaperMenu->setDefaultAction(previewDefaultWallpaperAction);
    chooseDefaultWallpaperAction = defaultWallpaperMenu->addAction(QStringLiteral("D\u00e9finir le papier peint par d\u00e9faut"));
    chooseDefaultWallpaperAction->setObjectName(QStringLiteral("chooseDefaultWallpaperAction"));

    slideshowMenu = new QMenu(this);
    slideshowMenu->setObjectName(QStringLiteral("slideshowMenu"));
    setSlideshowDelayAction = slideshowMenu->addAction(QStringLiteral("D\u00e9finir le temps d'attente"));
    setSlideshowDelayAction->setObjectName(QStringLiteral("setSlideshowDelayAction"));

    trayMenu = new QMenu(this);
    trayMenu->setObjectName(QStringLiteral("trayMenu"));
    trayQuitAction = trayMenu->addAction(QStringLiteral("Quitter"));
    trayQuitAction->setObjectName(QStringLiteral("trayQuitAction"));
    traySeparator = trayMenu->addSeparator();
    traySeparator->setObjectName(QStringLiteral("traySeparator"));
    trayRestoreAction = trayMenu->addAction(QStringLiteral("Restaurer"));
    trayRestoreAction->setObjectName(QStringLiteral("trayRestoreAction"));
    trayRestoreAction->setFont(bold);
    trayMenu->setDefaultAction(trayRestoreAction);
    trayChangeNowAction = trayMenu->addAction(QStringLiteral("Changer maintenant"));
    trayChangeNowAction->setObjectName(QStringLiteral("trayChangeNowAction"));
    trayDefaultWallpaperAction = trayMenu->addAction(QStringLiteral("Charger le papier peint par d\u00e9faut"));
    trayDefaultWallpaperAction->setObjectName(QStringLiteral("trayDefaultWallpaperAction"));
    trayRemoveWallpaperAction = trayMenu->addAction(QStringLiteral("Enlever le papier peint"));
    trayRemoveWallpaperAction->setObjectName(QStringLiteral("trayRemoveWallpaperAction"));
    trayIcon->setContextMenu(trayMenu);
    // Opened from the tray of a window never shown: in the fitted font too.
    connect(trayMenu, &QMenu::aboutToShow, this, &MainWindow::dressForFirstShow);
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
        {currentThemeLabel, currentThemeLabel->text(), themeList->x() - themePanel->x() - 2},
        {minutesLabel, minutesLabel->text(), automaticChangesGroup->width() - 4},
        {infoLabel, infoLabel->text(), homePageLink->x() - 2},
        {homePageLink, homePageLink->text(), centralWidget()->width() - 2},
        {imageCountLabel, imageCountLabel->text(), imageListPanel->width() - 2},
        // The longest count text and size text must fit too.
        {imageCountLabel, QStringLiteral("50000 images sont disponibles dans le th\u00e8me actuel."), imageListPanel->width() - 2},
        {originalSizeLabel, QStringLiteral("Taille originale : 10000x10000"), imagePathLabel->x() - 2},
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
        QFont boldFont = c.appliedTo(morePicturesPanel->font());
        boldFont.setBold(true);
        if (QFontMetrics(boldFont).horizontalAdvance(morePicturesPanel->caption()) + 8 > morePicturesPanel->width())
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
    morePicturesPanel->setFont(bold);
    QFont underlined = chosen;
    underlined.setUnderline(true);
    homePageLink->setFont(underlined);
    trayRestoreAction->setFont(bold);
    previewDefaultWallpaperAction->setFont(bold);
    for (QMenu *m : {imageListMenu, defaultWallpaperMenu, slideshowMenu, trayMenu})
        m->setFont(chosen);
    // Labels size themselves to their text; imagePathLabel keeps its fixed width.
    for (QLabel *l : std::initializer_list<QLabel *>{currentThemeLabel, minutesLabel, infoLabel, homePageLink, imageCountLabel, originalSizeLabel}) {
        l->adjustSize();
        if (l->height() < 13)
            l->resize(l->width(), 13);
    }
    imagePathLabel->resize(310, qMax(13, imagePathLabel->sizeHint().height()));
    setFixedSize(centralWidget()->width(), centralWidget()->height() + mainMenu->sizeHint().height());
}

void MainWindow::applyTabOrder()
{
    if (m_tabChain.isEmpty()) {
        m_tabChain = {quitButton,  changeNowButton, minimizeButton, themeList,  manageFoldersButton,   displayModeCenter, displayModeStretch, displayModeTile, displayModeCover, displayModeFit,
                      imageList, setAsWallpaperButton, refreshButton, startWithSessionCheck, periodicChangeCheck, intervalEdit,        autoCloseCheck,    avoidRepetitionCheck,
                      // Then the controls a mouse user clicks: after the order above, which keeps its place.
                      slideshowButton, morePicturesPanel, removeWallpaperButton, defaultWallpaperButton, homePageLink};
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

    connect(imageList, &ModelListBox::itemSelectionChanged, this, on(&MainWindow::onImageSelected));
    connect(imageList, &QAbstractItemView::doubleClicked, this, on(&MainWindow::onSetAsWallpaperClicked));
    connect(imageList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { imageListMenu->popup(imageList->viewport()->mapToGlobal(pos)); });
    connect(themeList, &QListWidget::itemSelectionChanged, this, on(&MainWindow::onThemeSelected));

    connect(quitButton, &QPushButton::clicked, this, on(&MainWindow::onQuitClicked));
    connect(manageFoldersButton, &QPushButton::clicked, this, on(&MainWindow::onManageFoldersClicked));
    connect(refreshButton, &QPushButton::clicked, this, on(&MainWindow::onRefreshClicked));
    connect(changeNowButton, &QPushButton::clicked, this, on(&MainWindow::onChangeNowClicked));
    connect(setAsWallpaperButton, &QPushButton::clicked, this, on(&MainWindow::onSetAsWallpaperClicked));
    connect(minimizeButton, &QPushButton::clicked, this, on(&MainWindow::onMinimizeClicked));

    // Check boxes: every change of state, by the user or by code.
    connect(startWithSessionCheck, &QCheckBox::toggled, this, on(&MainWindow::onStartWithSessionToggled));
    connect(periodicChangeCheck, &QCheckBox::toggled, this, on(&MainWindow::onPeriodicChangeToggled));
    connect(autoCloseCheck, &QCheckBox::toggled, this, on(&MainWindow::onAutoCloseToggled));
    connect(avoidRepetitionCheck, &QCheckBox::toggled, this, on(&MainWindow::onAvoidRepetitionToggled));
    // Radio buttons: only when one becomes checked.
    for (DisplayMode mode : AllDisplayModes) {
        connect(displayModeButton(mode), &QRadioButton::toggled, this, [this, mode](bool checked) {
            if (checked)
                guarded([this, mode] { onDisplayModeChosen(mode); });
        });
    }

    connect(intervalEdit, &QLineEdit::textChanged, this, on(&MainWindow::onIntervalEdited));
    connect(changeTimer, &LongIntervalTimer::timeout, this, on(&MainWindow::onChangeTimerTimeout));

    connect(preview, &PictureView::clicked, this, on(&MainWindow::onPreviewClicked));
    connect(removeWallpaperButton, &PictureView::clicked, this, on(&MainWindow::onRemoveWallpaperClicked));
    connect(defaultWallpaperButton, &PictureView::clicked, this, on(&MainWindow::onDefaultWallpaperClicked));
    connect(slideshowButton, &PictureView::clicked, this, on(&MainWindow::onSlideshowClicked));
    defaultWallpaperButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(defaultWallpaperButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { defaultWallpaperMenu->popup(defaultWallpaperButton->mapToGlobal(pos)); });
    slideshowButton->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(slideshowButton, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { slideshowMenu->popup(slideshowButton->mapToGlobal(pos)); });
    connect(homePageLink, &ClickableLabel::clicked, this, on(&MainWindow::onHomePageLinkClicked));
    connect(morePicturesPanel, &RaisedPanel::clicked, this, on(&MainWindow::onMorePicturesClicked));

    // Menu items: only a user's choice runs them, never a check mark set
    // from code. A checkable item has toggled its mark when its handler runs.
    connect(quitAction, &QAction::triggered, this, on(&MainWindow::onQuitTriggered));
    connect(showImageInfoAction, &QAction::triggered, this, on(&MainWindow::onShowImageInfoToggled));
    connect(swapQuitAndMinimizeAction, &QAction::triggered, this,
            on(&MainWindow::onSwapQuitAndMinimizeToggled));
    connect(addThemeAction, &QAction::triggered, this, on(&MainWindow::onAddThemeTriggered));
    connect(deleteThemeAction, &QAction::triggered, this, on(&MainWindow::onDeleteThemeTriggered));
    connect(showTrayIconAction, &QAction::triggered, this, on(&MainWindow::onShowTrayIconToggled));
    connect(checkUpdateAction, &QAction::triggered, this, on(&MainWindow::onCheckUpdateTriggered));
    connect(setAsWallpaperAction, &QAction::triggered, this, on(&MainWindow::onSetAsWallpaperClicked));
    connect(setAsDefaultWallpaperAction, &QAction::triggered, this,
            on(&MainWindow::onSetAsDefaultWallpaperTriggered));
    connect(deleteImageAction, &QAction::triggered, this, on(&MainWindow::onDeleteImageTriggered));
    connect(previewDefaultWallpaperAction, &QAction::triggered, this, on(&MainWindow::onPreviewDefaultWallpaperTriggered));
    connect(chooseDefaultWallpaperAction, &QAction::triggered, this, on(&MainWindow::onChooseDefaultWallpaperTriggered));
    connect(setSlideshowDelayAction, &QAction::triggered, this, on(&MainWindow::onSetSlideshowDelayTriggered));
    connect(trayQuitAction, &QAction::triggered, this, on(&MainWindow::onTrayQuitTriggered));
    connect(trayRestoreAction, &QAction::triggered, this, on(&MainWindow::onRestoreTriggered));
    connect(trayChangeNowAction, &QAction::triggered, this, on(&MainWindow::onChangeNowClicked));
    connect(trayDefaultWallpaperAction, &QAction::triggered, this, on(&MainWindow::onDefaultWallpaperClicked));
    connect(trayRemoveWallpaperAction, &QAction::triggered, this, on(&MainWindow::onRemoveWallpaperClicked));

    // The tray: a double click runs the default item; a single click does
    // nothing; the right button opens the menu by itself.
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && trayRestoreAction->isEnabled())
            trayRestoreAction->trigger();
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

    // 2. The settings file and the converted bitmap are named relatively.
    if (!context.appDir.isEmpty())
        QDir::setCurrent(context.appDir);

    // 3. The current theme and one read-only copy of the settings. An
    // unreadable file is reported and every option takes its default.
    m_theme = Theme();
    std::optional<IniFile> ini;
    guarded([&] { ini.emplace(SettingsFileName); });
    const auto value = [&](const auto &option) { return ini ? option.value(*ini) : option.defaultValue(); };

    // 4. Open the stored theme.
    const QString nom = value(Options::ThemeName);
    m_theme.name = nom;
    // The first show below lists the theme again. Unless a box lets the
    // user act in between (its event loop waits), the folders' contents are
    // the ones read here: they need not be read a second time.
    QMetaObject::Connection waited;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        waited = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_themeJustScanned = false; });
    m_themeJustScanned = true;
    guarded([&] { openTheme(nom); });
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
    originalSizeLabel->clear();
    imagePathLabel->clear();
    QSize screen(0, 0);
    if (const QScreen *s = QGuiApplication::primaryScreen())
        screen = (QSizeF(s->size()) * s->devicePixelRatio()).toSize();
    resolutionHint->setToolTip(QStringLiteral("Votre r\u00e9solution actuelle est : %1x%2").arg(screen.width()).arg(screen.height()));

    // 7. The up-down takes the stored count; the timer takes it now too, so
    // that a start that stays in the tray changes at the stored pace.
    int minutes = 60;
    guarded([&] { minutes = value(Options::IntervalMinutes); });
    intervalUpDown->setPosition(minutes);
    changeTimer->setInterval(quint32(intervalUpDown->position()) * 60000u);

    // 8. Display option (checking a radio button runs its handler; Stretch
    // is checked already).
    displayModeButton(value(Options::Display))->setChecked(true);

    // 9 to 11. Automatic changes (a check box runs its handler on change).
    if (value(Options::PeriodicChange))
        periodicChangeCheck->setChecked(true);
    if (value(Options::StartWithSession)) {
        startWithSessionCheck->setChecked(true);
        autoCloseCheck->setEnabled(true);
    }
    if (value(Options::AutoClose))
        autoCloseCheck->setChecked(true);

    // 12. Repetition avoidance.
    if (!value(Options::AvoidRepetition)) {
        m_avoidRepetition = false;
        avoidRepetitionCheck->setChecked(false);
    } else {
        avoidRepetitionCheck->setChecked(true);
        m_avoidRepetition = true;
    }

    // 13 to 15. Menu check marks (setting them runs nothing).
    const bool infos = value(Options::ShowImageInfo);
    showImageInfoAction->setChecked(infos);
    originalSizeLabel->setVisible(infos);
    imagePathLabel->setVisible(infos);

    const bool swapped = value(Options::SwapQuitAndMinimize);
    swapQuitAndMinimizeAction->setChecked(swapped);
    if (swapped)
        swapQuitAndMinimizeButtons();

    const bool tray = value(Options::TrayIcon);
    showTrayIconAction->setChecked(tray);
    showTrayIcon(tray);

    // 16. Done with the stored options.
    ini.reset();

    // 17. A logon start changes once and goes to the tray; otherwise show.
    if (firstArgument == QLatin1String("/WinRun") && startWithSessionCheck->isChecked()) {
        guarded([this] { showOutcome(changeNow(m_theme, displayMode(), m_avoidRepetition, showOutcomeMessage)); });
        // The change may have put the converted bitmap in one of the
        // theme's folders: a window shown now lists them again.
        m_themeJustScanned = false;
        // Without a notification area the window would be shown minimised,
        // with its rescan and writes, only to end at once: a start that
        // closes itself never shows anything.
        const bool autoClose = autoCloseCheck->isChecked();
        if (!autoClose || SystemTrayAvailable())
            minimizeToTray();
        if (autoClose)
            requestTerminate();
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
    guarded([this] { Options::ThemeName.setValue(m_theme.isEmpty() ? DefaultThemeName : m_theme.name); });
    if (m_windows.mainWindow == this)
        m_windows.mainWindow = nullptr;
}

void MainWindow::dressForFirstShow()
{
    if (std::exchange(m_dressed, true))
        return;
    fitFont();
    // Unless a picture was previewed first (only a loaded one is ever set).
    if (preview->picture().isNull())
        preview->setPicture(startPicture(QSize(457, 337)));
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
        const QString text = QString::number(intervalUpDown->position());
        if (intervalEdit->text() != text)
            intervalEdit->setText(text);
    }
    guarded([this] { refreshLists(); });
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    QMainWindow::closeEvent(event);
    requestTerminate();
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

QRadioButton *MainWindow::displayModeButton(DisplayMode mode) const
{
    switch (mode) {
    case DisplayMode::Stretch:
        return displayModeStretch;
    case DisplayMode::Tile:
        return displayModeTile;
    case DisplayMode::Center:
        return displayModeCenter;
    case DisplayMode::Cover:
        return displayModeCover;
    case DisplayMode::Fit:
        return displayModeFit;
    }
    return displayModeStretch;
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
        const QSignalBlocker blocker(themeList);
        themeList->clear();
    }
    setWindowTitle(MainCaptionPrefix + m_theme.name);
    QStringList names;
    try {
        names = readThemeNames();
    } catch (const AppError &) {
        // The settings cannot be read: the list still names the theme in use.
        const QSignalBlocker blocker(themeList);
        themeList->addItem(m_theme.name);
        themeList->setCurrentRow(0);
        throw;
    }
    names.removeAll(GeneralSection); // exact comparison, as listed
    {
        const QSignalBlocker blocker(themeList);
        themeList->addItems(names);
    }
    if (std::exchange(m_themeJustScanned, false))
        reopenTheme();
    else
        openTheme(m_theme.name);
    const QSignalBlocker blocker(themeList);
    themeList->clearSelection();
    for (int i = 0; i < themeList->count(); ++i) {
        if (themeList->item(i)->text() == m_theme.name) {
            themeList->setCurrentRow(i);
            break;
        }
    }
}

void MainWindow::refillImageList()
{
    {
        // The reset drops the selection without a click event.
        const QSignalBlocker blocker(imageList);
        m_imageLines->refill();
    }
    const int n = m_theme.images->count();
    setAsWallpaperButton->setEnabled(n > 0);
    if (n >= 2)
        imageCountLabel->setText(QString::number(n) + QStringLiteral(" images sont disponibles dans le th\u00e8me actuel."));
    else if (n == 1)
        imageCountLabel->setText(QStringLiteral("1 image est disponible dans le th\u00e8me actuel."));
    else
        imageCountLabel->clear();
    imageCountLabel->adjustSize();
    imageList->setAccessibleName(imageListName(imageCountLabel->text()));
}

void MainWindow::showPicture(const QString &path)
{
    // A picture that cannot be loaded leaves the preview and labels as they were.
    QSize original;
    const QImage picture = loadPicture(path, &original);
    preview->setPicture(picture);
    originalSizeLabel->setText(QStringLiteral("Taille originale : %1x%2").arg(original.width()).arg(original.height()));
    originalSizeLabel->adjustSize();
    imagePathLabel->setText(path);
    imagePathLabel->setToolTip(path);
    preview->setAccessibleDescription(originalSizeLabel->text() + QStringLiteral(", ") + path);
}

void MainWindow::previewSelectedImage()
{
    const CatalogueImage *image = m_theme.images->find(selectedText(imageList));
    if (!image)
        return;
    showPicture(image->folder + image->fileName);
}

void MainWindow::swapQuitAndMinimizeButtons()
{
    const QPoint quit = quitButton->pos();
    const QPoint reduce = minimizeButton->pos();
    minimizeButton->move(quit.x(), minimizeButton->y());
    quitButton->move(reduce.x(), quitButton->y());
    minimizeButton->move(minimizeButton->x(), quit.y());
    quitButton->move(quitButton->x(), reduce.y());
    const qsizetype a = m_tabChain.indexOf(quitButton);
    const qsizetype b = m_tabChain.indexOf(minimizeButton);
    m_tabChain.swapItemsAt(a, b);
    applyTabOrder();
}

void MainWindow::showTrayIcon(bool show)
{
    trayIcon->setToolTip(TrayHint);
    trayIcon->setVisible(show);
}

void MainWindow::minimizeToTray()
{
    trayIcon->show();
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
    if (selectedText(imageList).isEmpty()) {
        showOutcome({ChangeOutcome::NothingSelected});
        return;
    }
    previewSelectedImage();
}

void MainWindow::onThemeSelected()
{
    // A theme is only ever opened from a chosen line: there is no theme "".
    if (themeList->selectedItems().isEmpty())
        return;
    openTheme(selectedText(themeList));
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
    if (selectedText(imageList).isEmpty())
        return;
    if (!askConfirmation(QStringLiteral("L'image s\u00e9lectionn\u00e9e va \u00eatre supprim\u00e9e du disque dur, vous ne pourrez "
                                   "pas la r\u00e9cup\u00e9rer. Etes-vous s\u00fbr ?")))
        return;
    const CatalogueImage *image = m_theme.images->find(selectedText(imageList));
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
    const bool on = showImageInfoAction->isChecked();
    Options::ShowImageInfo.setValue(on);
    originalSizeLabel->setVisible(on);
    imagePathLabel->setVisible(on);
}

void MainWindow::onSwapQuitAndMinimizeToggled()
{
    Options::SwapQuitAndMinimize.setValue(swapQuitAndMinimizeAction->isChecked());
    swapQuitAndMinimizeButtons();
}

void MainWindow::onDisplayModeChosen(DisplayMode mode)
{
    Options::Display.setValue(mode);
}

void MainWindow::onQuitClicked()
{
    StopSlideshow = true;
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
    showOutcome(changeNow(m_theme, displayMode(), m_avoidRepetition, showOutcomeMessage));
}

void MainWindow::onSetAsWallpaperClicked()
{
    showOutcome(setSelectedImage(m_theme, selectedText(imageList), displayMode(), showOutcomeMessage));
}

void MainWindow::onStartWithSessionToggled()
{
    const bool on = startWithSessionCheck->isChecked();
    autoCloseCheck->setEnabled(on);
    setStartWithSession(on);
}

void MainWindow::onPeriodicChangeToggled()
{
    setTimerActivate(periodicChangeCheck->isChecked());
}

void MainWindow::onAutoCloseToggled()
{
    setAutoClose(autoCloseCheck->isChecked());
}

void MainWindow::onAvoidRepetitionToggled()
{
    const bool on = avoidRepetitionCheck->isChecked();
    setAvoidRepetition(on);
    m_avoidRepetition = on;
}

void MainWindow::onIntervalEdited()
{
    const QString text = intervalEdit->text();
    minutesLabel->setText(minuteLabel(text));
    minutesLabel->adjustSize();
    // The timer takes the new count even when the settings file then
    // cannot be written.
    changeTimer->setInterval(intervalFromText(text));
    applyIntervalText(text);
}

void MainWindow::onChangeTimerTimeout()
{
    showOutcome(periodicChange(m_theme, periodicChangeCheck->isChecked(), displayMode(), showOutcomeMessage));
}

void MainWindow::onRemoveWallpaperClicked()
{
    showOutcome(removeWallpaper());
}

void MainWindow::onDefaultWallpaperClicked()
{
    showOutcome(applyDefaultWallpaper(displayMode(), showOutcomeMessage));
}

void MainWindow::onPreviewDefaultWallpaperTriggered()
{
    const QString path = Options::DefaultWallpaper.value();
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
    Options::DefaultWallpaper.setValue(path);
}

void MainWindow::onSetAsDefaultWallpaperTriggered()
{
    showOutcome(setDefaultFromSelection(m_theme, selectedText(imageList)));
}

void MainWindow::onSlideshowClicked()
{
    SlideshowSteps steps;
    steps.list = imageList;
    steps.showSelected = [this] { previewSelectedImage(); };
    steps.imageCount = [this] { return m_theme.images->count(); };
    steps.waitSeconds = [] { return Options::SlideshowSeconds.value(); };
    runSlideshow(selectedRow(imageList), steps);
}

void MainWindow::onPreviewClicked()
{
    StopSlideshow = true;
}

void MainWindow::onSetSlideshowDelayTriggered()
{
    const QString stored = Options::SlideshowSeconds.text(QString());
    QString answer = stored;
    if (!askForText(QStringLiteral("Temps d'attente"), QStringLiteral("Indiquer le temps d'attente (en seconde) : "), answer))
        answer = stored;
    const int seconds = parseInteger(answer);
    if (seconds >= 1 && seconds <= 20)
        Options::SlideshowSeconds.setText(answer);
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
    if (!showTrayIconAction->isChecked())
        trayIcon->hide();
}

void MainWindow::onShowTrayIconToggled()
{
    const bool on = showTrayIconAction->isChecked();
    trayIcon->setVisible(on);
    Options::TrayIcon.setValue(on);
}

void MainWindow::onTrayQuitTriggered()
{
    closeWindow(this);
}
