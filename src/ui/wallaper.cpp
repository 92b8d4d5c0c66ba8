// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/wallaper.h"

#include "platform/platform.h"
#include "settings/apperror.h"
#include "settings/inifile.h"
#include "settings/messages.h"
#include "settings/settings.h"
#include "theme/theme.h"
#include "ui/ajouttheme.h"
#include "ui/controls.h"
#include "ui/pictures.h"
#include "ui/repertoires.h"
#include "ui/uikit.h"
#include "wallpaper/wallpaper.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImageReader>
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
#include <QThread>
#include <QTimer>

#include <limits>
#include <optional>

// Runs the program's main window: it builds the controls in code, restores the stored options, and
// turns clicks, timer ticks and tray choices into theme and wallpaper operations. The constructor
// creates and connects everything before FormCreate sets the controls, so that restoring an option
// also runs its handler. CurrentTheme is the shared state: FormCreate creates it, the image list
// reads file names straight from it, and the destructor deletes it. After a theme is opened or
// scanned again, ListBox1Update has to refill the list. The slideshow waits in nested event loops,
// and other handlers reach it only through StopSlideshow and the terminate request.
bool StopSlideshow = false;
// A replaceable function rather than a direct call. It is reached from RequestTerminate, or from
// the end of the outermost slideshow when the request had to wait.
std::function<void()> QuitEventLoop = [] { QCoreApplication::exit(0); };
std::function<bool()> SystemTrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };

namespace {

// Remembers a request to quit made while a slideshow is still on the call stack. Only
// ResetTerminateRequest clears it.
bool g_terminateRequested = false;
// Number of Image5Click calls now on the stack. It passes 1 when a slideshow is started from
// inside another one's wait.
int g_slideshowDepth = 0;

// This line can be selected like a file name, so code that looks up the selected text has to cope
// with a text that names no image.
const QString NoImageLine = QStringLiteral("Pas d'image dans ce th\u00e8me.");
const QString SelectImageMessage = QStringLiteral("Vous devez s\u00e9lectionner une image.");

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A 32-bit millisecond counter that wraps like the system tick count.
quint32 tickCount()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // The cast wraps after 4294967296 ms, about 49.7 days, counted from the first call. Only
    // differences between two readings mean anything.
    return quint32(clock.elapsed());
}

QString withoutMnemonic(QString text)
{
    // A doubled ampersand stands for a visible one, so it is parked as \x01 before the single ones
    // are removed. "&Quitter" becomes "Quitter" and "A && B" becomes "A & B"; without the parking,
    // the second would lose its ampersand.
    text.replace(QLatin1String("&&"), QLatin1String("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Returns the widget with its own type, so that creating, naming and placing a control fit in one
// assignment. The coordinates are relative to the widget's parent.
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
    // Without this QLabel guesses the format, and a caption or path that looks like markup would
    // be rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

} // namespace

// ---- Free operations ------------------------------------------------------

void WaitMilliseconds(qint32 ms)
{
    // Waits a little more than ms while events keep running, so any handler, even another
    // slideshow, may run before this returns. Callers must not assume that the selection or the
    // theme is unchanged afterwards. A negative ms handles the pending events once and returns.
    const quint32 start = tickCount();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Unsigned subtraction stays right when the counter wraps: from 4294967290 to 4 it gives
        // 10.
        const quint32 elapsed = tickCount() - start;
        // Strictly greater, which is why remaining has 1 added: with ms at 2000 and 500 elapsed,
        // the timer runs for 1501 ms and the next reading is past the limit.
        if (qint64(elapsed) > qint64(ms))
            return;
        // Sleep in a nested loop until an event or the deadline: every event
        // still runs here, but no processor is kept busy.
        const qint64 remaining = qint64(ms) - qint64(elapsed) + 1;
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        // Qt's default coarse timer may be off by about 5 percent, so it could fire early and cost
        // another round.
        deadline.setTimerType(Qt::PreciseTimer);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        deadline.start(int(std::min<qint64>(remaining, std::numeric_limits<int>::max())));
        if (loop.exec() < 0) {
            // The application is leaving its loops: exec returns at once, so
            // pace the wait by sleeping instead of spinning.
            QThread::msleep(ulong(std::min<qint64>(remaining, 20)));
        }
    }
}

// Describes the selection as text: with mode "chaine" the text of the line, with any other mode
// its row number. Without a selection these are an empty string and "-1". Since "-1" is also what
// StrToInt turns into -1, the slideshow can add 1 and begin at the first line.
QString GetSelection(const QAbstractItemView *list, const QString &mode)
{
    int first = -1;
    if (list->selectionModel()) {
        const QModelIndexList rows = list->selectionModel()->selectedIndexes();
        for (const QModelIndex &index : rows) {
            // selectedIndexes promises no order, so the lowest row is searched for instead of
            // taking the first entry.
            if (first < 0 || index.row() < first)
                first = index.row();
        }
    }
    if (mode == QLatin1String("chaine")) {
        if (first < 0 || !list->model())
            return QString();
        return list->model()->index(first, 0, list->rootIndex()).data(Qt::DisplayRole).toString();
    }
    return QString::number(first);
}

// ---- The image list's model ---------------------------------------------------

int TImageListModel::rowCount(const QModelIndex &parent) const
{
    // Lines have no children, so a valid parent gets 0. m_rows is the count taken by the last
    // Refill, not the catalogue's present count, because a view must not see rows come and go
    // without a model signal.
    return parent.isValid() ? 0 : m_rows;
}

// Reads each name from the catalogue when the view asks for it, so a large theme needs no second
// list of strings. Edit and display roles give the same text; other roles get an empty value.
QVariant TImageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    if (m_noImage)
        return NoImageLine;
    // Between a theme's new scan and the refill that follows it (a message
    // box may run in between) the catalogue can hold fewer images than
    // there are lines: those lines read as empty.
    const ImageCatalogue *images = CurrentTheme ? CurrentTheme->images.get() : nullptr;
    if (!images || index.row() >= images->count())
        return QVariant();
    return images->entry(index.row()).fileName; // shared, not copied
}

// Every line can be selected, the "no image" line included, and none can be edited.
Qt::ItemFlags TImageListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

// Has to run after each change of the catalogue. The reset makes attached views drop their
// selection and read everything again. An empty or absent catalogue still gives one row, which
// data fills with NoImageLine: 0 images give 1 row, 5 images give 5.
void TImageListModel::Refill()
{
    beginResetModel();
    const ImageCatalogue *images = CurrentTheme ? CurrentTheme->images.get() : nullptr;
    const int n = images ? images->count() : 0;
    m_noImage = n == 0;
    m_rows = m_noImage ? 1 : n;
    endResetModel();
}

// Accepts an optional sign followed by decimal digits and nothing else: "+5" gives 5, while an
// empty text, a lone "-", "5 " and "1.5" throw AppError. Values outside the int range throw too.
int StrToInt(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool ok = i < text.size();
    qint64 magnitude = 0;
    for (; ok && i < text.size(); ++i) {
        const QChar c = text[i];
        // Stops before the 64-bit value can overflow: a magnitude of at most 2147483648 is
        // multiplied by ten once more, which still fits easily. The range test after the loop
        // rejects what is then too large.
        if (c < u'0' || c > u'9' || magnitude > (qint64(1) << 31))
            ok = false;
        else
            magnitude = magnitude * 10 + (c.unicode() - '0');
    }
    const qint64 value = negative ? -magnitude : magnitude;
    // The sign is applied before this test, so "-2147483648" is accepted while "2147483648" is
    // refused.
    if (!ok || value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw AppError(QStringLiteral("'%1' n'est pas une valeur enti\u00e8re correcte").arg(text));
    return int(value);
}

// Loads a picture for the preview or throws AppError with a text for the user. The extension is
// judged before the file is looked for, so a missing file of an unsupported type is reported as an
// unknown extension. originalSize may be null and is written only after a successful read.
QImage LoadPicture(const QString &path, QSize *originalSize)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    QByteArray format;
    if (ext == QLatin1String("bmp"))
        format = "bmp";
    else if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg"))
        format = "jpeg";
    else if (ext == QLatin1String("png"))
        format = "png";
    else
        throw AppError(QStringLiteral("Extension de fichier image inconnue (.%1)").arg(QFileInfo(path).suffix()));

    if (!QFileInfo(path).isFile())
        throw AppError(QStringLiteral("Le fichier \"%1\" est introuvable.").arg(path));
    QImageReader reader(path, format);
    // The format comes from the extension alone. A JPEG file renamed to .png therefore fails to
    // load instead of being recognised by its content.
    reader.setDecideFormatFromContent(false);
    // Orientation marks in the file are ignored, so the picture appears as its pixels are stored,
    // which also matches the width and height reported.
    reader.setAutoTransform(false);
    // Read from the header where the format allows it, before any pixel is decoded. An invalid
    // size skips the reduction below, and the decoded image then supplies the original size.
    const QSize size = reader.size();
    // The product is taken in 64 bits, since 50000 x 50000 is 2500000000 and exceeds an int.
    // Larger pictures are scaled into a square of PreviewReadEdge with their proportions kept:
    // 6000x4000 gets that edge as width and two thirds of it as height.
    if (size.isValid() && qint64(size.width()) * size.height() > PreviewFullReadPixels)
        reader.setScaledSize(size.scaled(PreviewReadEdge, PreviewReadEdge, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("L'image \"%1\" ne peut pas \u00eatre lue.").arg(path));
    if (originalSize)
        *originalSize = size.isValid() ? size : image.size();
    return image;
}

void RequestTerminate()
{
    // Set even when the loop is told to quit at once, so TerminateRequested also answers correctly
    // for a request made before the event loop has started.
    g_terminateRequested = true;
    // A slideshow ends first; its outermost level finishes the request.
    if (g_slideshowDepth == 0)
        QuitEventLoop();
}

bool TerminateRequested()
{
    return g_terminateRequested;
}

void ResetTerminateRequest()
{
    g_terminateRequested = false;
}

// ---- Construction -----------------------------------------------------------

TForm1::TForm1(const StartupContext &context, QWidget *parent)
    : QMainWindow(parent)
{
    // The global names the window while its creation handler runs.
    Form1 = this;
    OpenUrl = [](const QString &url) {
        try {
            platform::OpenUrl(url.toStdString());
        } catch (...) {
            // A page that does not open is not reported.
        }
    };
    // Returns an empty string when the user cancels, and Dfinirlepapierpeintpardfaut1Click treats
    // that as no choice. The native separators give the path the form in which it is then stored.
    OuvrirPPDefaut = [this] {
        QFileDialog dialog(this, QStringLiteral("D\u00e9finition du papier peint par d\u00e9faut"));
        dialog.setNameFilter(QStringLiteral("Fichiers Images *.bmp,*.jpg,*.jpeg  (*.bmp *.jpg *.jpeg)"));
        // Hides the part in parentheses. The patterns are already spelled out in the name before
        // it and would otherwise appear twice.
        dialog.setOption(QFileDialog::HideNameFilterDetails, true);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
    };

    // The order matters. CreateMenus attaches a menu to the tray icon made here, FitFont measures
    // the controls and sets fonts on menu items, and ApplyTabOrder needs every control. FormCreate
    // comes last because it relies on connected handlers.
    CreateComponents();
    CreateMenus();
    FitFont();
    ApplyTabOrder();
    ConnectHandlers();
    FormCreate(context);
}

// Builds the controls at fixed pixel positions. Qt's parent links own them, so nothing here is
// deleted by hand. Handlers are connected later, so initial values set in this method write no
// setting.
void TForm1::CreateComponents()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("ShuffleBackdrop"));
    setWindowIcon(ApplicationIcon());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // Only the main window ends the program, and it does so itself.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // The whole layout is in absolute coordinates inside this area. FitFont adds the menu bar's
    // height to it to fix the size of the window.
    client->setFixedSize(751, 539);
    setCentralWidget(client);

    // Top area.
    Panel1 = place(new TPanel(client), "Panel1", 8, 5, 385, 51);
    Label1 = makeLabel(Panel1, "Label1", QStringLiteral("Th\u00e8me actuel :"), 8, 20, 71, 13);
    // A child of the client area, not of Panel1, though it is drawn over it. Its x therefore has
    // another origin than Label1's, and FitFont subtracts the panel's x when it compares the two.
    ListBox2 = place(new TChoiceListBox(client), "ListBox2", 96, 24, 121, 17);
    ListBox2->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox2->setUniformItemSizes(true);
    Button2 = place(new QPushButton(QStringLiteral("G\u00e9rer les r\u00e9pertoires d'images"), client), "Button2",
                    224, 16, 161, 33);
    Button2->setToolTip(QStringLiteral("Ajouter ou supprimer des r\u00e9pertoires contenant des images"));

    GroupBox1 = place(new TGroupBox(QStringLiteral("Changements automatiques du fond d'\u00e9cran"), client),
                      "GroupBox1", 400, 0, 345, 57);
    CheckBox1 = place(new QCheckBox(QStringLiteral("Au d\u00e9marrage de Windows ----->"), GroupBox1), "CheckBox1",
                      24, 16, 169, 17);
    CheckBox2 = place(new QCheckBox(QStringLiteral("Toutes les "), GroupBox1), "CheckBox2", 24, 32, 73, 17);
    Edit1 = place(new QLineEdit(QStringLiteral("1"), GroupBox1), "Edit1", 96, 32, 25, 21);
    UpDown1 = place(new TUpDown(GroupBox1), "UpDown1", 121, 32, 15, 21);
    UpDown1->Min = 1;
    UpDown1->Max = 360;
    UpDown1->Increment = 5;
    UpDown1->setPosition(1);
    UpDown1->Associate = Edit1;
    UpDown1->setFocusPolicy(Qt::NoFocus);
    Label2 = makeLabel(GroupBox1, "Label2", QStringLiteral("minutes"), 141, 33, 36, 13);
    CheckBox3 = place(new QCheckBox(QStringLiteral("Auto fermeture"), GroupBox1), "CheckBox3", 200, 16, 137, 17);
    CheckBox3->setToolTip(QStringLiteral("Referme le logiciel automatiquement apr\u00e8s le changement du fond d'\u00e9cran"));
    // Closing by itself only makes sense for a start with the session, so this box stays disabled
    // until CheckBox1 is checked.
    CheckBox3->setEnabled(false);

    // Second row. The radio buttons belong to the window, over the frame.
    RadioGroup1 = place(new TGroupBox(QStringLiteral("Options d'affichage"), client), "RadioGroup1", 8, 64, 217, 49);
    RadioButton1 = place(new QRadioButton(QStringLiteral("Centrer"), client), "RadioButton1", 24, 77, 57, 16);
    RadioButton2 = place(new QRadioButton(QStringLiteral("Etirer"), client), "RadioButton2", 88, 77, 49, 16);
    RadioButton3 = place(new QRadioButton(QStringLiteral("Mosa\u00efque"), client), "RadioButton3", 144, 77, 70, 16);
    // The two modes that keep the picture's proportions, on a second row.
    RadioButton4 = place(new QRadioButton(QStringLiteral("Remplir"), client), "RadioButton4", 24, 94, 62, 16);
    RadioButton4->setToolTip(QStringLiteral("Couvre tout l'\u00e9cran sans d\u00e9former l'image (les bords qui d\u00e9passent sont coup\u00e9s)"));
    RadioButton5 = place(new QRadioButton(QStringLiteral("Ajuster"), client), "RadioButton5", 88, 94, 56, 16);
    RadioButton5->setToolTip(QStringLiteral("Montre toute l'image sans la d\u00e9former, centr\u00e9e sur la couleur du bureau"));
    // FormCreate depends on this choice: a stored OptionAffich of "1", or one it does not know,
    // has no branch there and leaves this button checked.
    RadioButton2->setChecked(true);

    Image5 = place(new TImage(client), "Image5", 232, 72, 33, 33);
    Image5->setPicture(SlideshowPicture());
    Image5->setToolTip(QStringLiteral("Fait d\u00e9filer les images du th\u00e8me actuel.\n"
                                      "Un clic sur l'aper\u00e7u arr\u00eate le d\u00e9filement."));
    Image5->setCursor(Qt::PointingHandCursor);

    PanelPromo = place(new TPanel(client), "PanelPromo", 272, 72, 337, 41);
    PanelPromo->setCaption(QStringLiteral("T\u00e9l\u00e9charger d'autres fonds d'\u00e9cran gratuitement"));
    PanelPromo->setCursor(Qt::PointingHandCursor);
    PanelPromo->setAutoFillBackground(true);
    {
        QPalette pal = PanelPromo->palette();
        pal.setColor(QPalette::Window, QColor(0xc0, 0xdc, 0xc0)); // money green
        pal.setColor(QPalette::WindowText, Qt::black);
        PanelPromo->setPalette(pal);
    }

    Image3 = place(new TImage(client), "Image3", 616, 72, 33, 33);
    Image3->setPicture(RemovePicture());
    Image3->setToolTip(QStringLiteral("Enl\u00e8ve le papier peint"));
    Image3->setCursor(Qt::PointingHandCursor);
    Image4 = place(new TImage(client), "Image4", 664, 72, 33, 33);
    Image4->setPicture(DefaultPicture());
    Image4->setToolTip(QStringLiteral("Met le papier peint par d\u00e9faut"));
    Image4->setCursor(Qt::PointingHandCursor);
    Image2 = place(new TImage(client), "Image2", 712, 72, 32, 32);
    Image2->setPicture(HelpPicture());
    Image2->setCursor(Qt::WhatsThisCursor);

    // Lists and preview. The advanced group box lies under the preview panel.
    Panel3 = place(new TPanel(client), "Panel3", 8, 120, 257, 377);
    Label6 = makeLabel(Panel3, "Label6", QStringLiteral("nb image"), 8, 8, 43, 13);
    ListBox1 = place(new TListBox(client), "ListBox1", 16, 146, 241, 311);
    m_imageLines = new TImageListModel(ListBox1);
    ListBox1->setModel(m_imageLines);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Spares the view from measuring each line, which counts in a theme with thousands of images.
    ListBox1->setUniformItemSizes(true);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    Button5 = place(new QPushButton(QStringLiteral("Mettre l'image en fond d'\u00e9cran"), client), "Button5",
                    16, 464, 153, 25);
    Button3 = place(new QPushButton(QStringLiteral("Actualiser"), client), "Button3", 176, 464, 81, 25);
    Button3->setToolTip(QStringLiteral("Actualise la liste des images"));

    GroupBox2 = place(new TGroupBox(QStringLiteral("Option avanc\u00e9e"), client), "GroupBox2", 280, 128, 337, 49);
    CheckBox4 = place(new QCheckBox(QStringLiteral("Emp\u00e9cher la r\u00e9p\u00e9tition des derniers fonds d'\u00e9cran"),
                                    GroupBox2),
                      "CheckBox4", 24, 16, 257, 17);
    CheckBox4->setChecked(true);

    Panel2 = place(new TPanel(client), "Panel2", 272, 120, 473, 377);
    // GroupBox2, from 280,128 to 617,177, lies wholly inside this panel's area. The filled
    // background hides it and raise keeps the panel on top of its siblings.
    Panel2->setAutoFillBackground(true);
    Image1 = place(new TImage(Panel2), "Image1", 8, 8, 457, 337);
    Image1->setProportional(true);
    Image1->setPicture(StartPicture(QSize(457, 337)));
    Image1->setToolTip(QStringLiteral("Aper\u00e7u de l'image"));
    Label9 = makeLabel(Panel2, "Label9", QStringLiteral("Taille originale : "), 11, 352, 76, 13);
    Label10 = makeLabel(Panel2, "Label10", QStringLiteral("R\u00e9pertoire : "), 152, 352, 310, 13);
    Panel2->raise();

    // Bottom row.
    Button1 = place(new QPushButton(QStringLiteral("&Quitter"), client), "Button1", 152, 504, 121, 33);
    Button1->setToolTip(QStringLiteral("Ferme le logiciel"));
    Button4 = place(new QPushButton(QStringLiteral("&Changer maintenant"), client), "Button4", 312, 504, 121, 33);
    Button4->setToolTip(QStringLiteral("Change le fond d'\u00e9cran en prenant une image de la liste au hasard"));
    Button6 = place(new QPushButton(QStringLiteral("&R\u00e9duire"), client), "Button6", 472, 504, 121, 33);
    Button6->setToolTip(QStringLiteral("R\u00e9duit l'application vers le system tray"));
    Label5 = makeLabel(client, "Label5", QStringLiteral("Infos :"), 624, 524, 29, 13);
    Label4 = place(new TLinkLabel(QStringLiteral("Ombrelune"), client), "Label4", 656, 524, 80, 13);
    Label4->setTextFormat(Qt::PlainText);
    Label4->setCursor(Qt::PointingHandCursor);
    {
        QPalette pal = Label4->palette();
        pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80)); // navy
        Label4->setPalette(pal);
    }

    for (QWidget *w : std::initializer_list<QWidget *>{Panel1, Panel2, Panel3, PanelPromo, RadioGroup1, GroupBox1,
                                                       GroupBox2, Image1, Image2, Image3, Image4, Image5})
        w->setFocusPolicy(Qt::NoFocus);

    // 1800000 ms are 30 minutes, a starting value that FormCreate replaces with the stored
    // interval.
    ChangeTimer = new TIntervalTimer(1800000u, this);
    ChangeTimer->setObjectName(QStringLiteral("ChangeTimer"));

    RxTrayIcon1 = new QSystemTrayIcon(TrayIconPicture(), this);
    RxTrayIcon1->setObjectName(QStringLiteral("RxTrayIcon1"));
}

// Creates the menu bar, the context menus and the tray menu. The check marks set here are only
// starting values that FormCreate overwrites from the settings. The handlers are attached in
// ConnectHandlers.
void TForm1::CreateMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    Fichier1 = MainMenu1->addMenu(QStringLiteral("Fichier"));
    Fichier1->setObjectName(QStringLiteral("Fichier1"));
    Options1 = Fichier1->addMenu(QStringLiteral("Options"));
    Options1->setObjectName(QStringLiteral("Options1"));
    Afficherlesinfossurlimage1 = Options1->addAction(QStringLiteral("Afficher les infos sur l'image"));
    Afficherlesinfossurlimage1->setObjectName(QStringLiteral("Afficherlesinfossurlimage1"));
    Afficherlesinfossurlimage1->setCheckable(true);
    Afficherlesinfossurlimage1->setChecked(true);
    InverserlesbouttonsQuitteretRduire1 =
        Options1->addAction(QStringLiteral("Inverser les boutons \"Quitter\" et \"R\u00e9duire\""));
    InverserlesbouttonsQuitteretRduire1->setObjectName(QStringLiteral("InverserlesbouttonsQuitteretRduire1"));
    InverserlesbouttonsQuitteretRduire1->setCheckable(true);
    Quitter1 = Fichier1->addAction(QStringLiteral("Quitter"));
    Quitter1->setObjectName(QStringLiteral("Quitter1"));

    hme1 = MainMenu1->addMenu(QStringLiteral("Th\u00e8me"));
    hme1->setObjectName(QStringLiteral("hme1"));
    Ajouter1 = hme1->addAction(QStringLiteral("Ajouter un nouveau th\u00e8me"));
    Ajouter1->setObjectName(QStringLiteral("Ajouter1"));
    Supprimer1 = hme1->addAction(QStringLiteral("Supprimer le th\u00e8me s\u00e9lectionn\u00e9"));
    Supprimer1->setObjectName(QStringLiteral("Supprimer1"));

    Icne1 = MainMenu1->addMenu(QStringLiteral("Ic\u00f4ne"));
    Icne1->setObjectName(QStringLiteral("Icne1"));
    afficher_icone = Icne1->addAction(QStringLiteral("Afficher l'icone dans la barre des t\u00e2ches"));
    afficher_icone->setObjectName(QStringLiteral("afficher_icone"));
    afficher_icone->setCheckable(true);
    afficher_icone->setChecked(true);

    N1 = MainMenu1->addMenu(QStringLiteral("?"));
    N1->setObjectName(QStringLiteral("N1"));
    Vrifier1 = N1->addAction(QStringLiteral("V\u00e9rifier si une nouvelle version est disponible"));
    Vrifier1->setObjectName(QStringLiteral("Vrifier1"));

    QFont bold = font();
    bold.setBold(true);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Mettreenfonddcran1 = PopupMenu1->addAction(QStringLiteral("Mettre en fond d'\u00e9cran"));
    Mettreenfonddcran1->setObjectName(QStringLiteral("Mettreenfonddcran1"));
    Mettrecommepapierpeintpardfaut1 = PopupMenu1->addAction(QStringLiteral("Etablir comme papier peint par d\u00e9faut"));
    Mettrecommepapierpeintpardfaut1->setObjectName(QStringLiteral("Mettrecommepapierpeintpardfaut1"));
    Supprimer2 = PopupMenu1->addAction(QStringLiteral("Supprimer"));
    Supprimer2->setObjectName(QStringLiteral("Supprimer2"));

    PPDefaut = new QMenu(this);
    PPDefaut->setObjectName(QStringLiteral("PPDefaut"));
    Aperu1 = PPDefaut->addAction(QStringLiteral("Aper\u00e7u"));
    Aperu1->setObjectName(QStringLiteral("Aperu1"));
    Aperu1->setFont(bold);
    // Marks the item as the menu's default. The bold font is set separately and again in FitFont,
    // because the font chosen there replaces the one used here.
    PPDefaut->setDefaultAction(Aperu1);
    Dfinirlepapierpeintpardfaut1 = PPDefaut->addAction(QStringLiteral("D\u00e9finir le papier peint par d\u00e9faut"));
    Dfinirlepapierpeintpardfaut1->setObjectName(QStringLiteral("Dfinirlepapierpeintpardfaut1"));

    DefilePopUp = new QMenu(this);
    DefilePopUp->setObjectName(QStringLiteral("DefilePopUp"));
    Dfinirletemsdattente1 = DefilePopUp->addAction(QStringLiteral("D\u00e9finir le temps d'attente"));
    Dfinirletemsdattente1->setObjectName(QStringLiteral("Dfinirletemsdattente1"));

    PopupMenuIcon = new QMenu(this);
    PopupMenuIcon->setObjectName(QStringLiteral("PopupMenuIcon"));
    Quitter2 = PopupMenuIcon->addAction(QStringLiteral("Quitter"));
    Quitter2->setObjectName(QStringLiteral("Quitter2"));
    N2 = PopupMenuIcon->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    Restaurer1 = PopupMenuIcon->addAction(QStringLiteral("Restaurer"));
    Restaurer1->setObjectName(QStringLiteral("Restaurer1"));
    Restaurer1->setFont(bold);
    PopupMenuIcon->setDefaultAction(Restaurer1);
    Changermaintenant1 = PopupMenuIcon->addAction(QStringLiteral("Changer maintenant"));
    Changermaintenant1->setObjectName(QStringLiteral("Changermaintenant1"));
    Chargerlepapierpeintpardfaut1 = PopupMenuIcon->addAction(QStringLiteral("Charger le papier peint par d\u00e9faut"));
    Chargerlepapierpeintpardfaut1->setObjectName(QStringLiteral("Chargerlepapierpeintpardfaut1"));
    Enleverlepapierpeint1 = PopupMenuIcon->addAction(QStringLiteral("Enlever le papier peint"));
    Enleverlepapierpeint1->setObjectName(QStringLiteral("Enleverlepapierpeint1"));
    // The tray icon does not take ownership of its menu; the window, as the menu's parent, deletes
    // it.
    RxTrayIcon1->setContextMenu(PopupMenuIcon);
}

void TForm1::FitFont()
{
    // The layout was drawn for a small 8-point font; on systems whose UI
    // font is wider, take the largest size (narrower stretches first) at
    // which no caption is cut and no label runs into its neighbour.
    // Candidates are measured, not applied: applying a font to the window
    // re-lays out every control, and only the chosen font needs that.
    const QFont base = QGuiApplication::font();

    // What a control would show once the window has a candidate's size and
    // stretch: its own font (the window's, inherited) with those two.
    struct Candidate {
        int pixels;
        int stretch;
        QFont on(const QWidget *w) const
        {
            // Starts from the control's own font, so that attributes such as bold survive and only
            // size and stretch are replaced.
            QFont f = w->font();
            f.setPixelSize(pixels);
            f.setStretch(stretch);
            return f;
        }
        int textWidth(const QWidget *w, const QString &text) const
        {
            return QFontMetrics(on(w), w).horizontalAdvance(withoutMnemonic(text));
        }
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
            // A style may change a control's font when it is first polished. Without this the
            // measurements could be made with a font the control will not use.
            b->ensurePolished();
            checks.append(b);
        }
    }
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    const QList<QGroupBox *> groups = findChildren<QGroupBox *>();
    // Labels grow with their text: each must end before its neighbour.
    const struct {
        // right is in the coordinates of the label's parent. For Label1 it is 96 - 8 - 2 = 86, and
        // as the label begins at 8, its text may take 78 pixels. For the longest size text of
        // Label9 it is 152 - 2 = 150, which leaves 139 pixels from x = 11.
        QLabel *label;
        QString text;
        int right;
    } bounds[] = {
        {Label1, Label1->text(), ListBox2->x() - Panel1->x() - 2},
        {Label2, Label2->text(), GroupBox1->width() - 4},
        {Label5, Label5->text(), Label4->x() - 2},
        {Label4, Label4->text(), centralWidget()->width() - 2},
        {Label6, Label6->text(), Panel3->width() - 2},
        // The longest count text and size text must fit too.
        {Label6, QStringLiteral("50000 images sont disponibles dans le th\u00e8me actuel."), Panel3->width() - 2},
        {Label9, QStringLiteral("Taille originale : 10000x10000"), Label10->x() - 2},
    };

    const auto fits = [&](const Candidate &c) {
        for (const QPushButton *b : buttons) {
            // 8 pixels are kept for the button's frame, so Button3, 81 wide, accepts a text of up
            // to 73.
            if (c.textWidth(b, b->text()) + 8 > b->width())
                return false;
        }
        for (const QAbstractButton *b : std::as_const(checks)) {
            if (hintWidth(b, QFontMetrics(c.on(b), b)) > b->width())
                return false;
        }
        for (const QGroupBox *g : groups) {
            if (c.textWidth(g, g->title()) + 16 > g->width())
                return false;
        }
        // The caption is drawn in bold, which runs wider, so the candidate is measured in bold as
        // well.
        QFont boldFont = c.on(PanelPromo);
        boldFont.setBold(true);
        if (QFontMetrics(boldFont).horizontalAdvance(PanelPromo->caption()) + 8 > PanelPromo->width())
            return false;
        for (const auto &b : bounds) {
            if (b.label->x() + c.textWidth(b.label, b.text) > b.right)
                return false;
        }
        return true;
    };

    // If no candidate fits, the application's font stays in use unchanged.
    QFont chosen = base;
    bool found = false;
    // Tries 11, 10, 9 and 8 pixels, each in three widths, and stops at the first of the twelve
    // that fits. Size outranks width: 11 condensed is taken before 10 at normal width.
    for (int pixels = 11; pixels >= 8 && !found; --pixels) {
        for (int stretch : {int(QFont::Unstretched), int(QFont::SemiCondensed), int(QFont::Condensed)}) {
            if (fits(Candidate{pixels, stretch})) {
                chosen = base;
                chosen.setPixelSize(pixels);
                chosen.setStretch(stretch);
                found = true;
                break;
            }
        }
    }
    // Controls without a font of their own inherit this one. The bold and underlined variants must
    // be set afterwards from the chosen font, or they would keep the old size.
    setFont(chosen);
    QFont bold = chosen;
    bold.setBold(true);
    PanelPromo->setFont(bold);
    QFont underlined = chosen;
    underlined.setUnderline(true);
    Label4->setFont(underlined);
    Restaurer1->setFont(bold);
    Aperu1->setFont(bold);
    // Popup menus are windows of their own and do not inherit the main window's font.
    for (QMenu *m : {PopupMenu1, PPDefaut, DefilePopUp, PopupMenuIcon})
        m->setFont(chosen);
    // Labels size themselves to their text; Label10 keeps its fixed width.
    for (QLabel *l : std::initializer_list<QLabel *>{Label1, Label2, Label5, Label4, Label6, Label9}) {
        l->adjustSize();
        if (l->height() < 13)
            l->resize(l->width(), 13);
    }
    // The label shows a file path of any length, so it is not sized to its text. ShowPicture puts
    // the full path in the tooltip for the case where 310 pixels are too few.
    Label10->resize(310, qMax(13, Label10->sizeHint().height()));
    // Done last, because the height of the menu bar depends on the font chosen above.
    setFixedSize(centralWidget()->width(), centralWidget()->height() + MainMenu1->sizeHint().height());
}

// Links the controls in the order of m_tabChain. The list is filled on the first call only, so
// that a later call after SwapQuitAndMinimizeButtons keeps the exchanged order.
void TForm1::ApplyTabOrder()
{
    if (m_tabChain.isEmpty()) {
        m_tabChain = {Button1,  Button4, Button6, ListBox2,  Button2,   RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5,
                      ListBox1, Button5, Button3, CheckBox1, CheckBox2, Edit1,        CheckBox3,    CheckBox4};
    }
    // setTabOrder places the second widget right after the first, so the pairs must be applied
    // from the front; 18 controls need 17 calls.
    for (qsizetype i = 1; i < m_tabChain.size(); ++i)
        QWidget::setTabOrder(m_tabChain[i - 1], m_tabChain[i]);
}

// Connects each signal to its handler. It must run once only, as a second run would execute every
// handler twice, and before FormCreate, which relies on toggled signals to apply stored options.
void TForm1::ConnectHandlers()
{
    // Every event runs its handler inside the guard.
    const auto on = [this](void (TForm1::*handler)()) {
        // Takes no parameters, so the same wrapper serves signals with and without arguments; Qt
        // drops what the slot does not accept.
        return [this, handler] { Guarded([this, handler] { (this->*handler)(); }); };
    };

    connect(ListBox1, &TListBox::itemSelectionChanged, this, on(&TForm1::ListBox1Click));
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, on(&TForm1::Button5Click));
    connect(ListBox1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PopupMenu1->popup(ListBox1->viewport()->mapToGlobal(pos)); });
    connect(ListBox2, &QListWidget::itemSelectionChanged, this, on(&TForm1::ListBox2Click));

    connect(Button1, &QPushButton::clicked, this, on(&TForm1::Button1Click));
    connect(Button2, &QPushButton::clicked, this, on(&TForm1::Button2Click));
    connect(Button3, &QPushButton::clicked, this, on(&TForm1::Button3Click));
    connect(Button4, &QPushButton::clicked, this, on(&TForm1::Button4Click));
    connect(Button5, &QPushButton::clicked, this, on(&TForm1::Button5Click));
    connect(Button6, &QPushButton::clicked, this, on(&TForm1::Button6Click));

    // Check boxes: every change of state, by the user or by code.
    connect(CheckBox1, &QCheckBox::toggled, this, on(&TForm1::CheckBox1Click));
    connect(CheckBox2, &QCheckBox::toggled, this, on(&TForm1::CheckBox2Click));
    connect(CheckBox3, &QCheckBox::toggled, this, on(&TForm1::CheckBox3Click));
    connect(CheckBox4, &QCheckBox::toggled, this, on(&TForm1::CheckBox4Click));
    // Radio buttons: only when one becomes checked.
    const auto whenChecked = [this](void (TForm1::*handler)()) {
        // Choosing another radio button emits toggled twice, once for the button switched off and
        // once for the one switched on. Without this test both handlers would write OptionAffich,
        // and the later one would win.
        return [this, handler](bool checked) {
            if (checked)
                Guarded([this, handler] { (this->*handler)(); });
        };
    };
    connect(RadioButton1, &QRadioButton::toggled, this, whenChecked(&TForm1::RadioButton1Click));
    connect(RadioButton2, &QRadioButton::toggled, this, whenChecked(&TForm1::RadioButton2Click));
    connect(RadioButton3, &QRadioButton::toggled, this, whenChecked(&TForm1::RadioButton3Click));
    connect(RadioButton4, &QRadioButton::toggled, this, whenChecked(&TForm1::RadioButton4Click));
    connect(RadioButton5, &QRadioButton::toggled, this, whenChecked(&TForm1::RadioButton5Click));

    // textChanged also reports changes made from code. The first showEvent uses this to apply the
    // up-down's position through Edit1Change.
    connect(Edit1, &QLineEdit::textChanged, this, on(&TForm1::Edit1Change));
    connect(ChangeTimer, &TIntervalTimer::timeout, this, on(&TForm1::ChangeTimerTimer));

    connect(Image1, &TImage::clicked, this, on(&TForm1::Image1Click));
    connect(Image3, &TImage::clicked, this, on(&TForm1::Image3Click));
    connect(Image4, &TImage::clicked, this, on(&TForm1::Image4Click));
    connect(Image5, &TImage::clicked, this, on(&TForm1::Image5Click));
    Image4->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image4, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { PPDefaut->popup(Image4->mapToGlobal(pos)); });
    Image5->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Image5, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { DefilePopUp->popup(Image5->mapToGlobal(pos)); });
    connect(Label4, &TLinkLabel::clicked, this, on(&TForm1::Label4Click));
    connect(PanelPromo, &TPanel::clicked, this, on(&TForm1::PanelPromoClick));

    // Menu items: only a user's choice runs them, never a check mark set
    // from code. A checkable item has toggled its mark when its handler runs.
    connect(Quitter1, &QAction::triggered, this, on(&TForm1::Quitter1Click));
    connect(Afficherlesinfossurlimage1, &QAction::triggered, this, on(&TForm1::Afficherlesinfossurlimage1Click));
    connect(InverserlesbouttonsQuitteretRduire1, &QAction::triggered, this,
            on(&TForm1::InverserlesbouttonsQuitteretRduire1Click));
    connect(Ajouter1, &QAction::triggered, this, on(&TForm1::Ajouter1Click));
    connect(Supprimer1, &QAction::triggered, this, on(&TForm1::Supprimer1Click));
    connect(afficher_icone, &QAction::triggered, this, on(&TForm1::afficher_iconeClick));
    connect(Vrifier1, &QAction::triggered, this, on(&TForm1::Vrifier1Click));
    connect(Mettreenfonddcran1, &QAction::triggered, this, on(&TForm1::Button5Click));
    connect(Mettrecommepapierpeintpardfaut1, &QAction::triggered, this,
            on(&TForm1::Mettrecommepapierpeintpardfaut1Click));
    connect(Supprimer2, &QAction::triggered, this, on(&TForm1::Supprimer2Click));
    connect(Aperu1, &QAction::triggered, this, on(&TForm1::Aperu1Click));
    connect(Dfinirlepapierpeintpardfaut1, &QAction::triggered, this, on(&TForm1::Dfinirlepapierpeintpardfaut1Click));
    connect(Dfinirletemsdattente1, &QAction::triggered, this, on(&TForm1::Dfinirletemsdattente1Click));
    connect(Quitter2, &QAction::triggered, this, on(&TForm1::Quitter2Click));
    connect(Restaurer1, &QAction::triggered, this, on(&TForm1::Restaurer1Click));
    connect(Changermaintenant1, &QAction::triggered, this, on(&TForm1::Button4Click));
    connect(Chargerlepapierpeintpardfaut1, &QAction::triggered, this, on(&TForm1::Image4Click));
    connect(Enleverlepapierpeint1, &QAction::triggered, this, on(&TForm1::Image3Click));

    // The tray: a double click runs the default item; a single click does
    // nothing; the right button opens the menu by itself.
    connect(RxTrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick && Restaurer1->isEnabled())
            Restaurer1->trigger();
    });
}

// ---- Start-up and shutdown ------------------------------------------------------

void TForm1::FormCreate(const StartupContext &context)
{
    // Steps that meet the same unreadable or unwritable settings file say so once.
    const RepeatedErrorsShownOnce sameErrorOnce;
    // Entry 0 is the program itself; value gives an empty string when there is no argument.
    // "update" asks for the end of a self-update and "/WinRun" marks a start with the session.
    const QString firstArgument = context.Arguments.value(1);

    // 1. Finish a self-update.
    if (firstArgument == QLatin1String("update") && context.FinishUpdate)
        Guarded(context.FinishUpdate);

    // 2. The settings file and the converted bitmap are named relatively.
    if (!context.AppDir.isEmpty())
        QDir::setCurrent(context.AppDir);

    // 3. The current theme and one read-only copy of the settings. An
    // unreadable file is reported and every option takes its default.
    delete CurrentTheme;
    CurrentTheme = new Theme;
    // Stays empty when the file cannot be read. The read helper then returns the default for every
    // key, so the steps below need no error handling of their own for that case.
    std::optional<IniFile> ini;
    Guarded([&] { ini.emplace(SettingsFileName); });
    const auto read = [&](const char *key, const QString &defaultValue) {
        return ini ? ini->ReadString(GeneralSection, QLatin1String(key), defaultValue) : defaultValue;
    };

    // 4. Open the stored theme.
    const QString nom = read("nom", DefaultThemeName);
    // Set before opening, so that the theme has a name even if OpenTheme fails. The catalogue gets
    // an empty stand-by object below for the same reason, since later code reads
    // CurrentTheme->images without a null check.
    CurrentTheme->name = nom;
    Guarded([&] { OpenTheme(nom); });
    if (!CurrentTheme->images)
        CurrentTheme->images = std::make_unique<ImageCatalogue>();

    // 5. Record the default theme on a first run.
    if (CurrentTheme->name == DefaultThemeName && ini) {
        Guarded([&] {
            ini->WriteString(GeneralSection, QStringLiteral("nom"), DefaultThemeName);
            ini->UpdateFile();
        });
    }

    // 6. Information labels and the resolution hint.
    Label9->clear();
    Label10->clear();
    QSize screen(0, 0);
    // size is in logical pixels, so it is multiplied by the scale to get physical ones: 1536x864
    // at 1.25 is reported as 1920x1080. Without a primary screen the hint says 0x0.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        screen = (QSizeF(s->size()) * s->devicePixelRatio()).toSize();
    Image2->setToolTip(QStringLiteral("Votre r\u00e9solution actuelle est : %1x%2").arg(screen.width()).arg(screen.height()));

    // 7. The up-down takes the stored count; the timer takes it now too, so
    // that a start that stays in the tray changes at the stored pace.
    int minutes = 60;
    // A stored text that is not a number is reported by the guard, and minutes keeps its value of
    // 60.
    Guarded([&] { minutes = StrToInt(read("TimerNumber", QStringLiteral("60"))); });
    UpDown1->setPosition(minutes);
    // Uses the position the control reports rather than the stored number. 60 minutes become
    // 3600000 ms, and the control's upper limit of 360 gives 21600000, far below the 32-bit limit.
    ChangeTimer->setInterval(quint32(UpDown1->position()) * 60000u);

    // 8. Display option (checking a radio button runs its handler).
    const QString optionAffich = read("OptionAffich", QStringLiteral("1"));
    // Each text matches the one written by the radio button's own handler; "1" needs no branch
    // because RadioButton2 is already checked. Checking another button writes the same value back
    // to the settings.
    if (optionAffich == QLatin1String("0"))
        RadioButton1->setChecked(true);
    else if (optionAffich == QLatin1String("2"))
        RadioButton3->setChecked(true);
    else if (optionAffich == QLatin1String("3"))
        RadioButton4->setChecked(true);
    else if (optionAffich == QLatin1String("4"))
        RadioButton5->setChecked(true);

    // 9 to 11. Automatic changes (a check box runs its handler on change).
    if (read("TimerActivate", QStringLiteral("0")) == QLatin1String("1"))
        CheckBox2->setChecked(true);
    if (read("WinStartupActivate", QStringLiteral("0")) == QLatin1String("1")) {
        // Runs CheckBox1Click, so SetStartWithSession is called again at every start that has this
        // option on.
        CheckBox1->setChecked(true);
        CheckBox3->setEnabled(true);
    }
    if (read("AutoClose", QStringLiteral("0")) == QLatin1String("1"))
        CheckBox3->setChecked(true);

    // 12. Repetition avoidance.
    if (read("AntiRepetitionActivate", QStringLiteral("1")) == QLatin1String("0")) {
        // The variable is set directly in both branches. CheckBox4 starts out checked, so setting
        // it to true changes nothing, emits no signal and would leave AntiRepetition to chance.
        AntiRepetition = false;
        CheckBox4->setChecked(false);
    } else {
        CheckBox4->setChecked(true);
        AntiRepetition = true;
    }

    // 13 to 15. Menu check marks (setting them runs nothing).
    const bool infos = read("InfosImageActivate", QStringLiteral("1")) != QLatin1String("0");
    Afficherlesinfossurlimage1->setChecked(infos);
    // Setting the mark from code does not trigger the menu handler, so the labels have to be shown
    // or hidden here too.
    Label9->setVisible(infos);
    Label10->setVisible(infos);

    const bool swapped = read("InverserBouttonsActivate", QStringLiteral("0")) == QLatin1String("1");
    // The mark alone moves nothing. The buttons start in their normal places, so exactly one
    // exchange brings them in line with a stored "1".
    InverserlesbouttonsQuitteretRduire1->setChecked(swapped);
    if (swapped)
        SwapQuitAndMinimizeButtons();

    const bool tray = read("IconeSysTray", QStringLiteral("0")) == QLatin1String("1");
    afficher_icone->setChecked(tray);
    ShowTrayIcon(tray);

    // 16. Done with the stored options.
    ini.reset();

    // 17. A logon start changes once and goes to the tray; otherwise show.
    if (firstArgument == QLatin1String("/WinRun") && CheckBox1->isChecked()) {
        // Guarded on its own, so that a failed change does not keep the program from going to the
        // tray or ending as configured.
        Guarded([this] { ChangeNow(*CurrentTheme, DisplayMode()); });
        // Without a notification area the window would be shown minimised,
        // with its rescan and writes, only to end at once: a start that
        // closes itself never shows anything.
        const bool autoClose = CheckBox3->isChecked();
        // With automatic closing and no notification area nothing is shown. In the other cases the
        // window goes to the tray, or is minimised when there is none.
        if (!autoClose || SystemTrayAvailable())
            MinimizeToTray();
        if (autoClose)
            RequestTerminate();
    } else {
        // Showing the window runs showEvent, which opens the theme again and fills both lists;
        // that is why they are not filled here.
        show();
        raise();
        activateWindow();
    }
}

// Stores the name of the theme in use, then gives up the shared objects. Saving comes first
// because it needs CurrentTheme, and it is guarded so that a failed write cannot throw out of the
// destructor.
TForm1::~TForm1()
{
    // FormDestroy: the theme in use is the one the next run opens.
    Guarded([] {
        if (!CurrentTheme)
            return;
        IniFile ini(SettingsFileName);
        ini.WriteString(GeneralSection, QStringLiteral("nom"),
                        CurrentTheme->isEmpty() ? DefaultThemeName : CurrentTheme->name);
        ini.UpdateFile();
    });
    delete CurrentTheme;
    // The image list and its model are destroyed later, with the base class's children. They test
    // this pointer for null, so it must not keep pointing at the deleted theme.
    CurrentTheme = nullptr;
    // Clears the global only if it still names this window, in case another one has been created
    // since.
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // An event from the window system, such as restoring a minimised window, stops here. Only a
    // show requested by the program reloads the themes and images.
    if (event->spontaneous())
        return;
    if (!m_controlsCreated) {
        // The up-down hands its position to the edit when the window first
        // comes into being; a changed text runs the edit's handler.
        m_controlsCreated = true;
        // With 60 stored, the edit changes from "1" to "60" and Edit1Change updates the label, the
        // timer and the setting. With 1 stored the text is already equal and the handler does not
        // run.
        const QString text = QString::number(UpDown1->position());
        if (Edit1->text() != text)
            Edit1->setText(text);
    }
    Guarded([this] { FormShow(); });
}

void TForm1::closeEvent(QCloseEvent *event)
{
    event->accept();
    QMainWindow::closeEvent(event);
    // Closing this window means ending the program, and WA_QuitOnClose is off, so the end must be
    // requested here. While a slideshow is on the stack the request waits until that has returned.
    RequestTerminate();
}

// ---- Operations -------------------------------------------------------------------

int TForm1::DisplayMode() const
{
    // Center is the answer when none of the four tested buttons is checked, so RadioButton1 needs
    // no test of its own.
    if (RadioButton2->isChecked())
        return Stretch;
    if (RadioButton3->isChecked())
        return Tile;
    if (RadioButton4->isChecked())
        return Cover;
    if (RadioButton5->isChecked())
        return Fit;
    return Center;
}

// A true result from open does not stand for success: it says that the capacity was reached. The
// message box then handles events before this method returns, so the list may be repainted before
// its refill.
void TForm1::OpenTheme(const QString &name)
{
    if (CurrentTheme->open(name))
        ShowMessage(CapacityReachedMessage());
}

void TForm1::RescanTheme()
{
    if (CurrentTheme->scanImages())
        ShowMessage(CapacityReachedMessage());
}

void TForm1::FormShow()
{
    // FillThemeList opens the theme again, so the image list can only be brought up to date after
    // it.
    FillThemeList();
    ListBox1Update();
}

// Rebuilds the list of themes, opens the current one again and selects its line. Signals of
// ListBox2 are blocked around each change, because ListBox2Click would otherwise open a theme for
// every change of selection made here.
void TForm1::FillThemeList()
{
    {
        const QSignalBlocker blocker(ListBox2);
        ListBox2->clear();
    }
    setWindowTitle(MainCaptionPrefix + CurrentTheme->name);
    QStringList names;
    try {
        names = ReadThemeNames();
    } catch (const AppError &) {
        // The settings cannot be read: the list still names the theme in use.
        const QSignalBlocker blocker(ListBox2);
        ListBox2->addItem(CurrentTheme->name);
        ListBox2->setCurrentRow(0);
        // Thrown again after the list has been given its one line, so that the guard around the
        // caller still reports the error.
        throw;
    }
    // The section with the general options is listed among the theme names but is not a theme, so
    // it must not be offered for opening.
    names.removeAll(GeneralSection); // exact comparison, as listed
    {
        const QSignalBlocker blocker(ListBox2);
        ListBox2->addItems(names);
    }
    OpenTheme(CurrentTheme->name);
    const QSignalBlocker blocker(ListBox2);
    ListBox2->clearSelection();
    for (int i = 0; i < ListBox2->count(); ++i) {
        // The comparison is case-sensitive. If no line matches, the list is left without a
        // selection.
        if (ListBox2->item(i)->text() == CurrentTheme->name) {
            ListBox2->setCurrentRow(i);
            break;
        }
    }
}

void TForm1::ListBox1Update()
{
    {
        // The reset drops the selection without a click event.
        const QSignalBlocker blocker(ListBox1);
        m_imageLines->Refill();
    }
    // Counted from the catalogue, not from the model, which has one line even for an empty theme.
    // Button5 is disabled and the count text cleared in that case.
    const int n = CurrentTheme->images->count();
    Button5->setEnabled(n > 0);
    if (n >= 2)
        Label6->setText(QString::number(n) + QStringLiteral(" images sont disponibles dans le th\u00e8me actuel."));
    else if (n == 1)
        Label6->setText(QStringLiteral("1 image est disponible dans le th\u00e8me actuel."));
    else
        Label6->clear();
    Label6->adjustSize();
}

void TForm1::ShowPicture(const QString &path)
{
    // A picture that cannot be loaded leaves the preview and labels as they were.
    QSize original;
    // LoadPicture may throw, so it runs before anything on screen is touched.
    const QImage picture = LoadPicture(path, &original);
    Image1->setPicture(picture);
    Label9->setText(QStringLiteral("Taille originale : %1x%2").arg(original.width()).arg(original.height()));
    Label9->adjustSize();
    Label10->setText(path);
    Label10->setToolTip(path);
}

// Looks the selected text up in the catalogue and shows the file found. The "no image" line, or a
// name that has left the catalogue, comes back as NotFound and leaves the preview alone.
void TForm1::PreviewSelectedImage()
{
    const std::unique_ptr<CatalogueImage> image = CurrentTheme->images->find(GetSelection(ListBox1, QStringLiteral("chaine")));
    if (image->fileName == ImageCatalogue::NotFound)
        return;
    // The two parts are joined without a separator, so folder has to end with one.
    ShowPicture(image->folder + image->fileName);
}

// Exchanges the places of the two buttons and their turns in the tab order. From the initial
// layout Button6 goes from x = 472 to 152 and Button1 from 152 to 472. Both positions are saved
// first, as the first move would otherwise destroy one of them. A second call restores the layout.
void TForm1::SwapQuitAndMinimizeButtons()
{
    const QPoint quit = Button1->pos();
    const QPoint reduce = Button6->pos();
    Button6->move(quit.x(), Button6->y());
    Button1->move(reduce.x(), Button1->y());
    Button6->move(Button6->x(), quit.y());
    Button1->move(Button1->x(), reduce.y());
    const qsizetype a = m_tabChain.indexOf(Button1);
    const qsizetype b = m_tabChain.indexOf(Button6);
    m_tabChain.swapItemsAt(a, b);
    ApplyTabOrder();
}

void TForm1::ShowTrayIcon(bool show)
{
    RxTrayIcon1->setToolTip(TrayHint);
    RxTrayIcon1->setVisible(show);
}

void TForm1::MinimizeToTray()
{
    // Shown even when the user has switched the icon off, because it is the way back to a hidden
    // window. Restaurer1Click hides it again in that case.
    RxTrayIcon1->show();
    if (SystemTrayAvailable()) {
        hide();
    } else {
        // No notification area: a hidden window could never come back.
        showMinimized();
    }
}

// ---- Handlers -------------------------------------------------------------------------

void TForm1::ListBox1Click()
{
    if (GetSelection(ListBox1, QStringLiteral("chaine")).isEmpty()) {
        ShowMessage(SelectImageMessage);
        return;
    }
    PreviewSelectedImage();
}

// Opens the theme of the selected line, then refreshes the title and the image list. The title
// takes the name from CurrentTheme, and the list must come after OpenTheme because it reads the
// new catalogue.
void TForm1::ListBox2Click()
{
    // A theme is only ever opened from a chosen line: there is no theme "".
    if (ListBox2->selectedItems().isEmpty())
        return;
    OpenTheme(GetSelection(ListBox2, QStringLiteral("chaine")));
    setWindowTitle(MainCaptionPrefix + CurrentTheme->name);
    ListBox1Update();
}

void TForm1::Button3Click()
{
    // Scans the folders first and refills the list afterwards; until the refill the list keeps its
    // old number of lines.
    RescanTheme();
    ListBox1Update();
}

void TForm1::Supprimer2Click()
{
    if (GetSelection(ListBox1, QStringLiteral("chaine")).isEmpty())
        return;
    if (!ConfirmBox(QStringLiteral("L'image s\u00e9lectionn\u00e9e va \u00eatre supprim\u00e9e du disque dur, vous ne pourrez "
                                   "pas la r\u00e9cup\u00e9rer. Etes-vous s\u00fbr ?")))
        return;
    // The selection is read again, since the confirmation box handles events and the list may have
    // changed while it was open.
    const std::unique_ptr<CatalogueImage> image = CurrentTheme->images->find(GetSelection(ListBox1, QStringLiteral("chaine")));
    if (image->fileName == ImageCatalogue::NotFound)
        return;
    QFile::remove(image->folder + image->fileName); // a failure is not reported
    // Scans again whether or not the removal worked, so a file that could not be deleted stays in
    // the list.
    Button3Click();
}

void TForm1::Supprimer1Click()
{
    hide();
    // Whatever happens in between, the window comes back: hidden, and with no
    // tray icon, it could not be reached any more.
    Guarded([this] {
        // Copied before remove and OpenTheme, because the message needs the name of the theme that
        // has just gone.
        const QString name = CurrentTheme->name;
        if (name != DefaultThemeName) {
            CurrentTheme->remove();
            ShowMessage(QStringLiteral("Le theme : \"%1\" a bien \u00e9t\u00e9 supprim\u00e9.").arg(name));
            // Falls back to the default theme so that the program does not go on with the one just
            // removed.
            OpenTheme(DefaultThemeName);
        } else {
            ShowMessage(QStringLiteral("Vous ne pouvez pas supprimer le th\u00e8me \"%1\".").arg(name));
        }
    });
    // Makes showEvent run FormShow, which fills both lists again; no separate refresh is needed
    // here.
    show();
}

void TForm1::Afficherlesinfossurlimage1Click()
{
    const bool on = Afficherlesinfossurlimage1->isChecked();
    WriteSetting(GeneralSection, QStringLiteral("InfosImageActivate"), flag(on));
    Label9->setVisible(on);
    Label10->setVisible(on);
}

void TForm1::InverserlesbouttonsQuitteretRduire1Click()
{
    WriteSetting(GeneralSection, QStringLiteral("InverserBouttonsActivate"),
                 flag(InverserlesbouttonsQuitteretRduire1->isChecked()));
    // Exchanges the present positions without looking at the check mark, so there must be exactly
    // one call for each toggle to keep the two in step.
    SwapQuitAndMinimizeButtons();
}

// The five radio button handlers store "0" to "4". FormCreate compares with the same texts, so a
// new value has to be added in both places.
void TForm1::RadioButton1Click()
{
    WriteSetting(GeneralSection, QStringLiteral("OptionAffich"), QStringLiteral("0"));
}

void TForm1::RadioButton2Click()
{
    WriteSetting(GeneralSection, QStringLiteral("OptionAffich"), QStringLiteral("1"));
}

void TForm1::RadioButton3Click()
{
    WriteSetting(GeneralSection, QStringLiteral("OptionAffich"), QStringLiteral("2"));
}

void TForm1::RadioButton4Click()
{
    WriteSetting(GeneralSection, QStringLiteral("OptionAffich"), QStringLiteral("3"));
}

void TForm1::RadioButton5Click()
{
    WriteSetting(GeneralSection, QStringLiteral("OptionAffich"), QStringLiteral("4"));
}

void TForm1::Button1Click()
{
    // Without this a running slideshow would go on to its last image before the program could end,
    // because the quit request waits for it.
    StopSlideshow = true;
    CloseForm(this);
}

void TForm1::Quitter1Click()
{
    CloseForm(this);
}

void TForm1::Button2Click()
{
    if (Form3)
        Form3->show();
    hide();
}

void TForm1::Ajouter1Click()
{
    if (Form4)
        Form4->show();
    hide();
}

void TForm1::Label4Click()
{
    OpenUrl(HomePageUrl);
}

void TForm1::PanelPromoClick()
{
    OpenUrl(WallpaperPageUrl);
}

void TForm1::Vrifier1Click()
{
    OpenUrl(WallpaperPageUrl);
}

void TForm1::Button4Click()
{
    ChangeNow(*CurrentTheme, DisplayMode());
}

void TForm1::Button5Click()
{
    SetSelectedImage(*CurrentTheme, GetSelection(ListBox1, QStringLiteral("chaine")), DisplayMode());
}

void TForm1::CheckBox1Click()
{
    const bool on = CheckBox1->isChecked();
    // The automatic closing option follows this box at once, before SetStartWithSession runs, so
    // it is up to date even if that call throws.
    CheckBox3->setEnabled(on);
    SetStartWithSession(on);
}

void TForm1::CheckBox2Click()
{
    SetTimerActivate(CheckBox2->isChecked());
}

void TForm1::CheckBox3Click()
{
    SetAutoClose(CheckBox3->isChecked());
}

void TForm1::CheckBox4Click()
{
    SetAntiRepetition(CheckBox4->isChecked());
}

// Runs for each change of the text, so also for half-typed numbers. The text goes to MinuteLabel
// and IntervalFromText as it is, without a check here.
void TForm1::Edit1Change()
{
    const QString text = Edit1->text();
    Label2->setText(MinuteLabel(text));
    Label2->adjustSize();
    // The timer takes the new count even when the settings file then
    // cannot be written.
    ChangeTimer->setInterval(IntervalFromText(text));
    ApplyIntervalText(text);
}

void TForm1::ChangeTimerTimer()
{
    // The state of CheckBox2 and the display mode are read at each tick, so a change of either
    // counts from the next tick on.
    PeriodicChange(*CurrentTheme, CheckBox2->isChecked(), DisplayMode());
}

void TForm1::Image3Click()
{
    RemoveWallpaper();
}

void TForm1::Image4Click()
{
    ApplyDefaultWallpaper(DisplayMode());
}

void TForm1::Aperu1Click()
{
    const QString path = ReadSetting(GeneralSection, QStringLiteral("PPDefaut"), QString());
    if (path.isEmpty()) {
        ShowMessage(NoDefaultWallpaperMessage());
        return;
    }
    // Only shows the picture in the preview; the desktop is not touched. Reading the setting on
    // each call picks up a default chosen a moment ago.
    ShowPicture(path);
}

void TForm1::Dfinirlepapierpeintpardfaut1Click()
{
    const QString path = OuvrirPPDefaut ? OuvrirPPDefaut() : QString();
    // An empty path means that the picker was cancelled, and the stored default stays as it was.
    if (path.isEmpty())
        return;
    WriteSetting(GeneralSection, QStringLiteral("PPDefaut"), path);
}

void TForm1::Mettrecommepapierpeintpardfaut1Click()
{
    SetDefaultFromSelection(*CurrentTheme, GetSelection(ListBox1, QStringLiteral("chaine")));
}

void TForm1::Image5Click()
{
    // Slideshows nest inside each other's waits; a quit asked for meanwhile
    // is carried out when the outermost one returns.
    struct Depth {
        Depth() { ++g_slideshowDepth; }
        ~Depth()
        {
            // Being in a destructor, this also runs on the early return and when an unreadable
            // picture or delay throws. A quit request is therefore not lost, and the depth always
            // returns to its former value.
            if (--g_slideshowDepth == 0 && g_terminateRequested)
                QuitEventLoop();
        }
    } depth;

    // The show begins after the selected line: row 4 selected starts at row 5, and no selection
    // gives -1 and starts at row 0. position is kept locally, so another selection made during a
    // wait does not move the show.
    int position = StrToInt(GetSelection(ListBox1, QStringLiteral("index")));
    do {
        // Cleared at the start of each round, so only a stop asked for during this image's preview
        // or wait ends the show. This also means that a nested slideshow clears a stop meant for
        // the outer one before its own first image.
        StopSlideshow = false;
        ++position;
        // Tested in every round because a scan during the wait may have shortened the list. With 5
        // images the last round has position 4, after which the loop condition 4 < 4 fails.
        if (position < 0 || position >= ListBox1->count())
            return; // nothing after the selected line
        {
            // Keeps ListBox1Click from running. The preview is called directly instead, so a
            // picture that cannot be loaded throws out of this method and ends the show, rather
            // than being reported by the guard image after image.
            const QSignalBlocker blocker(ListBox1);
            ListBox1->setCurrentRow(position);
        }
        PreviewSelectedImage();
        // Read again for every image, so a new delay takes effect with the next one. A missing
        // setting means 2 seconds, which becomes 2000 ms.
        const int seconds = StrToInt(ReadSetting(GeneralSection, QStringLiteral("NbSecondeDefile"), QStringLiteral("2")));
        // Multiplied as unsigned because an enormous stored number would overflow a signed int,
        // which is undefined in C++.
        WaitMilliseconds(qint32(quint32(seconds) * 1000u));
    } while (position < CurrentTheme->images->count() - 1 && !StopSlideshow);
}

void TForm1::Image1Click()
{
    // The running loop sees this after its current wait, so the image on display still stays for
    // its full time.
    StopSlideshow = true;
}

void TForm1::Dfinirletemsdattente1Click()
{
    const QString stored = ReadSetting(GeneralSection, QStringLiteral("NbSecondeDefile"), QString());
    QString answer = stored;
    if (!InputBox(QStringLiteral("Temps d'attente"), QStringLiteral("Indiquer le temps d'attente (en seconde) : "), answer))
        answer = stored;
    // A text that is not a whole number throws here, before anything is written, and the guard
    // shows the message.
    const int seconds = StrToInt(answer);
    // Values outside 1 to 20, such as 0 or 21, are dropped without a message and the old setting
    // stays.
    if (seconds >= 1 && seconds <= 20)
        WriteSetting(GeneralSection, QStringLiteral("NbSecondeDefile"), answer);
}

void TForm1::Button6Click()
{
    MinimizeToTray();
}

void TForm1::Restaurer1Click()
{
    if (isHidden()) {
        // A window hidden while minimised would come back minimised; clearing the flag first makes
        // show open it in full. The lists are refilled by showEvent in this branch.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
    } else if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
    // Undoes the show in MinimizeToTray when the user does not want a permanent icon. It comes
    // after the window is back, so there is always a way to reach the program.
    if (!afficher_icone->isChecked())
        RxTrayIcon1->hide();
}

void TForm1::afficher_iconeClick()
{
    const bool on = afficher_icone->isChecked();
    // Acts before the setting is written, so the icon follows the user's choice even if the file
    // cannot be updated.
    RxTrayIcon1->setVisible(on);
    WriteSetting(GeneralSection, QStringLiteral("IconeSysTray"), flag(on));
}

void TForm1::Quitter2Click()
{
    // Often chosen while the window is hidden in the tray. Qt sends a close event to a hidden
    // widget as well, and it is closeEvent that asks for the end of the program.
    CloseForm(this);
}
