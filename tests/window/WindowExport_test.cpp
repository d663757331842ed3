// The export of the photo with its effect, driven through the main window
// as a user drives it: which photo it takes, its progress box and cancel,
// closing the window while it runs, what it says when done, and its save
// dialog.
#include "WindowFixture.h"

#include "export/PhotoExport.h"
#include "imaging/PhotoFixtures.h"
#include "lut/AppliedEffect.h"
#include "lut/CubeReader.h"
#include "settings/Preferences.h"
#include "window/ExportProgressBox.h"
#include "window/TImage32.h"
#include "window/Theme.h"
#include "window/Widgets.h"

#include <QImage>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace teintelle;
using namespace teintelle::testing;

namespace {


// QFile::encodeName turns the path into the local file-name encoding, for the engine's std::string
// paths.
std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

class WindowExportTest : public QObject, private WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> photoFolder;
    // Full path of Rotation.cube, written by init(), so that expectedExport can read the same
    // table again.
    QString cube;

    // Progressive JPEGs are used only by the cancel test's second row.
    QString jpeg(const QString& name, int width, int height, bool progressive = false)
    {
        QString path = photoFolder->filePath(name);
        writeFile(path, fixtures::encodeJpeg({.width = width, .height = height, .progressive = progressive}));
        return path;
    }

    // A window with the photo loaded and the effect applied, its save
    // dialog answering `output`.
    std::unique_ptr<TFen_Teintelle> readyWindow(const QString& photo, const QString& output)
    {
        auto window = makeWindow();
        window->show();
        window->FichierImage->setText(photo);
        selectEffect(*window, {QStringLiteral("Rotation.cube")});
        // The save dialog's answer is set but the export is not started; each test triggers it
        // itself.
        dialogs.saveAnswer = output;
        return window;
    }

    // What the engine writes for the photo through the effect.
    QByteArray expectedExport(const QString& photo, const QString& name)
    {
        // The same cube goes through describedEffect and exportPhoto, to compare bytes with what
        // the window wrote.
        LutTable table;
        std::int32_t size = 0;
        if (loadCubeFile(local(cube), table, size) != CubeStatus::Loaded)
            return "<no table>";
        // Written under attendu/, a sub-folder that photoFolderFiles never counts, because it
        // lists files only, so it cannot collide with the window's output.
        const QString path = QDir(photoFolder->path()).filePath(QStringLiteral("attendu/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        exportPhoto(local(photo), local(path), *describedEffect(table), {}, {});
        return readBytes(path);
    }

    QStringList photoFolderFiles() const
    {
        // Hidden files are listed so that a leftover temporary file would show in the counts, and
        // the list is sorted by name so it can be compared with a literal list.
        return QDir(photoFolder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    static ExportProgressBox* progressBox(TFen_Teintelle& window)
    {
        // Found by object name; null once the window has removed the box after the export ends.
        return window.findChild<ExportProgressBox*>(QStringLiteral("exportProgress"));
    }

private slots:
    void initTestCase() { QVERIFY(activateTheme(*qApp, kThemeName)); }

    void init()
    {
        freshProgramFolder();
        photoFolder = std::make_unique<QTemporaryDir>();
        cube = programFolder->filePath(QStringLiteral("Rotation.cube"));
        writeFile(cube, kRotatingCube);
    }

    // ---- Which photo ------------------------------------------------------

    // A PNG the window cannot show leaves the views with the JPEG before it:
    // the export takes that JPEG, not the PNG it never showed.
    void theExportTakesThePhotoTheViewsShow()
    {
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 96, 64);
        const QString png = photoFolder->filePath(QStringLiteral("autre.png"));
        QVERIFY(QImage(QSize(300, 200), QImage::Format_RGB32).save(png));
        auto window = makeWindow();
        window->FichierImage->setText(photo);
        // The PNG raises the one error box and leaves the views on plage.jpg.
        window->FichierImage->setText(png);
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Extension de fichier image inconnue (.png)")));
        selectEffect(*window, {QStringLiteral("Rotation.cube")});
        QVERIFY(window->exportAction()->isEnabled());
        dialogs.saveAnswer = photoFolder->filePath(QStringLiteral("sortie.jpg"));
        window->exportAction()->trigger();
        QTRY_VERIFY(!window->exporting());
        // The proposed name is the shown photo's base name, a dash, then the effect's base name,
        // keeping .jpg: plage + Rotation gives plage-Rotation.jpg.
        QCOMPARE(dialogs.lastSaveProposed, QStringLiteral("plage-Rotation.jpg"));
        QCOMPARE(readBytes(*dialogs.saveAnswer), expectedExport(photo, QStringLiteral("a.jpg")));
        // Still only the PNG error: the export added no box.
        QCOMPARE(dialogs.errors.size(), 1);

        // A PNG as the first photo: nothing shown, nothing to save.
        auto fresh = makeWindow();
        fresh->FichierImage->setText(png);
        selectEffect(*fresh, {QStringLiteral("Rotation.cube")});
        // With no photo shown, the large view has no pixels, so the export stays disabled.
        QVERIFY(fresh->Image322->Bitmap().Empty());
        QVERIFY(!fresh->exportAction()->isEnabled());
    }

    // ---- Progress and cancel ---------------------------------------------

    void cancelStopsTheExportAndLeavesNothing_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::addColumn<bool>("progressive");
        QTest::newRow("Annuler, baseline") << false << false;
        QTest::newRow("Escape, progressive") << true << true;
    }

    void cancelStopsTheExportAndLeavesNothing()
    {
        QFETCH(bool, byEscape);
        QFETCH(bool, progressive);
        // At 3000×2000 the export is still running when cancel arrives.
        const QString photo = jpeg(QStringLiteral("grande.jpg"), 3000, 2000, progressive);
        auto window = readyWindow(photo, photoFolder->filePath(QStringLiteral("grande-Rotation.jpg")));
        window->exportAction()->trigger();
        ExportProgressBox* box = progressBox(*window);
        QVERIFY(box != nullptr);
        QCOMPARE(box->cancelButton()->text(), QStringLiteral("Annuler"));
        // Shown at once, so the key or the click reaches a visible box without waiting for the
        // window to show it.
        box->show();
        if (byEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->cancelButton()->click();
        QVERIFY2(box->isVisible(), "the box stays until the export has stopped");
        // The button is disabled as soon as it is used, so the stop can be asked for only once.
        QVERIFY(!box->cancelButton()->isEnabled());
        QTRY_VERIFY(!window->exporting());
        QVERIFY(progressBox(*window) == nullptr);
        // Only the source photo remains: neither the output nor any temporary file.
        QCOMPARE(photoFolderFiles(), QStringList({"grande.jpg"})); // no file, no temporary
        QVERIFY(dialogs.errors.isEmpty());
        // A cancel is reported as a note on the large view, not as a box.
        QCOMPARE(window->Image322->note(), QStringLiteral("Enregistrement annulé"));
        QVERIFY(window->exportAction()->isEnabled());
    }

    // ---- Closing while it runs -------------------------------------------

    void closingDuringTheExportAsksFirst_data()
    {
        QTest::addColumn<CloseDuringExport>("answer");
        QTest::addColumn<bool>("fileWritten");
        QTest::addColumn<bool>("closed");
        // Each row gives the answer to the close question, whether the output must exist
        // afterwards, and whether the window must be gone.
        QTest::newRow("finish then close") << CloseDuringExport::FinishThenClose << true << true;
        QTest::newRow("abandon") << CloseDuringExport::AbandonAndClose << false << true;
        QTest::newRow("keep open") << CloseDuringExport::KeepOpen << true << false;
    }

    void closingDuringTheExportAsksFirst()
    {
        QFETCH(CloseDuringExport, answer);
        QFETCH(bool, fileWritten);
        QFETCH(bool, closed);
        const QString photo = jpeg(QStringLiteral("grande.jpg"), 3000, 2000);
        const QString output = photoFolder->filePath(QStringLiteral("grande-Rotation.jpg"));
        // The 3000×2000 photo makes the export last long enough for the close to come while it
        // runs.
        auto window = readyWindow(photo, output);
        window->exportAction()->trigger();
        // The answer is set after the export has started and before the close, so the window's
        // close handler reads it.
        dialogs.closeAnswer = answer;
        QTest::mouseClick(window->Bt_Fermer, Qt::LeftButton);
        // The question names the output by its file name only, not by its full path.
        QCOMPARE(dialogs.closeQuestions, QStringList({"grande-Rotation.jpg"}));
        QVERIFY2(window->isVisible(), "not gone while the file is being written");
        if (answer != CloseDuringExport::KeepOpen)
            QVERIFY(progressBox(*window)->isVisible());
        QTRY_VERIFY(!window->exporting());
        QCOMPARE(window->isVisible(), !closed);
        QCOMPARE(QFile::exists(output), fileWritten);
        // Two files are the photo and the output, and one is the photo alone; any temporary file
        // would change the count.
        QCOMPARE(photoFolderFiles().size(), fileWritten ? 2 : 1); // no temporary
        QVERIFY(dialogs.errors.isEmpty());
    }

    // The export ends while the question is up: the window closes once it
    // is answered.
    void theExportEndsWhileTheQuestionIsUp()
    {
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 96, 64);
        auto window = readyWindow(photo, photoFolder->filePath(QStringLiteral("plage-Rotation.jpg")));
        window->exportAction()->trigger();
        dialogs.closeAnswer = CloseDuringExport::FinishThenClose;
        // Runs inside askCloseDuringExport, so the export finishes while the question is still up;
        // a failed QVERIFY here leaves only the lambda.
        dialogs.whileAskingToClose = [&] { QVERIFY(QTest::qWaitFor([&] { return !window->exporting(); })); };
        window->close();
        // close() returned only after the question, which is when the export had already ended.
        QVERIFY(!window->exporting());
        QTRY_VERIFY(!window->isVisible());
        QVERIFY(QFile::exists(*dialogs.saveAnswer));
        QVERIFY(dialogs.errors.isEmpty());
    }

    // A failure while the window waits to close is shown, and the window
    // stays for another try.
    void aFailureWhileClosingIsShown()
    {
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 96, 64);
        // The folder absent does not exist, so writing the output must fail.
        auto window = readyWindow(photo, photoFolder->filePath(QStringLiteral("absent/plage-Rotation.jpg")));
        window->exportAction()->trigger();
        dialogs.closeAnswer = CloseDuringExport::FinishThenClose;
        window->close();
        QTRY_VERIFY(!window->exporting());
        QCOMPARE(dialogs.errors.size(), 1);
        QVERIFY2(dialogs.errors[0].startsWith(QStringLiteral("Impossible d'écrire le fichier")),
                 qPrintable(dialogs.errors[0]));
        // The failure cancels the pending close.
        QVERIFY(window->isVisible());
    }

    // ---- Done --------------------------------------------------------------

    void theLargeViewSaysWhereTheFileWent()
    {
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 96, 64);
        const QString output = photoFolder->filePath(QStringLiteral("plage-Rotation.png"));
        auto window = readyWindow(photo, output);
        // The note must appear without moving or resizing the large view.
        const QRect viewBefore = window->Image322->geometry();
        window->exportAction()->trigger();
        QTRY_VERIFY(!window->exporting());
        QCOMPARE(window->Image322->note(), QStringLiteral("Enregistré : ") + QDir::toNativeSeparators(output));
        QCOMPARE(window->Image322->geometry(), viewBefore);
        // The written PNG keeps the photo's 96×64 size.
        QVERIFY(QImage(output).size() == QSize(96, 64));
    }

    // ---- The save dialog ---------------------------------------------------

    // The photo's own name and an extension that cannot be written are
    // refused inside the dialog; the window shows no box after it.
    void theDialogRefusesWhatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");
        // The exact text the window's refusal function must return for that name.
        QTest::newRow("the photo itself") << "plage.jpg"
                                          << "La photo ne peut pas être écrite sur elle-même";
        QTest::newRow("bmp") << "plage.bmp"
                             << "Extension de fichier image inconnue (.bmp)";
        // A name without an extension is reported with a bare dot.
        QTest::newRow("no extension") << "plage"
                                      << "Extension de fichier image inconnue (.)";
        // The case of the extension does not matter: TIFF is accepted, and an empty refusal means
        // no refusal.
        QTest::newRow("tiff accepted") << "plage.TIFF"
                                       << "";
    }

    void theDialogRefusesWhatCannotBeWritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 32, 16);
        const QByteArray before = readBytes(photo);
        // FakeDialogs runs the window's refusal on this answer and returns no file when refused,
        // as a cancel would.
        auto window = readyWindow(photo, photoFolder->filePath(name));
        window->exportAction()->trigger();
        QTRY_VERIFY(!window->exporting());
        QCOMPARE(dialogs.saveRefusals, refusal.isEmpty() ? QStringList() : QStringList(refusal));
        QVERIFY(dialogs.errors.isEmpty());
        // Whatever the answer, the source photo's bytes must not change.
        QCOMPARE(readBytes(photo), before);
        QCOMPARE(photoFolderFiles().size(), refusal.isEmpty() ? 2 : 1);
    }

    // The folder of the last export is proposed next time, in the next run
    // too, from the user's preferences; Teintelle.ini is not touched.
    void theDialogOpensWhereTheLastExportWent()
    {
        QTemporaryDir config;
        // The preferences file sits in a temporary config folder, not the user's, so this test's
        // saved folder cannot reach other tests.
        const std::string preferencesFile = local(config.filePath(QStringLiteral("teintelle/preferences")));
        const QString photo = jpeg(QStringLiteral("plage.jpg"), 32, 16);
        QTemporaryDir elsewhere;
        {
            Preferences preferences(preferencesFile);
            TFen_Teintelle window(dialogs, preferences, programIn(programFolder->path()));
            window.FichierImage->setText(photo);
            selectEffect(window, {QStringLiteral("Rotation.cube")});
            dialogs.saveAnswer = elsewhere.filePath(QStringLiteral("plage-Rotation.jpg"));
            window.exportAction()->trigger();
            // With no earlier export, the dialog starts in the photo's folder.
            QCOMPARE(dialogs.lastSaveStart, photoFolder->path());
            QTRY_VERIFY(!window.exporting());
            // With no answer, the second dialog is cancelled; only its starting folder is checked.
            dialogs.saveAnswer.reset();
            window.exportAction()->trigger();
            QCOMPARE(dialogs.lastSaveStart, elsewhere.path());
        }
        // A new Preferences read from the same file stands for the next run.
        Preferences preferences(preferencesFile);
        TFen_Teintelle window(dialogs, preferences, programIn(programFolder->path()));
        window.FichierImage->setText(photo);
        selectEffect(window, {QStringLiteral("Rotation.cube")});
        window.exportAction()->trigger();
        QCOMPARE(dialogs.lastSaveStart, elsewhere.path());
        // QFileInfo gives size 0 for a missing file too, so Teintelle.ini may be either absent or
        // empty.
        QCOMPARE(QFileInfo(programFolder->filePath(QStringLiteral("Teintelle.ini"))).size(), 0);
        QVERIFY(dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(WindowExportTest)
#include "WindowExport_test.moc"
