// The photo field, the compare button, the cancel and the settings file,
// driven through the main window on the offscreen platform as a user drives
// them, and read back from the views' surfaces, the labels and the boxes.
#include "WindowFixture.h"

#include "window/TFen_Teintelle.h"
#include "window/Theme.h"
#include "window/Widgets.h"
#include "imaging/PhotoFixtures.h"
#include "window/TImage32.h"
#include "window/EffectTreeModel.h"
#include "lut/LutMessages.h"
#include "export/PhotoExport.h"
#include "lut/AppliedEffect.h"
#include "lut/CubeReader.h"

#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

using namespace teintelle;
using namespace teintelle::testing;

namespace {

// A 2 x 2 x 2 table that turns (r, g, b) into (g, b, r): every picture with
// colour comes out changed. Its first entry starts with "0." as a data line
// must.
const QByteArray kTitledRotatingCube = "TITLE \"rotation\"\nLUT_3D_SIZE 2\n"
                                 "0.0 0.0 0.0\n0.0 0.0 1.0\n1.0 0.0 0.0\n1.0 0.0 1.0\n"
                                 "0.0 1.0 0.0\n0.0 1.0 1.0\n1.0 1.0 0.0\n1.0 1.0 1.0\n";
// No size line in a head of more than 20 lines: reading it shows the
// structure notice and loads nothing.
const QByteArray kBrokenCube = QByteArray("TITLE \"sans taille\"\n") + QByteArray("# commentaire\n").repeated(24);

} // namespace

// Qt Test runs each private slot as a test and runs init() before each one. A slot named with the
// suffix _data gives the rows for the slot of the same name. Every test builds its own window over
// the fixture's fresh program folder and records boxes through the fixture's fake dialogs. Photos
// are written into a second temporary folder so that the program folder holds only the effects a
// test puts there.
class WindowPhotoTest : public QObject, private WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> photoFolder;

    // A JPEG of the fixtures' picture in the photo folder; returns its path.
    QString jpeg(const QString& name, int width, int height)
    {
        // The file is named inside the photo folder that init() recreates, so rows that reuse a
        // name never see an earlier test's file.
        QString path = photoFolder->filePath(name);
        // Only width and height are set in the fixture's options, so every other encoding choice
        // stays at the fixture's defaults.
        writeFile(path, fixtures::encodeJpeg({.width = width, .height = height}));
        return path;
    }

    // Writes an effect file into the program folder and returns its path. The window scans that
    // folder when it starts, so a test must call this before makeWindow() for the effect to show
    // in the tree.
    QString effect(const QString& name, const QByteArray& content)
    {
        QString path = programFolder->filePath(name);
        writeFile(path, content);
        return path;
    }

    // Sends the event straight to the compare button. No real pointer is needed on the offscreen
    // platform, and sending it also reaches a disabled button.
    static void pointerEntersCompareButton(TFen_Teintelle& window)
    {
        // The enter event takes a local, a scene and a global position. The first two are both (4,
        // 4) because the event is aimed at the button itself, and the global one is mapped from
        // the button.
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), window.Bt_SansEffet->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(window.Bt_SansEffet, &enter);
    }

    static void pointerLeavesCompareButton(TFen_Teintelle& window)
    {
        // A leave event carries no position, so the plain event type is enough.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(window.Bt_SansEffet, &leave);
    }

    // A movement with no button pressed, at `at` inside the button.
    static void pointerMovesOverCompareButton(TFen_Teintelle& window, QPointF at)
    {
        // With no button held, this is a hover move. Some tests rely on the window treating it as
        // an entry when the pointer is over the button after a leave.
        QMouseEvent move(QEvent::MouseMove, at, window.Bt_SansEffet->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window.Bt_SansEffet, &move);
    }

    // The large view's surface, and on the next line the small view's. Most tests compare these
    // two with samePixels and the processed picture.
    static const TBitmap32& large(TFen_Teintelle& window) { return window.Image322->Bitmap(); }
    static const TBitmap32& small(TFen_Teintelle& window) { return window.Image321->Bitmap(); }

private slots:
    // Runs once for the whole class. A theme that fails to activate fails every test before any
    // window is built.
    void initTestCase() { QVERIFY(activateTheme(*qApp, kThemeName)); }

    // Runs before every test and every data row, so each row starts with no settings file, no
    // effects and no photos.
    void init()
    {
        // Also resets the recorded boxes, which lets the checks on dialogs.errors and
        // dialogs.notices count only what this test caused.
        freshProgramFolder();
        photoFolder = std::make_unique<QTemporaryDir>();
        // A temporary folder that could not be created would make every later path meaningless, so
        // the test stops here.
        QVERIFY(programFolder->isValid() && photoFolder->isValid());
    }

    // ---- The photo field -------------------------------------------------

    void photoSizeLabelAndThreshold_data()
    {
        // The columns are the file name, the photo's real size, the expected small picture, the
        // size label, the expected ResolutionChargee and whether the large view shows the quarter
        // picture.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("quarter");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("resolution");
        QTest::addColumn<bool>("largeIsQuarter");
        // 3996 is the widest that still loads at full size. The quarter is 3996 / 4 = 999, and the
        // label gives the real size with resolution 1.
        QTest::newRow("3996 wide: full size") << "a.jpg" << QSize(3996, 8) << QSize(999, 2)
                                              << "Photo 3996 x 8 pixels." << 1 << false;
        // 3997 crosses the threshold. The quarter rounds up to 1000, since 3997 / 4 = 999.25, and
        // the label gives 1000 x 4 = 4000, not the file's 3997.
        QTest::newRow("3997 wide: quarter") << "b.jpg" << QSize(3997, 8) << QSize(1000, 2)
                                            << "Photo 4000 x 8 pixels." << 4 << true;
        // Both sides are rounded up: 4001 / 4 gives 1001 and 9 / 4 gives 3. The label multiplies
        // them back to 1001 x 4 = 4004 by 3 x 4 = 12.
        QTest::newRow("4001 x 9 labelled 4004 x 12") << "c.jpeg" << QSize(4001, 9) << QSize(1001, 3)
                                                     << "Photo 4004 x 12 pixels." << 4 << true;
        // Height alone crosses the threshold here, just as width alone does in the row above.
        QTest::newRow("3997 high: quarter") << "d.jpg" << QSize(8, 3997) << QSize(2, 1000)
                                            << "Photo 8 x 4000 pixels." << 4 << true;
        QTest::newRow("3996 high: full size") << "e.jpg" << QSize(8, 3996) << QSize(2, 999)
                                              << "Photo 8 x 3996 pixels." << 1 << false;
        // The extension is matched without regard to case. The small picture is 41 / 4 and 23 / 4
        // rounded up, which gives 11 x 6.
        QTest::newRow("capital extension") << "F.JPG" << QSize(41, 23) << QSize(11, 6)
                                           << "Photo 41 x 23 pixels." << 1 << false;
    }

    // Loads the photo by setting the field's text, as typing or a paste does. It then checks the
    // small view, the label, the loaded resolution and the large view.
    void photoSizeLabelAndThreshold()
    {
        QFETCH(QString, name);
        QFETCH(QSize, photo);
        QFETCH(QSize, quarter);
        QFETCH(QString, label);
        QFETCH(int, resolution);
        QFETCH(bool, largeIsQuarter);
        auto window = makeWindow();
        window->FichierImage->setText(jpeg(name, photo.width(), photo.height()));
        QCOMPARE(QSize(small(*window).Width(), small(*window).Height()), quarter);
        QCOMPARE(window->Label3->text(), label);
        QCOMPARE(window->ResolutionChargee, resolution);
        // At resolution 4 the large view shows the same quarter picture as the small view. At
        // resolution 1 it shows the photo at its real size.
        if (largeIsQuarter)
            QVERIFY(samePixels(large(*window), small(*window)));
        else
            QCOMPARE(QSize(large(*window).Width(), large(*window).Height()), photo);
        // None of these names or sizes may raise an error box.
        QVERIFY(dialogs.errors.isEmpty());
    }

    void bmpAsFirstPhoto_data()
    {
        // The 32-bit row goes through the window's own reading, and the 24-bit row through the
        // platform decoder. Both must give the same result.
        QTest::addColumn<int>("bitsPerPixel");
        QTest::newRow("32 bits, read directly") << 32;
        QTest::newRow("24 bits, platform decoder") << 24;
    }

    void bmpAsFirstPhoto()
    {
        QFETCH(int, bitsPerPixel);
        auto window = makeWindow();
        const QString path = photoFolder->filePath(QStringLiteral("image.bmp"));
        // The boolean given to bmp32 is one of the fixture's options. The test only expects the
        // pixels that bmpPixel describes.
        writeFile(path, bitsPerPixel == 32 ? fixtures::bmp32(5, 3, true) : fixtures::bmp24(5, 3));
        window->FichierImage->setText(path);
        QVERIFY2(dialogs.errors.isEmpty(), qPrintable(dialogs.errors.join(QLatin1Char('|'))));
        // For a BMP no quarter picture is made, and the small view stays empty.
        QVERIFY(small(*window).Empty());
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 5 x 3 pixels."));
        QCOMPARE(window->ResolutionChargee, 1);
        QCOMPARE(large(*window).Width(), 5);
        QCOMPARE(large(*window).Height(), 3);
        // Compares only the low 24 bits of each pixel, so the alpha byte may differ between the
        // file and the view.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                QCOMPARE(large(*window).pixel(x, y) & 0xFFFFFFu, fixtures::bmpPixel(x, y) & 0xFFFFFFu);
    }

    // The quarter picture stays the source; the large view falls back on it
    // when the file cannot be decoded at a quarter of its size.
    void nonJpegAfterALargeJpegShowsItsQuarterPicture()
    {
        // Loads a JPEG over the threshold first, which leaves a 1000 x 2 quarter picture in the
        // small view.
        auto window = makeWindow();
        window->FichierImage->setText(jpeg(QStringLiteral("grande.jpg"), 3997, 8));
        const QString path = photoFolder->filePath(QStringLiteral("image.bmp"));
        writeFile(path, fixtures::bmp32(5, 3, false));
        window->FichierImage->setText(path);
        // The label and the resolution now describe the kept quarter picture, 1000 x 2 at
        // resolution 1, not the 5 x 3 BMP.
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 1000 x 2 pixels."));
        QCOMPARE(window->ResolutionChargee, 1);
        QCOMPARE(small(*window).Width(), 1000);
        // The large view falls back on that quarter picture.
        QVERIFY(samePixels(large(*window), small(*window)));
        QVERIFY(dialogs.errors.isEmpty());
    }

    // The content is a JPEG but the extension is unknown. The window shows the extension error and
    // still decodes the file.
    void jpegWithAnUnregisteredExtension()
    {
        auto window = makeWindow();
        const QString path = photoFolder->filePath(QStringLiteral("photo.JFIF"));
        writeFile(path, fixtures::encodeJpeg({.width = 41, .height = 23}));
        window->FichierImage->setText(path);
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Extension de fichier image inconnue (.JFIF)")));
        // Even at 41 x 23 the photo is read at a quarter here, with resolution 4. The small
        // picture is 11 x 6, and the label gives 11 x 4 = 44 by 6 x 4 = 24.
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 44 x 24 pixels."));
        QCOMPARE(window->ResolutionChargee, 4);
        QCOMPARE(small(*window).Width(), 11);
    }

    // The file begins with a PNG signature and is padded to 100 bytes, so it is long enough to be
    // read. It still has no decoder among the known extensions.
    void pngAsFirstPhotoGivesTheExtensionError()
    {
        auto window = makeWindow();
        const QString path = photoFolder->filePath(QStringLiteral("image.png"));
        writeFile(path, QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(92, '\0')); // past the 54 header bytes
        window->FichierImage->setText(path);
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Extension de fichier image inconnue (.png)")));
        QCOMPARE(dialogs.lastTitle, QStringLiteral("Teintelle"));
        // With no picture loaded, the label gives 0 x 0 and both views are empty, while
        // ResolutionChargee still becomes 1.
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 0 x 0 pixels."));
        QCOMPARE(window->ResolutionChargee, 1);
        QVERIFY(small(*window).Empty() && large(*window).Empty());
    }

    void suggestionsCloseWhenThePhotoLoads()
    {
        // Two files share the prefix "va", so the completer has more than one suggestion to show.
        const QString path = jpeg(QStringLiteral("vacances.jpg"), 40, 30);
        jpeg(QStringLiteral("valise.jpg"), 40, 30);
        auto window = makeWindow();
        QVERIFY(showActive(*window));
        PathEdit* field = window->FichierImage;
        // The suggestions from a fixed list rather than from the folder,
        // which the field's own model lists in the background.
        auto* paths = new QStringListModel({path, photoFolder->filePath(QStringLiteral("valise.jpg"))}, field);
        // The fixed model is parented to the field, so it is destroyed with the field.
        field->completer()->setModel(paths);
        field->setFocus();
        const QString prefix = photoFolder->path() + QStringLiteral("/va");
        // Typing the shared prefix opens the suggestion list without yet naming any file.
        QTest::keyClicks(field, prefix);
        QAbstractItemView* suggestions = field->completer()->popup();
        QVERIFY(suggestions->isVisible());
        // Typing the rest of the name makes the text a whole file path, so the photo loads while
        // the list is open.
        QTest::keyClicks(field, path.mid(prefix.size()));
        QCOMPARE(field->text(), path);
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 40 x 30 pixels."));
        // The list may close after the event loop runs, so the check is retried until it passes or
        // times out.
        QTRY_VERIFY(!suggestions->isVisible());

        // Taken from the list: the photo loads and the list closes.
        field->clear();
        QTest::keyClicks(field, prefix);
        QVERIFY(suggestions->isVisible());
        // Down and Return in the list choose an entry, which puts its path in the field in the
        // same way as typing it.
        QTest::keyClick(suggestions, Qt::Key_Down);
        QTest::keyClick(suggestions, Qt::Key_Return);
        QVERIFY(field->text().endsWith(QStringLiteral(".jpg")));
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 40 x 30 pixels."));
        QTRY_VERIFY(!suggestions->isVisible());
        QVERIFY(dialogs.errors.isEmpty());
    }

    // "%D" stands for the photo folder and is replaced in the test itself. Each row names
    // something that is not a readable picture file.
    void textNamingNoFileDoesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("missing file") << "%D/absent.jpg";
        QTest::newRow("folder") << "%D";
        QTest::newRow("folder with separator") << "%D/";
        QTest::newRow("beginning of a name") << "%D/pho";
        QTest::newRow("empty") << "";
        // A read from a named pipe with no writer would wait forever, so the window must not open
        // it as a photo.
        QTest::newRow("named pipe, whose reading would block") << "%D/tube.jpg";
        QTest::newRow("device that never ends") << "/dev/zero";
    }

    // Loads a good photo first. After text that names no usable file, the field keeps the text but
    // the photo, the label and the resolution stay as they were.
    void textNamingNoFileDoesNothing()
    {
        QFETCH(QString, text);
        // Creates the pipe for every row, since init() has given this row a new photo folder. A
        // pipe that cannot be created fails the row.
        QVERIFY(::mkfifo(QFile::encodeName(photoFolder->filePath(QStringLiteral("tube.jpg"))).constData(), 0644) == 0);
        auto window = makeWindow();
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), 41, 23));
        // replace() changes `text` in place, so the comparison on the next line uses the text with
        // the folder filled in.
        window->FichierImage->setText(text.replace(QStringLiteral("%D"), photoFolder->path()));
        QCOMPARE(window->FichierImage->text(), text);
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 41 x 23 pixels."));
        QCOMPARE(window->ResolutionChargee, 1);
        QCOMPARE(large(*window).Width(), 41);
        QCOMPARE(small(*window).Width(), 11);
        QVERIFY(dialogs.errors.isEmpty());
    }

    // The part before the break names a PNG file: every run of the handler
    // for it shows one error box, so the boxes count the runs.
    void lineBreakCutsTheText_data()
    {
        // Each tail starts with a line break, and the field keeps only the text before the first
        // one.
        QTest::addColumn<QString>("tail");
        QTest::newRow("LF") << "\nsuite.jpg";
        QTest::newRow("CR") << "\rsuite.jpg";
        // The CR LF tail adds no name after the break, so the cut text is just the path.
        QTest::newRow("CR LF") << "\r\n";
        QTest::newRow("LF then CR") << "\n\r/x.jpg";
    }

    void lineBreakCutsTheText()
    {
        QFETCH(QString, tail);
        auto window = makeWindow();
        const QString path = photoFolder->filePath(QStringLiteral("image.png"));
        writeFile(path, QByteArray(64, 'p'));
        // Sixty-four bytes of filler with a .png name. Loading it always shows the extension error
        // box.
        window->FichierImage->setText(path + tail);
        QCOMPARE(window->FichierImage->text(), path);
        // Exactly one box shows that the load ran once, for the cut path, and not again for the
        // text with the break.
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Extension de fichier image inconnue (.png)")));
    }

    // A break in first place cuts the text down to nothing, so no photo loads.
    void lineBreakFirstLeavesAnEmptyField()
    {
        auto window = makeWindow();
        window->FichierImage->setText(QStringLiteral("\n") + jpeg(QStringLiteral("photo.jpg"), 8, 8));
        QVERIFY(window->FichierImage->text().isEmpty());
        // ResolutionChargee is 0 and the label has no sizes: this is the state of a window before
        // any load.
        QCOMPARE(window->ResolutionChargee, 0);
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo "));
    }

    // The columns are the field text, the folder the file dialog starts in, and the name it
    // proposes. Both "%D" and the empty string are expected values.
    void browseStartsFromTheFieldText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("preselected");
        QTest::newRow("empty") << "" << "" << "";
        // An existing folder is given as the start, and the last part of the path is given as the
        // name.
        QTest::newRow("file in an existing folder") << "%D/absent.jpg" << "%D" << "absent.jpg";
        // When the folder does not exist, the dialog gets no start and receives the whole text as
        // the proposed name.
        QTest::newRow("folder that does not exist") << "%D/nulle/part.jpg" << "" << "%D/nulle/part.jpg";
        // Adds one row for each of these characters. With any of them in the text, neither a start
        // nor a name is passed on.
        for (const char* bad : {"<", ">", "\"", "?", "*", "|"})
            QTest::addRow("unusable %s", bad) << QStringLiteral("%D/a%1.jpg").arg(QLatin1String(bad)) << "" << "";
    }

    // The fake dialog gives no answer, so each browse is cancelled and only the arguments it
    // received are checked.
    void browseStartsFromTheFieldText()
    {
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, preselected);
        const QString folder = photoFolder->path();
        auto window = makeWindow();
        // Fills in the folder in place. The field's text and the final comparison then both use
        // the real path.
        window->FichierImage->setText(text.replace(QStringLiteral("%D"), folder));
        QAction* browse = browseAction(window->FichierImage);
        QVERIFY(browse != nullptr);
        browse->trigger();
        // One trigger opens exactly one file dialog, with the fixed title and filter checked
        // below.
        QCOMPARE(dialogs.fileDialogs, 1);
        QCOMPARE(dialogs.lastFileTitle, QStringLiteral("Browse"));
        QCOMPARE(dialogs.lastFileFilter, QStringLiteral("All files (*.*)"));
        // The expected start is filled in the same way, so the empty rows stay empty.
        QCOMPARE(dialogs.lastFileStart, start.replace(QStringLiteral("%D"), folder));
        QCOMPARE(dialogs.lastFilePreselected, preselected.replace(QStringLiteral("%D"), folder));
        QCOMPARE(window->FichierImage->text(), text); // cancelled: nothing changes
    }

    // Checks that the field takes the focus after a browse, both when it is cancelled and when it
    // is confirmed. Then checks where the next browse starts and that choosing the same file again
    // loads nothing.
    void browseConfirmCancelAndFocus()
    {
        auto window = makeWindow();
        QVERIFY(showActive(*window));
        QDir(photoFolder->path()).mkpath(QStringLiteral("mes photos"));
        const QString chosen = jpeg(QStringLiteral("mes photos/un été.jpg"), 41, 23);
        QAction* browse = browseAction(window->FichierImage);
        QVERIFY(browse != nullptr);

        // Puts the focus elsewhere first, so that the next check proves the browse moved it to the
        // field.
        window->Bt_Fermer->setFocus();
        browse->trigger(); // cancelled
        // The field has the focus even though the dialog was cancelled.
        QCOMPARE(QApplication::focusWidget(), window->FichierImage);
        QVERIFY(window->FichierImage->text().isEmpty());
        QCOMPARE(window->ResolutionChargee, 0);

        window->Bt_Fermer->setFocus();
        // The next file dialog returns this path, with its space and accented letter, as if the
        // user picked it.
        dialogs.fileAnswer = chosen;
        browse->trigger();
        QCOMPARE(QApplication::focusWidget(), window->FichierImage);
        QCOMPARE(window->FichierImage->text(), chosen); // exactly, spaces and all, no quotes
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 41 x 23 pixels."));

        // The next browse, from a text that gives no folder, starts where the
        // chosen file lies.
        window->FichierImage->setText(QStringLiteral("*"));
        // Clears the answer, so this third dialog is cancelled.
        dialogs.fileAnswer.reset();
        browse->trigger();
        QCOMPARE(dialogs.lastFileStart, photoFolder->filePath(QStringLiteral("mes photos")));
        QVERIFY(dialogs.lastFilePreselected.isEmpty());
        QCOMPARE(window->FichierImage->text(), QStringLiteral("*"));
        // Three dialogs have been shown so far: one cancelled, one confirmed and this last
        // cancelled one.
        QCOMPARE(dialogs.fileDialogs, 3);
        QVERIFY(dialogs.errors.isEmpty());

        // Choosing the file the field already names loads nothing again: a
        // PNG shows its error box once.
        const QString png = photoFolder->filePath(QStringLiteral("image.png"));
        writeFile(png, QByteArray(64, 'p'));
        dialogs.fileAnswer = png;
        browse->trigger();
        // The second trigger gives the text the field already holds. The window does not run the
        // load again, so no second box appears.
        browse->trigger();
        QCOMPARE(window->FichierImage->text(), png);
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Extension de fichier image inconnue (.png)")));
    }

    // The second file is over the threshold. Had it been loaded, the label would read 4000 x 8
    // instead of 41 x 23.
    void droppedFilesGiveThePathOfTheFirst()
    {
        auto window = makeWindow();
        const QString first = jpeg(QStringLiteral("premiere.jpg"), 41, 23);
        // A photo 3997 wide, so that loading it instead of the first would show in the label.
        const QString second = jpeg(QStringLiteral("seconde.jpg"), 3997, 8);
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        // The field must accept the drag on entry, or the drop that follows would not be
        // delivered.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->FichierImage, &enter);
        QVERIFY(enter.isAccepted());
        // The drop carries both files. Only the first path goes into the field.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window->FichierImage, &drop);
        QCOMPARE(window->FichierImage->text(), first);
        QCOMPARE(window->Label3->text(), QStringLiteral("Photo 41 x 23 pixels."));
    }

    // ---- Compare and cancel ----------------------------------------------

    void hoveringBeforeAnyEffectDoesNothing()
    {
        auto window = makeWindow();
        window->show();
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), 41, 23));
        // With no effect applied yet, the compare button is disabled, and hovering it does not
        // swap the pictures.
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        pointerEntersCompareButton(*window);
        QCOMPARE(large(*window).Width(), 41); // still the full-size photo
        pointerLeavesCompareButton(*window);
        QCOMPARE(large(*window).Width(), 41);
        pointerMovesOverCompareButton(*window, QPointF(5, 5));
        QCOMPARE(large(*window).Width(), 41);
    }

    void firstEffectThatCannotBeRead()
    {
        // The broken table is written before the window exists, so the tree lists it at start-up.
        effect(QStringLiteral("casse.cube"), kBrokenCube);
        auto window = makeWindow();
        window->show();
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), 41, 23));
        selectEffect(*window, {QStringLiteral("casse.cube")});
        // Selecting it shows the structure notice, which is the size-not-found message, as a
        // notice and not as an error.
        QCOMPARE(dialogs.notices, QStringList(QString::fromUtf8(lutmsg::kSizeNotFound)));
        QVERIFY(window->Bt_SansEffet->isEnabled());
        QCOMPARE(large(*window).Width(), 41); // unchanged

        pointerEntersCompareButton(*window);
        // Even though nothing was applied, the button is enabled. Entering it shows the quarter
        // picture from the small view.
        QVERIFY(samePixels(large(*window), small(*window)));
        pointerLeavesCompareButton(*window);
        // Leaving it shows the processed picture, which is still empty because the table was never
        // read.
        QVERIFY(large(*window).Empty()); // the view all grey
        QVERIFY(window->imageTraitee()->Empty());
    }

    void enterAndLeaveSwapPhotoAndProcessedPhoto()
    {
        // The effect goes into the program folder before the window is built, so it appears as a
        // node under the root.
        effect(QStringLiteral("rotation.cube"), kTitledRotatingCube);
        auto window = makeWindow();
        window->show();
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), 41, 23));
        // The button is still disabled, so this entry changes nothing. The pointer is now treated
        // as resting on the button.
        pointerEntersCompareButton(*window); // still disabled: the pointer rests there
        selectEffect(*window, {QStringLiteral("rotation.cube")});
        const TBitmap32& processed = *window->imageTraitee();
        QVERIFY(samePixels(large(*window), processed));
        // Once the effect is applied, a move over the button where the pointer already rests swaps
        // to the photo without a fresh enter event.
        pointerMovesOverCompareButton(*window, QPointF(6, 6)); // counts as entering
        QVERIFY(samePixels(large(*window), small(*window)));
        pointerLeavesCompareButton(*window);
        // The effect works on the quarter picture: 41 / 4 rounded up gives 11. The rotation
        // changes its colours, so it differs from the source.
        QCOMPARE(processed.Width(), 11);
        QVERIFY(!samePixels(processed, small(*window)));
        QVERIFY(samePixels(large(*window), processed));

        for (int round = 0; round < 2; ++round) {
            pointerEntersCompareButton(*window);
            QVERIFY(samePixels(large(*window), small(*window)));
            pointerLeavesCompareButton(*window);
            QVERIFY(samePixels(large(*window), processed));
        }
        // A movement over the button after a leave counts as entering it.
        pointerMovesOverCompareButton(*window, QPointF(5, 5));
        QVERIFY(samePixels(large(*window), small(*window)));
        pointerLeavesCompareButton(*window);
        QVERIFY(samePixels(large(*window), processed));
    }

    void newPhotoWithoutNewEffect()
    {
        // Shows that a new photo keeps the old processed picture until an effect is applied again.
        effect(QStringLiteral("rotation.cube"), kTitledRotatingCube);
        auto window = makeWindow();
        window->show();
        // The first photo is 3997 wide, so its quarter and its processed picture are 1000 wide.
        window->FichierImage->setText(jpeg(QStringLiteral("premiere.jpg"), 3997, 8));
        selectEffect(*window, {QStringLiteral("rotation.cube")});
        QCOMPARE(window->imageTraitee()->Width(), 1000);

        window->FichierImage->setText(jpeg(QStringLiteral("seconde.jpg"), 4001, 9));
        QCOMPARE(small(*window).Width(), 1001);
        QVERIFY(samePixels(large(*window), small(*window)));
        QVERIFY(window->Bt_SansEffet->isEnabled());
        // The second photo's quarter is 1001 wide, while the processed picture is still the first
        // photo's 1000.
        QCOMPARE(window->imageTraitee()->Width(), 1000); // loading clears nothing

        pointerEntersCompareButton(*window);
        QVERIFY(samePixels(large(*window), small(*window)));
        pointerLeavesCompareButton(*window);
        // Leaving the button shows that older result, 1000 x 2, not a picture made from the new
        // photo.
        QCOMPARE(large(*window).Width(), 1000); // the first photo, processed
        QCOMPARE(large(*window).Height(), 2);
        QVERIFY(samePixels(large(*window), *window->imageTraitee()));
    }

    void cancelRestoresThePhoto_data()
    {
        // Each size is tried with both ways to cancel, the cancel button and a double click on the
        // large view. The resolution expected afterwards is the same as after loading.
        QTest::addColumn<int>("photoWidth");
        QTest::addColumn<bool>("byDoubleClick");
        QTest::addColumn<int>("resolutionAfter");
        QTest::newRow("small photo, cancel button") << 41 << false << 1;
        QTest::newRow("small photo, double click") << 41 << true << 1;
        QTest::newRow("large photo, cancel button") << 3997 << false << 4;
        QTest::newRow("large photo, double click") << 3997 << true << 4;
    }

    void cancelRestoresThePhoto()
    {
        QFETCH(int, photoWidth);
        QFETCH(bool, byDoubleClick);
        QFETCH(int, resolutionAfter);
        effect(QStringLiteral("rotation.cube"), kTitledRotatingCube);
        auto window = makeWindow();
        window->show();
        // Clicks need a window that is exposed on screen, even on the offscreen platform.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), photoWidth, 8));
        const QString label = window->Label3->text();
        selectEffect(*window, {QStringLiteral("rotation.cube")});
        QVERIFY(samePixels(large(*window), *window->imageTraitee()));
        // Copies the first two rows of the processed picture. With a photo 8 high, the quarter is
        // 2 rows high, so this is every pixel.
        const std::vector<TColor32> processed(window->imageTraitee()->Bits(),
                                              window->imageTraitee()->Bits() + std::ptrdiff_t{2} * window->imageTraitee()->Width());

        if (byDoubleClick)
            QTest::mouseDClick(window->Image322, Qt::LeftButton, {}, QPoint(10, 10));
        else
            QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton);

        // The small photo comes back at a quarter of its size, not at full size.
        QVERIFY(samePixels(large(*window), small(*window)));
        // Cancelling reloads the photo at the resolution it was loaded at: 1 for 41 wide and 4 for
        // 3997 wide.
        QCOMPARE(window->ResolutionChargee, resolutionAfter);
        QCOMPARE(window->TreeView1->currentIndex(), QModelIndex(window->NoeudRacine));
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        // Nothing is cleared.
        QVERIFY(std::equal(processed.begin(), processed.end(), window->imageTraitee()->Bits()));
        QCOMPARE(window->Label3->text(), label);
        // The loaded table size stays at 2, the size of the rotating cube, after the cancel.
        QCOMPARE(window->TailleTableLut, 2);

        pointerEntersCompareButton(*window); // disabled again: nothing
        pointerLeavesCompareButton(*window);
        QVERIFY(samePixels(large(*window), small(*window)));

        // The same effect selected again applies again.
        selectEffect(*window, {QStringLiteral("rotation.cube")});
        QVERIFY(samePixels(large(*window), *window->imageTraitee()));
        QVERIFY(window->Bt_SansEffet->isEnabled());
        QVERIFY(dialogs.errors.isEmpty() && dialogs.notices.isEmpty());
    }

    // The effect folder field names a .cube file: the root node is that
    // effect, so selecting the root reads it (a notice for the broken table,
    // the processed photo for the readable one).
    void cancelWhileTheRootIsSelectedRunsNoSelection_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("table that cannot be read") << false;
        QTest::newRow("readable table") << true;
    }

    void cancelWhileTheRootIsSelectedRunsNoSelection()
    {
        QFETCH(bool, readable);
        // The effect folder field can name a single .cube file instead of a folder.
        const QString cube = effect(QStringLiteral("racine.cube"), readable ? kTitledRotatingCube : kBrokenCube);
        auto window = makeWindow();
        window->show();
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), 41, 8));
        // Setting the field rebuilds the tree, with the named file as the root node.
        window->RepertoireFichiersCube->setText(cube);
        QVERIFY(window->NoeudRacine.isValid());
        // Clears the selection, so that the cancel click below has to select the root itself.
        window->TreeView1->setCurrentIndex(QModelIndex());
        const qsizetype noticesBefore = dialogs.notices.size();

        // The cancel sets the current node to the root. That selection reads the root's table, and
        // the table applies when it is readable.
        QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton); // selects the root: applied
        QCOMPARE(window->TreeView1->currentIndex(), QModelIndex(window->NoeudRacine));
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        if (readable) {
            QVERIFY(!window->imageTraitee()->Empty());
            QVERIFY(samePixels(large(*window), *window->imageTraitee()));
        } else {
            QCOMPARE(dialogs.notices.size(), noticesBefore + 1);
        }

        QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton); // root already selected
        // A second cancel with the root already selected reads nothing. The readable case adds no
        // notice and the broken case keeps its single notice.
        QCOMPARE(dialogs.notices.size(), readable ? noticesBefore : noticesBefore + 1);
        QVERIFY(samePixels(large(*window), small(*window)));
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        QVERIFY(dialogs.errors.isEmpty());
    }

    void doubleClickWithNoEffectApplied_data()
    {
        // A width of 0 skips the photo, so the double click happens on a window with nothing
        // loaded.
        QTest::addColumn<int>("photoWidth"); // 0: no photo
        QTest::addColumn<int>("resolutionAfter");
        QTest::newRow("large photo") << 3997 << 4;
        QTest::newRow("small photo") << 41 << 1;
        // With no photo, the double click still ends with ResolutionChargee at 1.
        QTest::newRow("no photo") << 0 << 1;
    }

    void doubleClickWithNoEffectApplied()
    {
        QFETCH(int, photoWidth);
        QFETCH(int, resolutionAfter);
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (photoWidth > 0)
            window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), photoWidth, 8));
        // Clears the selection. The double click must then select the root, which the check below
        // confirms is valid.
        window->TreeView1->setCurrentIndex(QModelIndex());
        QTest::mouseDClick(window->Image322, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(samePixels(large(*window), small(*window)));
        QCOMPARE(window->ResolutionChargee, resolutionAfter);
        QVERIFY(window->NoeudRacine.isValid());
        QCOMPARE(window->TreeView1->currentIndex(), QModelIndex(window->NoeudRacine));
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        QVERIFY(dialogs.errors.isEmpty() && dialogs.notices.isEmpty());
    }

    void cancelAfterThePhotoFileWasRemoved()
    {
        effect(QStringLiteral("rotation.cube"), kTitledRotatingCube);
        auto window = makeWindow();
        window->show();
        const QString photo = jpeg(QStringLiteral("photo.jpg"), 3997, 8);
        window->FichierImage->setText(photo);
        selectEffect(*window, {QStringLiteral("rotation.cube")});
        // Removes the photo after the effect applies, so the cancel cannot reload it from disk.
        QVERIFY(QFile::remove(photo));
        QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton);
        // The reload fails, so the resolution falls to 1 and the large view keeps the processed
        // picture.
        QCOMPARE(window->ResolutionChargee, 1);
        QVERIFY(samePixels(large(*window), *window->imageTraitee())); // kept what it showed
        QCOMPARE(window->TreeView1->currentIndex(), QModelIndex(window->NoeudRacine));
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        QVERIFY(dialogs.errors.isEmpty());

        // With ResolutionChargee now 1, the next cancel copies the source.
        QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton);
        QVERIFY(samePixels(large(*window), small(*window)));
    }

    void cancelAfterTheEffectFolderWasEmptied()
    {
        effect(QStringLiteral("rotation.cube"), kTitledRotatingCube);
        auto window = makeWindow();
        window->show();
        window->FichierImage->setText(jpeg(QStringLiteral("photo.jpg"), 41, 8));
        selectEffect(*window, {QStringLiteral("rotation.cube")});
        // Emptying the folder field clears the tree and leaves no root node.
        window->RepertoireFichiersCube->setText(QString());
        QVERIFY(!window->NoeudRacine.isValid());
        QCOMPARE(window->effectTree().rowCount(), 0);
        // Emptying the tree does not disable the button. The cancel below does.
        QVERIFY(window->Bt_SansEffet->isEnabled()); // emptying the tree leaves it

        QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton);
        QVERIFY(samePixels(large(*window), small(*window)));
        QVERIFY(!window->TreeView1->currentIndex().isValid());
        QVERIFY(!window->Bt_SansEffet->isEnabled());
        QTest::mouseDClick(window->Image322, Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!window->TreeView1->currentIndex().isValid());
        QVERIFY(dialogs.errors.isEmpty());
    }

    // ---- The settings file -----------------------------------------------

    void firstRunLeavesAnEmptySettingsFile()
    {
        // The settings file is kept next to the program file, in the program folder.
        const QString ini = programFolder->filePath(QStringLiteral("Teintelle.ini"));
        QVERIFY(!QFile::exists(ini));
        // Builds the window and destroys it at once. Destroying it is what writes the file.
        makeWindow().reset();
        QVERIFY(QFile::exists(ini));
        // A first run with no settings writes an empty file.
        QCOMPARE(QFileInfo(ini).size(), 0);
        QVERIFY(dialogs.errors.isEmpty());
    }

    void sessionRewritesTheSettingsFile()
    {
        const QString ini = programFolder->filePath(QStringLiteral("Teintelle.ini"));
        // A settings file in mixed forms: comments, keys before any section, a line that is
        // neither a key nor a section, spaces around keys and values, a section name with spaces,
        // a byte outside UTF-8, and a second section whose name differs only in case.
        const QByteArray original("; R\xC3\xA9glages\r\n"
                                   "orpheline=1\r\n"
                                   "\r\n"
                                   "Seule\r\n"
                                   "[Fenetre]\r\n"
                                   "  Largeur = 800 \t\r\n"
                                   ";Hauteur=600\r\n"
                                   "\tDrapeau\r\n"
                                   "chemin=a = b\r\n"
                                   "\r\n"
                                   "[ Divers ]\r\n"
                                   "x=\r\n"
                                   "nom=Caf\xE9\r\n"
                                   "[FENETRE]\r\n"
                                   "Etat=2");
        writeFile(ini, original);
        // What the window writes back. Comments and everything before the first section are
        // dropped. Keys and section names are trimmed, and "a = b" keeps everything after its
        // first '='. The [FENETRE] key joins [Fenetre] with its case as written. The non-UTF-8
        // byte stays as it was, and each section ends with an empty CR LF line.
        const QByteArray expected("[Fenetre]\r\n"
                                  "Largeur=800\r\n"
                                  "Drapeau\r\n"
                                  "chemin=a = b\r\n"
                                  "Etat=2\r\n"
                                  "\r\n"
                                  "[Divers]\r\n"
                                  "x=\r\n"
                                  "nom=Caf\xE9\r\n"
                                  "\r\n");
        // An effect folder outside the program folder, so the browse has to change the tree.
        QTemporaryDir effects;
        writeFile(effects.filePath(QStringLiteral("rotation.cube")), kTitledRotatingCube);
        const QString photo = jpeg(QStringLiteral("photo.jpg"), 41, 23);
        {
            auto window = makeWindow();
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The folder dialog's answer makes the browse fill in the effect folder field.
            dialogs.folderAnswer = effects.path();
            // The browse action of the effect folder field, found by its object name as for the
            // photo field.
            browseAction(window->RepertoireFichiersCube)->trigger();
            QCOMPARE(window->RepertoireFichiersCube->text(), effects.path());
            dialogs.fileAnswer = photo;
            browseAction(window->FichierImage)->trigger();
            QCOMPARE(window->ResolutionChargee, 1);
            selectEffect(*window, {QStringLiteral("rotation.cube")});
            pointerEntersCompareButton(*window);
            pointerLeavesCompareButton(*window);
            QTest::mouseClick(window->Bt_AnnuleEffet, Qt::LeftButton);
            // Resizing during the run does not write the file. Only the rewrite at the end of the
            // run does.
            window->resize(1000, 600);
            QCOMPARE(readBytes(ini), original); // nothing written during the run
        }
        QCOMPARE(readBytes(ini), expected);

        // The next run starts afresh and leaves the file as it is.
        {
            auto window = makeWindow();
            // The next run gets this size from a fresh start, not the 1000 x 600 of the earlier
            // run. The fields come back as they are at first start.
            QCOMPARE(window->size(), QSize(799, 341));
            QVERIFY(window->FichierImage->text().isEmpty());
            // A fresh window's effect folder field names the program folder with a trailing
            // separator.
            QCOMPARE(window->RepertoireFichiersCube->text(), programFolder->path() + QStringLiteral("/"));
        }
        QCOMPARE(readBytes(ini), expected);
        QVERIFY(dialogs.errors.isEmpty() && dialogs.notices.isEmpty());
    }

    // The large view's first menu entry, also Ctrl+S: the shown photo at full
    // size with the effect applied, into the file the dialog gives.
    void theViewsMenuSavesThePhotoWithItsEffect()
    {
        const QString cube = effect(QStringLiteral("Rotation.cube"), kTitledRotatingCube);
        auto window = makeWindow();
        // The large view's first menu entry. It is enabled only while an effect is applied to the
        // photo that is loaded now.
        QAction* save = window->exportAction();
        QCOMPARE(save->text(), QStringLiteral("Enregistrer la photo avec l'effet…"));
        QCOMPARE(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(window->Image322->contextMenuPolicy(), Qt::ActionsContextMenu);
        // The large view shows its own actions as its context menu, in this order.
        QCOMPARE(window->Image322->actions(), QList<QAction*>({save, window->renderingAction(), window->galleryAction()}));
        QVERIFY2(!save->isEnabled(), "no photo");
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 301, 203);
        window->FichierImage->setText(photo);
        // A photo on its own is not enough. An effect has to be applied after the photo was
        // loaded.
        QVERIFY2(!save->isEnabled(), "no effect applied since the photo was loaded");
        selectEffect(*window, {QStringLiteral("Rotation.cube")});
        QVERIFY(save->isEnabled());

        // Cancelled: nothing written.
        save->trigger();
        QCOMPARE(dialogs.saveDialogs, 1);
        QCOMPARE(dialogs.lastSaveStart, photoFolder->path());
        // The proposed name is the photo's base name, a hyphen and the effect's base name, with
        // the photo's extension: plage and Rotation give plage-Rotation.jpg.
        QCOMPARE(dialogs.lastSaveProposed, QStringLiteral("plage-Rotation.jpg"));
        // The cancelled dialog leaves only the photo in its folder, hidden files included.
        QCOMPARE(QDir(photoFolder->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"plage.jpg"}));

        dialogs.saveAnswer = photoFolder->filePath(QStringLiteral("plage-Rotation.jpg"));
        // The window must be active for the shortcut to reach it, so the test waits for the
        // activation.
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The shortcut works while the tree has the focus, not only from the view's menu.
        QTest::keyClick(window->TreeView1, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(dialogs.saveDialogs, 2);
        // The export runs in the background. The entry stays disabled until it ends, and QTRY
        // waits for that.
        QVERIFY2(!save->isEnabled(), "one export at a time");
        QTRY_VERIFY(save->isEnabled());
        QVERIFY(dialogs.errors.isEmpty());

        // What the engine writes for the same photo and effect.
        LutTable table;
        std::int32_t size = 0;
        // Reads the same table through the engine. loadCubeFile takes an encoded path and returns
        // the table and its size.
        QCOMPARE(loadCubeFile(QFile::encodeName(cube).toStdString(), table, size), CubeStatus::Loaded);
        const QString expected = photoFolder->filePath(QStringLiteral("attendu.jpg"));
        // Writes what the engine gives for this photo and table. The window's file must match it
        // byte for byte.
        exportPhoto(QFile::encodeName(photo).toStdString(), QFile::encodeName(expected).toStdString(),
                    *describedEffect(table), {}, {});
        // saveAnswer still holds the path chosen for the Ctrl+S export.
        QCOMPARE(readBytes(*dialogs.saveAnswer), readBytes(expected));

        // Cancelling the effect, or another photo, takes the entry away.
        window->Image322DblClick();
        QVERIFY(!save->isEnabled());
        selectEffect(*window, {QStringLiteral("Rotation.cube")});
        QVERIFY(save->isEnabled());
        window->FichierImage->setText(jpeg(QStringLiteral("autre.jpg"), 40, 30));
        QVERIFY(!save->isEnabled());
    }

    void aFailedSaveShowsTheErrorBox()
    {
        effect(QStringLiteral("Rotation.cube"), kTitledRotatingCube);
        // Switches off the fake dialog's own refusal, so the window itself has to reject each
        // answer.
        dialogs.applySaveRefusal = false; // past the dialog's own checks
        auto window = makeWindow();
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 64, 48);
        const QByteArray before = readBytes(photo);
        window->FichierImage->setText(photo);
        selectEffect(*window, {QStringLiteral("Rotation.cube")});
        // Tries the photo's own path, then an extension with no encoder. Each export is waited on
        // before the next one starts.
        for (const QString& answer : {photo, photoFolder->filePath(QStringLiteral("plage.gif"))}) {
            dialogs.saveAnswer = answer;
            window->exportAction()->trigger();
            QTRY_VERIFY(window->exportAction()->isEnabled());
        }
        QCOMPARE(dialogs.errors.size(), 2);
        // Saving the photo onto itself gives an error box whose text begins with this sentence.
        QVERIFY2(dialogs.errors[0].startsWith(QStringLiteral("La photo ne peut pas être écrite sur elle-même")),
                 qPrintable(dialogs.errors[0]));
        QCOMPARE(dialogs.errors[1], QStringLiteral("Extension de fichier image inconnue (.gif)"));
        // Neither failure changes the photo's bytes or leaves a file behind in its folder.
        QCOMPARE(readBytes(photo), before);
        QCOMPARE(QDir(photoFolder->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"plage.jpg"}));
    }
};

QTEST_MAIN(WindowPhotoTest)
#include "WindowPhoto_test.moc"
