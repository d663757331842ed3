/*
 * Builds the main window and wires its controls: the bottom bar, the effect panel with its folder
 * field and tree, a splitter, then the photo panel. Each signal reaches its handler through
 * runHandler, so an exception a handler throws ends in the error box instead of the event loop.
 * The constructor's order matters: the events are connected before FormCreate fills in the default
 * effect folder, so that change of text already runs the folder handler. layoutPanels places the
 * three panels by hand from tablesWidth_ on every resize and every splitter move. The tree's icons
 * are drawn from a Qt style's standard icons.
 */
#include "window/TFen_Teintelle.h"

#include "window/AnchorLayout.h"
#include "common/Conventions.h"
#include "window/ProgramIcon.h"
#include "window/UserDialogs.h"
#include "window/Widgets.h"
#include "settings/IniFileStorage.h"
#include "common/Error.h"
#include "window/TImage32.h"
#include "window/EffectTreeModel.h"
#include "platform/PlatformDecoders.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QStyleFactory>
#include <QRegularExpression>
#include <QTreeView>

#include <clocale>
#include <new>
#include <string_view>

namespace teintelle {

namespace {

using A = AnchorLayout::Anchor;

// The first size is the window's initial size and the second its minimum; kBottomBarHeight is the
// strip layoutPanels gives Panel1 at the bottom, the panels above sharing the rest.
constexpr QSize kDesignClient{799, 341};
constexpr QSize kMinimumClient{794, 341};
constexpr int kBottomBarHeight = 41;
constexpr QSize kTablesDesign{353, 300};
constexpr QSize kImagesDesign{441, 300};
constexpr QSize kBottomBarClientDesign{795, 37};

// Tahoma is asked for by name with a sans-serif hint, so Qt falls back to another sans-serif face
// where it is not installed; the size is in pixels rather than points.
QFont windowFont(int pixelSize)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

// The label is sized to its text once; a later change of text or font needs another adjustSize, as
// setStatus and the credit label do.
QLabel* autoSizedLabel(const QString& name, const QString& text, QWidget* parent, QPoint position)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->move(position);
    label->adjustSize();
    return label;
}

} // namespace

// The file is read as soon as the store is made and written back only by the destructor;
// QFile::encodeName turns the path into the file system's 8-bit encoding.
SettingsComponent::SettingsComponent(const QString& filePath)
    : storage_(std::make_unique<IniFileStorage>(QFile::encodeName(filePath).toStdString()))
{
    storage_->read();
}

SettingsComponent::~SettingsComponent() { storage_->write(); }

// Names a style, not a file: ChargeIcones accepts only the "style:" prefix and builds the named
// style through QStyleFactory.
QString CheminShell32() { return QStringLiteral("style:Fusion"); }

TFen_Teintelle::TFen_Teintelle(UserDialogs& dialogs, const QString& programFile, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), photoDecoders_(platformPhotoDecoders())
{
    const QFileInfo program(programFile);
    title_ = QString::fromStdString(teintelle::applicationTitle(program.fileName().toStdString()));
    programFolder_ = program.absolutePath();
    // programFolder_ always ends with a slash, so a file name such as Teintelle.ini can be
    // appended to it directly.
    if (!programFolder_.endsWith(QLatin1Char('/')))
        programFolder_ += QLatin1Char('/');

    setObjectName(QStringLiteral("Fen_Teintelle"));
    setWindowTitle(QStringLiteral("La Teintelle"));
    setWindowIcon(programIcon());
    setFont(windowFont(11));
    resize(kDesignClient);
    setMinimumSize(kMinimumClient);

    createControls();
    JvAppIniFileStorage1 = std::make_unique<SettingsComponent>(programFolder_ + QStringLiteral("Teintelle.ini"));
    connectEvents();
    // FormCreate runs like any event handler, so a failure in it shows the error box instead of
    // leaving the constructor.
    runHandler([this] { FormCreate(); });
}

TFen_Teintelle::~TFen_Teintelle()
{
    // A running export finishes first: it reads the photo and writes its file.
    if (exportThread_.joinable())
        exportThread_.join();
    hide();
    // Runs only after the export thread has been joined, so the processed photo is released once
    // nothing else runs.
    FormDestroy();
}

// std::bad_alloc is caught before std::exception, of which it is a kind, so running out of memory
// shows the fixed message rather than the library's text; an exception not derived from
// std::exception still leaves the handler.
void TFen_Teintelle::runHandler(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const Error& error) {
        showError(QString::fromUtf8(error.what()));
    } catch (const std::bad_alloc&) {
        showError(QString::fromUtf8(kOutOfMemory));
    } catch (const std::exception& error) {
        showError(QString::fromUtf8(error.what()));
    }
}

void TFen_Teintelle::showError(const QString& message)
{
    dialogs_.showError(title_, QString::fromStdString(errorBoxText(message.toStdString())));
}

void TFen_Teintelle::createControls()
{
    createBottomBar();
    createEffectPanel();
    // The splitter gets callbacks rather than values: it reads the current tables width and window
    // width when it needs them, and sets a new width through setTablesWidth, which lays the panels
    // out again.
    Splitter1 = new PanelSplitter(
        QStringLiteral("Splitter1"), [this] { return tablesWidth_; }, [this] { return width(); },
        [this](int width) { setTablesWidth(width); }, this);
    createPhotoPanel();
    // The tab order starts at the close button and walks the effect side before the photo side,
    // whatever the order of creation.
    setTabOrder(Bt_Fermer, RepertoireFichiersCube);
    setTabOrder(RepertoireFichiersCube, TreeView1);
    setTabOrder(TreeView1, FichierImage);
    setTabOrder(FichierImage, Bt_SansEffet);
    setTabOrder(Bt_SansEffet, Bt_AnnuleEffet);
    layoutPanels();
}

void TFen_Teintelle::createBottomBar()
{
    Panel1 = new BevelPanel(QStringLiteral("Panel1"), {.border = true, .innerBevelRaised = true}, this);
    auto* anchors = new AnchorLayout(Panel1, kBottomBarClientDesign);
    anchors->setContentsMargins(Panel1->contentsMargins());
    // The two labels are placed from this inset by hand, while the close button goes through the
    // layout, whose margins are set to the panel's own.
    const QPoint inset(Panel1->clientInset(), Panel1->clientInset());

    Label5 = autoSizedLabel(QStringLiteral("Label5"), QStringLiteral("Teintelle 0.1"),
                            Panel1, QPoint(8, 16) + inset);
    QFont credit = Label5->font();
    credit.setItalic(true);
    Label5->setFont(credit);
    // Italic changes the text's width, so the label is sized again.
    Label5->adjustSize();

    Label_Infos = autoSizedLabel(QStringLiteral("Label_Infos"), QString(), Panel1, QPoint(166, 9) + inset);
    Label_Infos->setFont(windowFont(13));
    QPalette yellow = Label_Infos->palette();
    yellow.setColor(QPalette::WindowText, Qt::yellow);
    Label_Infos->setPalette(yellow);
    // Set after the palette and font, so the first status is drawn in them and sized to them.
    setStatus(QStringLiteral("Suivi des actions..."));

    Bt_Fermer = new PushButton(QStringLiteral("Bt_Fermer"), QStringLiteral("Fermer"), Panel1);
    anchors->addAnchored(Bt_Fermer, {676, 6, 102, 25}, A::Top | A::Right);
}

void TFen_Teintelle::createEffectPanel()
{
    Panel_Tables = new BevelPanel(QStringLiteral("Panel_Tables"), {.outerBevelRaised = true}, this);
    auto* anchors = new AnchorLayout(Panel_Tables, kTablesDesign);

    Label1 = autoSizedLabel(QStringLiteral("Label1"), QStringLiteral("Répertoire des fichiers d'effets : "),
                            Panel_Tables, {10, 4});
    RepertoireFichiersCube = new PathEdit(QStringLiteral("RepertoireFichiersCube"), PathEdit::Kind::Folder, Panel_Tables);
    anchors->addAnchored(RepertoireFichiersCube, {10, 23, 327, 21}, A::Left | A::Top | A::Right);

    TreeView1 = new QTreeView(Panel_Tables);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(19);
    TreeView1->setSortingEnabled(false);
    TreeView1->setIconSize(QSize(16, 16));
    // Editing starts on a click on the node already selected or on the edit key, not on a double
    // click, which expands or collapses the node.
    TreeView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    TreeView1->setExpandsOnDoubleClick(true);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    effectTree_ = new EffectTreeModel(this);
    TreeView1->setModel(effectTree_);
    // setModel gives the view a new selection model, so the model can follow it only after that
    // call.
    effectTree_->followSelection(TreeView1->selectionModel());
    anchors->addAnchored(TreeView1, {10, 55, 327, 232}, A::Left | A::Top | A::Right | A::Bottom);
}

void TFen_Teintelle::createPhotoPanel()
{
    Panel_Images = new BevelPanel(QStringLiteral("Panel_Images"), {.outerBevelRaised = true}, this);
    auto* anchors = new AnchorLayout(Panel_Images, kImagesDesign);

    Label2 = autoSizedLabel(QStringLiteral("Label2"), QStringLiteral("Photo à traiter : "), Panel_Images, {24, 4});
    FichierImage = new PathEdit(QStringLiteral("FichierImage"), PathEdit::Kind::File, Panel_Images);
    anchors->addAnchored(FichierImage, {9, 21, 425, 21}, A::Left | A::Top);

    Bt_SansEffet = new PushButton(QStringLiteral("Bt_SansEffet"), QStringLiteral("Voir sans l'effet"), Panel_Images);
    // Left outside the theme: the plain look of a platform button.
    Bt_SansEffet->setPalette(QApplication::style()->standardPalette());
    Bt_SansEffet->setMouseTracking(true);
    // The window filters this button's events to run the compare handlers on entry and exit; mouse
    // tracking delivers moves with no button pressed, which eventFilter uses to notice a pointer
    // already resting on the button when it becomes enabled.
    Bt_SansEffet->installEventFilter(this);
    anchors->addAnchored(Bt_SansEffet, {9, 48, 144, 19}, A::Left | A::Top);

    Label3 = new QLabel(QStringLiteral("Photo "), Panel_Images);
    Label3->setObjectName(QStringLiteral("Label3"));
    anchors->addAnchored(Label3, {252, 51, 170, 13}, A::Top | A::Right);

    Image322 = new TImage32(Panel_Images);
    Image322->setObjectName(QStringLiteral("Image322"));
    anchors->addAnchored(Image322, {9, 73, 234, 217}, A::Left | A::Top | A::Right | A::Bottom);

    Image321 = new TImage32(Panel_Images);
    Image321->setObjectName(QStringLiteral("Image321"));
    anchors->addAnchored(Image321, {249, 73, 184, 184}, A::Top | A::Right);

    Bt_AnnuleEffet = new PushButton(QStringLiteral("Bt_AnnuleEffet"), QStringLiteral("Annuler l'effet"), Panel_Images);
    anchors->addAnchored(Bt_AnnuleEffet, {249, 263, 105, 25}, A::Top | A::Right);
}

void TFen_Teintelle::connectEvents()
{
    connect(Bt_Fermer, &QPushButton::clicked, this, [this] { runHandler([this] { Bt_FermerClick(); }); });
    connect(RepertoireFichiersCube, &QLineEdit::textChanged, this,
            [this] { runHandler([this] { RepertoireFichiersCubeChange(); }); });
    connect(FichierImage, &QLineEdit::textChanged, this, [this](const QString& text) {
        // A path never holds a line break: the text is cut before the first
        // one, and the change of the cut text runs the handler.
        const auto lineBreak = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (lineBreak >= 0) {
            // setText emits textChanged again with the cut text, and that second call runs the
            // handler; returning here keeps it from running twice. Example: "a.jpg\nb" becomes
            // "a.jpg".
            FichierImage->setText(text.left(lineBreak));
            return;
        }
        runHandler([this] { FichierImageChange(); });
    });
    // The handler follows the current node, so a move by keyboard applies an effect as a click
    // does.
    connect(TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { runHandler([this] { TreeView1Change(); }); });
    connect(FichierImage, &PathEdit::browseRequested, this, [this] { runHandler([this] { browseForPhoto(); }); });
    connect(RepertoireFichiersCube, &PathEdit::browseRequested, this,
            [this] { runHandler([this] { browseForEffectFolder(); }); });
    connect(Image322, &TImage32::doubleClicked, this, [this] { runHandler([this] { Image322DblClick(); }); });
    // The cancel button and a double click on the large view share one handler.
    connect(Bt_AnnuleEffet, &QPushButton::clicked, this, [this] { runHandler([this] { Image322DblClick(); }); });
    createExportAction();
    createGalleryAction();
}

bool TFen_Teintelle::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != Bt_SansEffet)
        return QWidget::eventFilter(watched, event);
    // Enter and leave count only while the button is enabled; when it becomes
    // enabled under a resting pointer, the next movement counts as entering.
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::MouseMove:
        // The flag makes a stream of moves run the enter handler only once per entry.
        if (Bt_SansEffet->isEnabled() && !pointerOnCompareButton_) {
            pointerOnCompareButton_ = true;
            runHandler([this] { Bt_SansEffetMouseEnter(); });
        }
        break;
    case QEvent::Leave:
        if (Bt_SansEffet->isEnabled() && pointerOnCompareButton_)
            runHandler([this] { Bt_SansEffetMouseLeave(); });
        // Cleared even while the button is disabled, so the next entry after it is enabled counts
        // again.
        pointerOnCompareButton_ = false;
        break;
    case QEvent::EnabledChange:
        // Disabled under the pointer, the flag is dropped without the leave handler running.
        if (!Bt_SansEffet->isEnabled())
            pointerOnCompareButton_ = false;
        break;
    default:
        break;
    }
    // The event is never consumed: the button still receives it.
    return QWidget::eventFilter(watched, event);
}

void TFen_Teintelle::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanels();
}

void TFen_Teintelle::showEvent(QShowEvent* event)
{
    // A window shown again after a close no longer counts as closing, so a scan started from then
    // on is not stopped.
    closing_ = false;
    QWidget::showEvent(event);
}

void TFen_Teintelle::closeEvent(QCloseEvent* event)
{
    // A scan under way stops at its next check.
    closing_ = true;
    QWidget::closeEvent(event);
}

void TFen_Teintelle::layoutPanels()
{
    // Example: a window of 799 by 341 with tablesWidth_ 353 puts the bottom bar at y 300, 41 high,
    // the tables panel over x 0 to 353, the splitter at x 353, and the photo panel from 353 plus
    // the splitter's width to the right edge.
    const int above = height() - kBottomBarHeight;
    Panel1->setGeometry(0, above, width(), kBottomBarHeight);
    Panel_Tables->setGeometry(0, 0, tablesWidth_, above);
    if (tablesWidth_ == 0 && Panel_Tables->isAncestorOf(focusWidget())) {
        // Hidden, the panel would hand the focus on to the photo field with
        // its text selected, where the next key would replace the path. It
        // goes where the window's first focus goes instead.
        Bt_Fermer->setFocus(Qt::OtherFocusReason);
    }
    Panel_Tables->setVisible(tablesWidth_ > 0);
    Splitter1->setGeometry(tablesWidth_, 0, PanelSplitter::kWidth, above);
    const int imagesLeft = tablesWidth_ + PanelSplitter::kWidth;
    // Clamped at zero, so a window narrower than the left side and the splitter gives the photo
    // panel no width rather than a negative one.
    Panel_Images->setGeometry(imagesLeft, 0, std::max(0, width() - imagesLeft), above);
}

void TFen_Teintelle::setTablesWidth(int width)
{
    tablesWidth_ = width;
    layoutPanels();
}

void TFen_Teintelle::setStatus(const QString& text)
{
    Label_Infos->setText(text);
    Label_Infos->adjustSize();
    // repaint rather than update draws the status at once, so it shows even while a long handler
    // keeps the event loop busy.
    Label_Infos->repaint();
}

void TFen_Teintelle::FormCreate()
{
    ChargeIcones(CheminShell32());
    effectTree_->setIcons(ImageList1);
    // Numbers are read and written with "." whatever the user's settings.
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(QLocale::c());
    // ImageTraitee exists from here until FormDestroy releases it.
    ImageTraitee = std::make_unique<TBitmap32>();
    Bt_SansEffet->setEnabled(false);
    // A folder already in the field is kept; otherwise the program's folder is set, and since the
    // events are already connected this runs the folder handler.
    if (RepertoireFichiersCube->text().isEmpty())
        RepertoireFichiersCube->setText(programFolder_);
}

void TFen_Teintelle::FormDestroy() { ImageTraitee.reset(); }

void TFen_Teintelle::Bt_FermerClick() { close(); }

namespace {

// The icon each number of the shell's icon library stands for in the style.
std::optional<QStyle::StandardPixmap> styleIcon(int shellNumber)
{
    // A number not listed gives no icon, and ChargeIcones then adds nothing for it.
    switch (shellNumber) {
    case 0: return QStyle::SP_FileIcon;
    case 2: return QStyle::SP_DesktopIcon;
    case 3: return QStyle::SP_DirClosedIcon;
    case 4: return QStyle::SP_DirOpenIcon;
    case 5:
    case 6:
    case 7: return QStyle::SP_DriveFDIcon;
    case 8:
    case 12: return QStyle::SP_DriveHDIcon;
    case 9:
    case 10: return QStyle::SP_DriveNetIcon;
    case 11:
    case 40: return QStyle::SP_DriveCDIcon;
    case 15: return QStyle::SP_ComputerIcon;
    case 73: return QStyle::SP_TrashIcon;
    default: return std::nullopt;
    }
}

} // namespace

namespace {

// The fifteen two-digit icon numbers of the tree's icon list, in order.
constexpr std::string_view IndexIconesShell = "000304050607080910111215407302";

} // namespace

void TFen_Teintelle::ChargeIcones(const QString& libraryPath)
{
    const QString prefix = QStringLiteral("style:");
    // Without the prefix no icon is loaded and the tree is given an empty list.
    if (!libraryPath.startsWith(prefix))
        return;
    // The style is made only to draw the icons and is deleted on return; an unknown style name
    // gives null and leaves ImageList1 as it was.
    std::unique_ptr<QStyle> library(QStyleFactory::create(libraryPath.mid(prefix.size())));
    if (!library)
        return;
    // Each pair of characters is read as tens then units; the condition k + 1 < size leaves out an
    // odd character at the end. A number without a style icon, or an icon drawn as a null pixmap,
    // adds nothing, so ImageList1 can hold fewer icons than there are pairs.
    for (std::size_t k = 0; k + 1 < IndexIconesShell.size(); k += 2) {
        const int number = (IndexIconesShell[k] - '0') * 10 + (IndexIconesShell[k + 1] - '0');
        const auto icon = styleIcon(number);
        if (!icon)
            continue;
        const QPixmap small = library->standardIcon(*icon).pixmap(16, 16);
        if (!small.isNull())
            ImageList1.append(QIcon(small));
    }
}

} // namespace teintelle
