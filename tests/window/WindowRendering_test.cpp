// The faithful rendering in the window: its entry and shortcut, the effect
// applied again in place, the files only the author's reading takes, the
// export in that rendering, the mark on the large view, and the choice kept
// in the user's preferences across runs and damage.
#include "WindowFixture.h"

#include "export/PhotoExport.h"
#include "imaging/PhotoFixtures.h"
#include "lut/AppliedEffect.h"
#include "lut/EffectRead.h"
#include "settings/Preferences.h"
#include "window/TImage32.h"
#include "window/Theme.h"
#include "window/Widgets.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace teintelle;
using namespace teintelle::testing;

namespace {

// Red and blue swapped: the faithful and the described arithmetic differ
// on almost every colour between the corners.
const QByteArray kSwapCube = "LUT_3D_SIZE 2\n"
                             "0.0 0.0 0.0\n0.0 0.0 1.0\n0.0 1.0 0.0\n0.0 1.0 1.0\n"
                             "1.0 0.0 0.0\n1.0 0.0 1.0\n1.0 1.0 0.0\n1.0 1.0 1.0\n";
// As grading programs write a table (a domain, an integer first line, tabs):
// the described reader fails on it, the author's reading takes it.
const QByteArray kGraded = "# from a grading program\nTITLE \"x\"\nDOMAIN_MIN 0 0 0\nDOMAIN_MAX 1 1 1\n"
                           "LUT_3D_SIZE 2\n0 0 0\n0\t0\t1\n0\t1\t0\n0\t1\t1\n1\t0\t0\n1\t0\t1\n1\t1\t0\n1\t1\t1\n";
// Refused by the author's reading, which names the line.
const QByteArray kBadSize = "LUT_3D_SIZE deux\n0 0 0\n";

std::string local(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

class WindowRenderingTest : public QObject, private WindowFixture {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> photoFolder;
    std::unique_ptr<QTemporaryDir> configFolder;
    QString photo;

    std::string preferencesFile() const
    {
        return local(configFolder->filePath(QStringLiteral("teintelle/preferences")));
    }

    std::unique_ptr<TFen_Teintelle> windowWith(Preferences& preferences)
    {
        auto window = std::make_unique<TFen_Teintelle>(dialogs, preferences, programIn(programFolder->path()));
        window->FichierImage->setText(photo);
        return window;
    }

    // The source view through the effect read in that rendering.
    static bool showsEffect(TFen_Teintelle& window, const QString& cube, Rendering rendering)
    {
        const EffectLoad load = readAppliedEffect(local(cube), rendering);
        if (!load.read.loaded())
            return false;
        TBitmap32 expected;
        load.effect->apply(window.Image321->Bitmap(), expected);
        return samePixels(*window.imageTraitee(), expected) && samePixels(window.Image322->Bitmap(), expected);
    }

private slots:
    void initTestCase() { QVERIFY(activateTheme(*qApp, kThemeName)); }

    void init()
    {
        freshProgramFolder();
        photoFolder = std::make_unique<QTemporaryDir>();
        configFolder = std::make_unique<QTemporaryDir>();
        photo = photoFolder->filePath(QStringLiteral("plage.jpg"));
        writeFile(photo, fixtures::encodeJpeg({.width = 160, .height = 120}));
        writeFile(programFolder->filePath(QStringLiteral("Swap.cube")), kSwapCube);
        writeFile(programFolder->filePath(QStringLiteral("Graded.cube")), kGraded);
        writeFile(programFolder->filePath(QStringLiteral("Mauvaise.cube")), kBadSize);
    }

    void theEntryTogglesAndAppliesAgainInPlace()
    {
        Preferences preferences(preferencesFile());
        auto window = windowWith(preferences);
        QAction* faithful = window->renderingAction();
        QCOMPARE(faithful->text(), QStringLiteral("Rendu fidèle à l'auteur"));
        QCOMPARE(faithful->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
        QVERIFY(faithful->isCheckable() && !faithful->isChecked());
        QVERIFY(window->Image322->actions().contains(faithful));
        QVERIFY(window->Image322->badge().isEmpty());
        const QString swap = programFolder->filePath(QStringLiteral("Swap.cube"));

        selectEffect(*window, {QStringLiteral("Swap.cube")});
        QVERIFY(showsEffect(*window, swap, Rendering::Described));
        const std::vector<TColor32> described(window->imageTraitee()->Bits(),
                                              window->imageTraitee()->Bits() + 160 / 4 * 120 / 4);
        QVERIFY(showActive(*window));
        QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
        QVERIFY(faithful->isChecked());
        QCOMPARE(window->rendering(), Rendering::Faithful);
        QVERIFY(showsEffect(*window, swap, Rendering::Faithful));
        QVERIFY(!std::equal(described.begin(), described.end(), window->imageTraitee()->Bits()));
        QCOMPARE(window->Image322->badge(), QStringLiteral("Rendu fidèle"));

        faithful->trigger(); // off: the window's own arithmetic, bit for bit
        QVERIFY(std::equal(described.begin(), described.end(), window->imageTraitee()->Bits()));
        QVERIFY(samePixels(window->Image322->Bitmap(), *window->imageTraitee()));
        QVERIFY(window->Image322->badge().isEmpty());
        QVERIFY(dialogs.errors.isEmpty() && dialogs.notices.isEmpty());
    }

    // The files each reading takes or refuses, through the usual boxes.
    void eachRenderingReadsWithItsOwnReader()
    {
        Preferences preferences(preferencesFile());
        auto window = windowWith(preferences);
        selectEffect(*window, {QStringLiteral("Graded.cube")});
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Index de liste hors limites (13)")));
        window->renderingAction()->trigger();
        QVERIFY2(window->imageTraitee()->Empty(), "no effect was on show: none is applied");
        selectEffect(*window, {QStringLiteral("Swap.cube")});
        selectEffect(*window, {QStringLiteral("Graded.cube")});
        QVERIFY(showsEffect(*window, programFolder->filePath(QStringLiteral("Graded.cube")), Rendering::Faithful));
        selectEffect(*window, {QStringLiteral("Mauvaise.cube")});
        QCOMPARE(dialogs.notices.size(), 1);
        QVERIFY2(dialogs.notices[0].startsWith(QStringLiteral("ligne 1 : ")), qPrintable(dialogs.notices[0]));
        QCOMPARE(dialogs.errors.size(), 1);
    }

    // Shown in one rendering, refused by the other's reader: switching shows
    // the photo without it and leaves nothing of the first to export.
    void anEffectTheNewRenderingRefusesIsDropped()
    {
        Preferences preferences(preferencesFile());
        auto window = windowWith(preferences);
        window->renderingAction()->trigger();
        selectEffect(*window, {QStringLiteral("Graded.cube")});
        QVERIFY(showsEffect(*window, programFolder->filePath(QStringLiteral("Graded.cube")), Rendering::Faithful));
        QVERIFY(window->exportAction()->isEnabled());

        window->renderingAction()->trigger(); // the described reader fails on it
        QCOMPARE(dialogs.errors, QStringList(QStringLiteral("Index de liste hors limites (13)")));
        QVERIFY(window->Image322->badge().isEmpty());
        QVERIFY(samePixels(window->Image322->Bitmap(), window->Image321->Bitmap()));
        QVERIFY(!window->exportAction()->isEnabled());
    }

    // The saved file is the photo at full size through the effect the window
    // showed: the faithful one.
    void theExportTakesTheRenderingShown()
    {
        Preferences preferences(preferencesFile());
        auto window = windowWith(preferences);
        window->renderingAction()->trigger();
        selectEffect(*window, {QStringLiteral("Swap.cube")});
        dialogs.saveAnswer = photoFolder->filePath(QStringLiteral("plage-Swap.png"));
        window->exportAction()->trigger();
        QTRY_VERIFY(!window->exporting());
        QVERIFY(dialogs.errors.isEmpty());

        ExportOptions png;
        png.format = ExportFormat::Png;
        const QString swap = programFolder->filePath(QStringLiteral("Swap.cube"));
        for (const Rendering rendering : {Rendering::Faithful, Rendering::Described}) {
            const QString expected = photoFolder->filePath(rendering == Rendering::Faithful ? "f.png" : "d.png");
            exportPhoto(local(photo), local(expected), *readAppliedEffect(local(swap), rendering).effect, png, {});
            QCOMPARE(readBytes(*dialogs.saveAnswer) == readBytes(expected), rendering == Rendering::Faithful);
        }
    }

    // Kept across runs; a damaged or unwritable preferences file is ignored.
    void theChoiceSurvivesARestartAndDamage()
    {
        {
            Preferences preferences(preferencesFile());
            windowWith(preferences)->renderingAction()->trigger();
        }
        {
            Preferences preferences(preferencesFile());
            auto window = windowWith(preferences);
            QVERIFY(window->renderingAction()->isChecked());
            QCOMPARE(window->Image322->badge(), QStringLiteral("Rendu fidèle"));
            selectEffect(*window, {QStringLiteral("Graded.cube")});
            QVERIFY(dialogs.notices.isEmpty() && dialogs.errors.isEmpty()); // the author's reading from the start
        }
        writeFile(QString::fromStdString(preferencesFile()), QByteArray("\x89\0rendering.faithful\xff=1\n", 22));
        {
            Preferences preferences(preferencesFile());
            auto window = windowWith(preferences);
            QVERIFY(!window->renderingAction()->isChecked());
        }
        // A folder where the file should be: the choice holds for the run.
        QFile::remove(QString::fromStdString(preferencesFile()));
        QDir().mkpath(QString::fromStdString(preferencesFile()));
        Preferences preferences(preferencesFile());
        auto window = windowWith(preferences);
        window->renderingAction()->trigger();
        QCOMPARE(window->rendering(), Rendering::Faithful);
        QCOMPARE(QFileInfo(programFolder->filePath(QStringLiteral("Teintelle.ini"))).size(), 0);
        QVERIFY(dialogs.errors.isEmpty());
    }
};

QTEST_MAIN(WindowRenderingTest)
#include "WindowRendering_test.moc"
