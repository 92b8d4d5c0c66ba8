// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: theme list, image list and preview, display options,
// automatic changes, picture buttons, the tray icon and the slideshow.

#include "ui/controls.h" // TListBox: ListBox1's own calls are used with the window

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
class TImage;
class TIntervalTimer;
class TLinkLabel;
class TPanel;
class TUpDown;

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
QString GetSelection(const QAbstractItemView *list, const QString &mode);

// The image list's lines, read from the current theme's catalogue on demand
// instead of copied: one file name per image, or the single line
// "Pas d'image dans ce thème." when there is none. The number of lines is
// taken at each Refill; the catalogue is always reached through
// CurrentTheme, so one that the theme has replaced is never read.
class TImageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Resets the model to the catalogue as it is now.
    void Refill();

private:
    int m_rows = 0;
    bool m_noImage = false;
};

// Whole number, optional sign, nothing else; otherwise AppError
// "'%s' n'est pas une valeur entière correcte".
int StrToInt(const QString &text);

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

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // The construction is FormCreate, the start-up sequence.
    explicit TForm1(const StartupContext &context, QWidget *parent = nullptr);
    // FormDestroy: stores the current theme's name.
    ~TForm1() override;

    // Components, by their design names.
    QMenuBar *MainMenu1;
    QMenu *Fichier1;
    QAction *Quitter1;
    QMenu *N1;
    QPushButton *Button1;
    QPushButton *Button2;
    QListWidget *ListBox2;
    QPushButton *Button5;
    QMenu *hme1;
    QAction *Ajouter1;
    QAction *Supprimer1;
    TPanel *Panel1;
    QLabel *Label1;
    QGroupBox *RadioGroup1;
    QRadioButton *RadioButton1;
    QRadioButton *RadioButton2;
    QRadioButton *RadioButton3;
    QRadioButton *RadioButton4;
    QRadioButton *RadioButton5;
    QPushButton *Button3;
    TPanel *Panel2;
    TImage *Image1;
    TPanel *Panel3;
    QGroupBox *GroupBox1;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2;
    QLabel *Label2;
    QLineEdit *Edit1;
    TUpDown *UpDown1;
    TIntervalTimer *ChangeTimer;
    TListBox *ListBox1;
    QSystemTrayIcon *RxTrayIcon1;
    QMenu *Icne1;
    QAction *afficher_icone;
    QMenu *PopupMenuIcon;
    QAction *Quitter2;
    QAction *Changermaintenant1;
    QPushButton *Button4;
    TLinkLabel *Label4;
    QLabel *Label5;
    QPushButton *Button6;
    QAction *Restaurer1;
    QCheckBox *CheckBox3;
    QAction *N2;
    QLabel *Label6;
    QGroupBox *GroupBox2;
    QMenu *PopupMenu1;
    QAction *Supprimer2;
    QAction *Mettreenfonddcran1;
    QLabel *Label9;
    QLabel *Label10;
    TImage *Image2;
    QCheckBox *CheckBox4;
    QMenu *Options1;
    QAction *Afficherlesinfossurlimage1;
    QAction *InverserlesbouttonsQuitteretRduire1;
    TImage *Image3;
    TImage *Image4;
    QMenu *PPDefaut;
    QAction *Dfinirlepapierpeintpardfaut1;
    QAction *Aperu1;
    QAction *Enleverlepapierpeint1;
    QAction *Chargerlepapierpeintpardfaut1;
    TImage *Image5;
    QAction *Mettrecommepapierpeintpardfaut1;
    QMenu *DefilePopUp;
    QAction *Dfinirletemsdattente1;
    QAction *Vrifier1;
    TPanel *PanelPromo;

    // Operations.
    int DisplayMode() const;
    void FormShow();
    void FillThemeList();
    void ListBox1Update();
    void PreviewSelectedImage();
    void SwapQuitAndMinimizeButtons();
    void ShowTrayIcon(bool show);
    void MinimizeToTray();
    // The keyboard order of the window's focusable controls.
    QList<QWidget *> TabChain() const { return m_tabChain; }

    // Handlers (each runs inside the error guard when an event calls it).
    void ListBox1Click();
    void ListBox2Click();
    void Button3Click();
    void Supprimer2Click();
    void Supprimer1Click();
    void Afficherlesinfossurlimage1Click();
    void InverserlesbouttonsQuitteretRduire1Click();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void RadioButton4Click();
    void RadioButton5Click();
    void Button1Click();
    void Quitter1Click();
    void Button2Click();
    void Ajouter1Click();
    void Label4Click();
    void PanelPromoClick();
    void Vrifier1Click();
    void Button4Click();
    void Button5Click();
    void CheckBox1Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox4Click();
    void Edit1Change();
    void ChangeTimerTimer();
    void Image3Click();
    void Image4Click();
    void Aperu1Click();
    void Dfinirlepapierpeintpardfaut1Click();
    void Mettrecommepapierpeintpardfaut1Click();
    void Image5Click();
    void Image1Click();
    void Dfinirletemsdattente1Click();
    void Button6Click();
    void Restaurer1Click();
    void afficher_iconeClick();
    void Quitter2Click();

    // Web pages go through this; tests replace it.
    std::function<void(const QString &)> OpenUrl;
    // The file picker of "Définir le papier peint par défaut"; tests replace it.
    std::function<QString()> OuvrirPPDefaut;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void CreateComponents();
    void CreateMenus();
    void ConnectHandlers();
    void ApplyTabOrder();
    void FitFont();
    void FormCreate(const StartupContext &context);
    void ShowPicture(const QString &path);
    void OpenTheme(const QString &name);
    void RescanTheme();

    TImageListModel *m_imageLines = nullptr;
    QList<QWidget *> m_tabChain;
    bool m_controlsCreated = false; // the edit has taken the up-down's position
};
