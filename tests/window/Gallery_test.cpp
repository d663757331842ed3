// The gallery ("Planche des effets"), driven from the main window on the
// offscreen platform: its tiles against teintelle-cli sheet's cells, the
// choice of a tile, the tree's selection, failed effects, the workers'
// end, a new photo.
#include "WindowFixture.h"

#include "imaging/PhotoFixtures.h"
#include "lut/AppliedEffect.h"
#include "lut/CubeReader.h"
#include "lut/EffectRead.h"
#include "gallery/ThumbnailWorkers.h"
#include "settings/Preferences.h"
#include "window/GalleryView.h"
#include "window/GalleryWindow.h"
#include "window/TImage32.h"
#include "window/Theme.h"
#include "window/Widgets.h"

#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTreeView>
#include <QWheelEvent>

#include <map>

using namespace teintelle;
using namespace teintelle::testing;

namespace {

const QByteArray kOneD = "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
const QByteArray kNoSize = QByteArray("TITLE \"sans taille\"\n") + QByteArray("# commentaire\n").repeated(24);

// The thumbnail workers running in this process, by their thread name.
int workerThreadsRunning()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (readBytes(tasks.filePath(task + QStringLiteral("/comm"))).trimmed() == ThumbnailWorkers::kThreadName)
            ++count;
    return count;
}

// The tile's pixels, alpha made opaque as the sheet writes them.
QImage opaque(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

} // namespace

class GalleryTest : public QObject, private WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> configFolder;
    std::unique_ptr<QTemporaryDir> photoFolder;
    std::unique_ptr<Preferences> preferences; // the user's file, read afresh by each test

    // A window keeping its preferences in the user's file, as the program's.
    std::unique_ptr<TFen_Teintelle> makeWindow()
    {
        return std::make_unique<TFen_Teintelle>(dialogs, *preferences, programIn(programFolder->path()));
    }

    QString photo(const QString& name, int width, int height)
    {
        const QString path = photoFolder->filePath(name);
        writeFile(path, fixtures::encodeJpeg({.width = width, .height = height}));
        return path;
    }

    // The effects of the program folder, scanned at start-up: two that
    // apply, two that cannot be read, one in a sub-folder.
    void writeEffects()
    {
        writeFile(programFolder->filePath(QStringLiteral("a.cube")), kRotatingCube);
        writeFile(programFolder->filePath(QStringLiteral("b.cube")), cube2(true));
        writeFile(programFolder->filePath(QStringLiteral("sans taille.cube")), kNoSize);
        writeFile(programFolder->filePath(QStringLiteral("un.cube")), kOneD);
        writeFile(programFolder->filePath(QStringLiteral("Sub/c.cube")), cube2(true));
    }

    // A window showing `photoPath`, its gallery opened with Ctrl+G.
    std::unique_ptr<TFen_Teintelle> openGallery(const QString& photoPath)
    {
        auto window = makeWindow();
        if (!showActive(*window))
            return nullptr;
        window->FichierImage->setText(photoPath);
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        return window;
    }

    static int tileOf(GalleryWindow& gallery, const QString& file)
    {
        for (int tile = 1; tile < gallery.tileCount(); ++tile)
            if (QString::fromStdString(gallery.tilePath(tile)).endsWith(file))
                return tile;
        return -1;
    }

    static bool allMade(GalleryWindow& gallery)
    {
        for (int tile = 0; tile < gallery.tileCount(); ++tile)
            if (gallery.tilePicture(tile).isNull() && gallery.tileReason(tile).isEmpty())
                return false;
        return true;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(activateTheme(*qApp, kThemeName));
        configFolder = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configFolder->path()));
    }

    void init()
    {
        QFile::remove(QString::fromStdString(Preferences::userFilePath())); // default place and size
        preferences = std::make_unique<Preferences>(Preferences::userFilePath());
        freshProgramFolder();
        photoFolder = std::make_unique<QTemporaryDir>();
        writeEffects();
    }

    void opensOnlyWithAPhotoAndEffects()
    {
        auto window = makeWindow();
        QVERIFY(showActive(*window));
        QVERIFY(!window->galleryAction()->isEnabled());
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(window->gallery() == nullptr);
        window->FichierImage->setText(photo(QStringLiteral("p.jpg"), 400, 300));
        QVERIFY(window->galleryAction()->isEnabled());
        QVERIFY(window->Image322->actions().contains(window->galleryAction()));
        QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
        QVERIFY(window->gallery() != nullptr && window->gallery()->isVisible());
        QVERIFY(window->gallery()->isWindow());
        QCOMPARE(window->gallery()->windowTitle(),
                 QStringLiteral("Planche des effets — ") + QFileInfo(programFolder->path()).fileName());

        // The thumbnails' size by Ctrl+minus, Ctrl+plus and Ctrl + wheel,
        // within 96 to 512; Escape closes; the size comes back next time.
        GalleryWindow& gallery = *window->gallery();
        QVERIFY(showActive(gallery));
        QCOMPARE(gallery.thumbnailSide(), GalleryWindow::kDefaultSide);
        QTest::keyClick(&gallery.view(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(gallery.thumbnailSide(), 128);
        for (int i = 0; i < 12; ++i)
            QTest::keyClick(&gallery.view(), Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(gallery.thumbnailSide(), GalleryWindow::kLargestSide);
        QWheelEvent wheel(QPointF(10, 10), gallery.view().viewport()->mapToGlobal(QPointF(10, 10)), {}, {0, -240},
                          Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(gallery.view().viewport(), &wheel);
        QCOMPARE(gallery.thumbnailSide(), 384);
        QTest::keyClick(&gallery.view(), Qt::Key_Escape);
        QVERIFY(!gallery.isVisible());
        window.reset();
        preferences = std::make_unique<Preferences>(Preferences::userFilePath()); // as the next run reads them
        window = openGallery(photo(QStringLiteral("p.jpg"), 400, 300));
        QVERIFY(window && window->gallery());
        QCOMPARE(window->gallery()->thumbnailSide(), 384);
    }

    // The same photo and effects give the same pixels as teintelle-cli sheet.
    void tilesAreTheSheetsCells()
    {
        const QString photoPath = photo(QStringLiteral("p.jpg"), 400, 300);
        auto window = openGallery(photoPath);
        QVERIFY(window && window->gallery());
        GalleryWindow& gallery = *window->gallery();
        gallery.setThumbnailSide(96);
        gallery.subFolders().setChecked(true);
        QTRY_COMPARE(gallery.tileCount(), 6);
        QTRY_VERIFY(allMade(gallery));

        QProcess sheet;
        const QString sheetFile = photoFolder->filePath(QStringLiteral("planche.ppm"));
        sheet.start(QStringLiteral(TEINTELLE_CLI_PATH),
                    {QStringLiteral("sheet"), programFolder->path(), photoPath, QStringLiteral("-o"), sheetFile,
                     QStringLiteral("--size"), QStringLiteral("96")});
        QVERIFY(sheet.waitForFinished(60000));
        QCOMPARE(sheet.exitCode(), 0);
        const QImage cells = opaque(QImage(sheetFile));
        QVERIFY(!cells.isNull());
        std::map<QString, QRect> cellOf; // file -> thumbnail's place, for the applied ones
        for (const QByteArray& line : sheet.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            const QList<QByteArray> place = fields.first().split(' ');
            if (fields.size() == 2 && place.size() == 4)
                cellOf[QFileInfo(QFile::decodeName(fields[1])).fileName()] =
                    QRect(place[0].toInt(), place[1].toInt(), place[2].toInt(), place[3].toInt());
        }
        QCOMPARE(int(cellOf.size()), 4); // the photo, a, b, Sub/c
        QCOMPARE(opaque(gallery.tilePicture(0)), cells.copy(cellOf[QStringLiteral("p.jpg")]));
        for (const QString& file : {QStringLiteral("a.cube"), QStringLiteral("b.cube"), QStringLiteral("c.cube")}) {
            const int tile = tileOf(gallery, file);
            QVERIFY2(tile > 0, qPrintable(file));
            QCOMPARE(opaque(gallery.tilePicture(tile)), cells.copy(cellOf[file]));
            QVERIFY(opaque(gallery.tilePicture(tile)) != opaque(gallery.tilePicture(0)));
        }
    }

    // A tile of an effect that gives no table says why in a word, and no box
    // is shown.
    void failedEffectsShowTheirReason()
    {
        auto window = openGallery(photo(QStringLiteral("p.jpg"), 400, 300));
        QVERIFY(window && window->gallery());
        GalleryWindow& gallery = *window->gallery();
        QTRY_COMPARE(gallery.tileCount(), 5);
        QFile::remove(programFolder->filePath(QStringLiteral("b.cube"))); // gone since the scan
        gallery.setThumbnailSide(128);                                    // made again
        QTRY_VERIFY(allMade(gallery));
        QCOMPARE(gallery.tileReason(tileOf(gallery, QStringLiteral("un.cube"))), QStringLiteral("table 1D"));
        QCOMPARE(gallery.tileReason(tileOf(gallery, QStringLiteral("sans taille.cube"))), QStringLiteral("structure"));
        QCOMPARE(gallery.tileReason(tileOf(gallery, QStringLiteral("b.cube"))), QStringLiteral("introuvable"));
        QCOMPARE(gallery.tileReason(tileOf(gallery, QStringLiteral("a.cube"))), QString());
        QVERIFY(gallery.view()
                    .tile(tileOf(gallery, QStringLiteral("un.cube")))
                    .tooltip.contains(QStringLiteral("un.cube")));
        QVERIFY(dialogs.notices.isEmpty() && dialogs.errors.isEmpty());
    }

    // A click (or Enter) on a tile selects its node, which applies the effect
    // to the large view; a selection in the tree moves the current tile.
    void tilesAndTreeFollowEachOther()
    {
        auto window = openGallery(photo(QStringLiteral("p.jpg"), 400, 300));
        QVERIFY(window && window->gallery());
        GalleryWindow& gallery = *window->gallery();
        gallery.subFolders().setChecked(true);
        QTRY_COMPARE(gallery.tileCount(), 6);
        QTRY_VERIFY(allMade(gallery));

        const std::uint64_t generation = gallery.generation();
        const int c = tileOf(gallery, QStringLiteral("Sub/c.cube"));
        QTest::mouseClick(gallery.view().viewport(), Qt::LeftButton, {}, gallery.view().tileBox(c).center());
        const QModelIndex node = effectNode(*window, {QStringLiteral("Sub"), QStringLiteral("c.cube")});
        QCOMPARE(window->TreeView1->currentIndex(), node);
        QVERIFY(window->TreeView1->isExpanded(node.parent()));
        LutTable table;
        std::int32_t taille = 0;
        QCOMPARE(loadCubeFile(gallery.tilePath(c), table, taille), CubeStatus::Loaded);
        TBitmap32 expected;
        describedEffect(table)->apply(window->Image321->Bitmap(), expected);
        QVERIFY(samePixels(window->Image322->Bitmap(), expected));

        gallery.view().setFocus();
        QTest::keyClick(&gallery.view(), Qt::Key_Home);
        QCOMPARE(gallery.view().currentTile(), 0);
        QTest::keyClick(&gallery.view(), Qt::Key_Right);
        QTest::keyClick(&gallery.view(), Qt::Key_Return);
        QCOMPARE(window->TreeView1->currentIndex(), effectNode(*window, {QStringLiteral("a.cube")}));

        selectEffect(*window, {QStringLiteral("b.cube")});
        QCOMPARE(gallery.view().currentTile(), tileOf(gallery, QStringLiteral("/b.cube")));
        QTest::keyClick(&gallery.view(), Qt::Key_End);
        QCOMPARE(gallery.view().currentTile(), gallery.tileCount() - 1);
        // The photo without effect: the cancel's handling, the folder kept.
        QTest::mouseClick(gallery.view().viewport(), Qt::LeftButton, {}, gallery.view().tileBox(0).center());
        QVERIFY(samePixels(window->Image322->Bitmap(), window->Image321->Bitmap()));
        QCOMPARE(window->TreeView1->currentIndex(), QModelIndex(window->NoeudRacine));
        QCOMPARE(gallery.view().currentTile(), 0);
        QTest::qWait(20);
        QCOMPARE(gallery.generation(), generation); // the tiles stayed as they were made
    }

    // A new photo, or another rendering, makes the tiles again; the tile at
    // the top of the screen stays there.
    void aNewPhotoRemakesTheTiles()
    {
        auto window = openGallery(photo(QStringLiteral("p.jpg"), 2400, 1800));
        QVERIFY(window && window->gallery());
        GalleryWindow& gallery = *window->gallery();
        gallery.setThumbnailSide(512); // one tile a row: the grid scrolls
        QTRY_VERIFY(gallery.tileCount() == 5 && allMade(gallery));
        const int a = tileOf(gallery, QStringLiteral("a.cube"));
        gallery.view().scrollToTop(a);
        QCOMPARE(gallery.view().firstVisibleTile(), a);
        const QImage before = gallery.tilePicture(a);

        const std::uint64_t generation = gallery.generation();
        window->FichierImage->setText(photo(QStringLiteral("q.jpg"), 2000, 1500)); // still one tile a row
        QTRY_VERIFY(gallery.generation() > generation);
        QCOMPARE(gallery.view().firstVisibleTile(), a);
        QTRY_VERIFY(!gallery.tilePicture(a).isNull());
        QCOMPARE(gallery.tilePicture(0).size(), QSize(500, 375)); // the quarter picture, not enlarged
        LutTable table;
        std::int32_t taille = 0;
        QCOMPARE(loadCubeFile(gallery.tilePath(a), table, taille), CubeStatus::Loaded);
        TBitmap32 shown, expected;
        sampleAsShown(window->Image321->Bitmap(), gallery.thumbnailSide(), shown);
        describedEffect(table)->apply(shown, expected);
        QImage expectedImage(expected.Width(), expected.Height(), QImage::Format_RGB32);
        for (int y = 0; y < expected.Height(); ++y)
            for (int x = 0; x < expected.Width(); ++x)
                expectedImage.setPixel(x, y, expected.pixel(x, y) | 0xFF000000u);
        QCOMPARE(opaque(gallery.tilePicture(a)), expectedImage);
        QVERIFY(opaque(gallery.tilePicture(a)) != opaque(before));

        // The window's rendering turned to the author's (Ctrl+R): the tiles
        // are made again, each the faithful application of its effect.
        const QImage describedImage = expectedImage;
        const std::uint64_t described = gallery.generation();
        window->renderingAction()->trigger();
        QTRY_VERIFY(gallery.generation() > described);
        QTRY_VERIFY(allMade(gallery));
        QCOMPARE(gallery.view().firstVisibleTile(), a);
        const EffectLoad faithful = readAppliedEffect(gallery.tilePath(a), Rendering::Faithful);
        QVERIFY(faithful.effect != nullptr);
        faithful.effect->apply(shown, expected);
        for (int y = 0; y < expected.Height(); ++y)
            for (int x = 0; x < expected.Width(); ++x)
                expectedImage.setPixel(x, y, expected.pixel(x, y) | 0xFF000000u);
        QCOMPARE(opaque(gallery.tilePicture(a)), expectedImage);
        QVERIFY2(expectedImage != describedImage, "the two renderings differ on this effect");
    }

    // Closing the gallery, or the main window, while tiles are being made
    // stops and joins every worker.
    void closingLeavesNoThreadBehind()
    {
        for (int i = 0; i < 400; ++i)
            writeFile(programFolder->filePath(QStringLiteral("lot/e%1.cube").arg(i, 3, 10, QLatin1Char('0'))),
                      cube2(i % 2 == 0));
        const QString photoPath = photo(QStringLiteral("p.jpg"), 2000, 1400);
        enum class End { CloseGallery, CloseMain, DestroyMain };
        for (const End end : {End::CloseGallery, End::CloseMain, End::DestroyMain}) {
            auto window = makeWindow();
            QVERIFY(showActive(*window));
            window->FichierImage->setText(photoPath);
            QApplication::processEvents();
            QCOMPARE(workerThreadsRunning(), 0);
            selectEffect(*window, {QStringLiteral("lot")});
            QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
            GalleryWindow& gallery = *window->gallery();
            QCOMPARE(gallery.tileCount(), 401);
            QVERIFY(gallery.workerThreads() > 0);
            QTRY_COMPARE(workerThreadsRunning(), int(gallery.workerThreads())); // once each has named itself
            switch (end) {
            case End::CloseGallery:
                gallery.close();
                break;
            case End::CloseMain:
                window->close();
                break;
            case End::DestroyMain:
                QFile::remove(QString::fromStdString(Preferences::userFilePath()));
                window.reset();
                QCOMPARE(workerThreadsRunning(), 0);
                // Its place kept all the same.
                QVERIFY(readBytes(QString::fromStdString(Preferences::userFilePath())).contains("planche.vignette="));
                continue;
            }
            QVERIFY(!gallery.isVisible());
            QCOMPARE(gallery.workerThreads(), std::size_t(0));
            QCOMPARE(workerThreadsRunning(), 0);
            if (end == End::CloseGallery) {
                // Opened again at once: what the stopped workers left queued
                // is dropped, and the new ones make every tile.
                QVERIFY(showActive(*window)); // active again, as when the gallery closes
                QTest::keyClick(window.get(), Qt::Key_G, Qt::ControlModifier);
                QVERIFY(gallery.isVisible() && gallery.workerThreads() > 0);
                QTRY_VERIFY_WITH_TIMEOUT(allMade(gallery), 30000);
            }
        }
        // The place went to the user's preferences, not beside the program.
        const QByteArray kept = readBytes(QString::fromStdString(Preferences::userFilePath()));
        QVERIFY2(kept.contains("\nplanche.vignette=") || kept.startsWith("planche.vignette="), kept.constData());
        QVERIFY(kept.contains("planche.geometrie="));
        QCOMPARE(QDir(programFolder->path()).entryList({QStringLiteral("*.conf"), QStringLiteral("preferences")}),
                 QStringList());
    }
};

QTEST_MAIN(GalleryTest)
#include "Gallery_test.moc"
