// Qt's own texts in the window are French once Qt's French translation is
// installed as at start-up: the real file dialogs, opened from the fields'
// browse actions, and the fields' context menu. Only the photo dialog's title
// and filter, the window's own, stay in English.
#include "WindowFixture.h"

#include "platform/QtTexts.h"
#include "window/TFen_Teintelle.h"
#include "window/Widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace teintelle;
using namespace teintelle::testing;

namespace {

// The real file dialogs; the boxes are recorded, so nothing else can block.
class RealFileDialogs : public FakeDialogs {
public:
    // Both file dialogs are swapped for the real ones, while notices and errors still go into the
    // lists inherited from FakeDialogs; so only a file dialog can block, and the test's timer
    // closes it.
    std::optional<QString> chooseFolder(QWidget* parent, const QString& startFolder) override
    {
        // A fresh QtUserDialogs is built for each call, and its answer is passed back unchanged.
        return QtUserDialogs().chooseFolder(parent, startFolder);
    }
    std::optional<QString> chooseFile(QWidget* parent, const QString& title, const QString& filter,
                                      const QString& startFolder, const QString& preselected) override
    {
        return QtUserDialogs().chooseFile(parent, title, filter, startFolder, preselected);
    }
};

// What a user reads on a dialog: its title, its labels, its buttons' texts
// and tooltips, the columns' headers and the choices of its lists.
QStringList visibleTexts(QWidget* dialog)
{
    // The title goes first, but the test sorts the list, so the order in which the entries are
    // gathered does not matter.
    QStringList texts{QStringLiteral("title: ") + dialog->windowTitle()};
    // Hidden or empty labels are skipped, so only text a user can actually read is compared.
    for (const auto* label : dialog->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            texts << QStringLiteral("label: ") + label->text();
    // A button can give two entries: its text and its tooltip. The dialog's tool buttons have only
    // a tooltip, such as "Précédent".
    for (const auto* button : dialog->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        if (!button->text().isEmpty())
            texts << QStringLiteral("button: ") + button->text();
        if (!button->toolTip().isEmpty())
            texts << QStringLiteral("tooltip: ") + button->toolTip();
    }
    // The column titles are read from the header's model, skipping hidden sections; these give the
    // detail view's Nom, Taille, Type and Dernière modification.
    for (const auto* header : dialog->findChildren<QHeaderView*>())
        if (header->isVisible())
            for (int i = 0; i < header->count(); ++i)
                if (!header->isSectionHidden(i))
                    texts << QStringLiteral("column: ") + header->model()->headerData(i, header->orientation()).toString();
    // Only the combo named fileTypeCombo is read, for the type list ("Dossiers" or "All files
    // (*.*)"); any other combo's items are ignored.
    for (const auto* list : dialog->findChildren<QComboBox*>(QStringLiteral("fileTypeCombo")))
        for (int i = 0; i < list->count(); ++i)
            texts << QStringLiteral("type: ") + list->itemText(i);
    return texts;
}

} // namespace

class QtTextsTest : public QObject, private WindowFixture {
    Q_OBJECT

    QTranslator translator;

private slots:
    // installQtFrenchTexts loads the translation into the member translator, which therefore lasts
    // for every test in the run.
    void initTestCase() { QVERIFY(installQtFrenchTexts(translator)); }
    void init() { freshProgramFolder(); }

    // Each row names a PathEdit by its object name and gives the full set of texts its dialog must
    // show, no more and no fewer.
    void fileDialogsAreFrench_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("expected");
        // These texts are shared by the folder dialog and the photo dialog.
        const QStringList common{
            QStringLiteral("label: Voir dans :"),
            QStringLiteral("label: Fichiers de type :"),
            QStringLiteral("tooltip: Précédent"),
            QStringLiteral("tooltip: Suivant"),
            QStringLiteral("tooltip: Dossier parent"),
            QStringLiteral("tooltip: Créer un nouveau dossier"),
            QStringLiteral("tooltip: Vue en liste"),
            QStringLiteral("tooltip: Vue détaillée"),
            QStringLiteral("button: Annuler"),
            QStringLiteral("column: Nom"),
            QStringLiteral("column: Taille"),
            QStringLiteral("column: Type"),
            QStringLiteral("column: Dernière modification"),
        };
        QTest::newRow("effect folder") << QStringLiteral("RepertoireFichiersCube")
                                       << common + QStringList{QStringLiteral("title: Chercher dans le dossier"),
                                                               QStringLiteral("label: Dossier :"),
                                                               QStringLiteral("button: &Choisir"),
                                                               QStringLiteral("type: Dossiers")};
        QTest::newRow("photo") << QStringLiteral("FichierImage")
                               << common + QStringList{QStringLiteral("title: Browse"),
                                                       QStringLiteral("label: &Nom de fichier :"),
                                                       QStringLiteral("button: &Ouvrir"),
                                                       QStringLiteral("type: All files (*.*)")};
    }

    void fileDialogsAreFrench()
    {
        QFETCH(QString, field);
        QFETCH(QStringList, expected);
        // Only this window gets the real file dialogs; makeWindow() without an argument keeps the
        // fixture's fakes.
        RealFileDialogs realDialogs;
        auto window = makeWindow(realDialogs);
        window->show();
        auto* edit = window->findChild<PathEdit*>(field);
        QVERIFY(edit != nullptr);
        edit->setText(programFolder->path());
        // browseAction gives the field's own browse action, and triggering it is what opens the
        // dialog.
        auto* browse = browseAction(edit);
        QVERIFY(browse != nullptr);

        // The dialog is modal: read it, then cancel it, from the event loop it runs.
        QStringList shown;
        // trigger() blocks inside the modal dialog's event loop, so the dialog is read from this
        // timer, which fires every 50 ms from within that loop.
        QTimer reader;
        connect(&reader, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Until the dialog exists and is visible, the active modal widget can be null; the
            // tick returns and tries again 50 ms later.
            if (dialog == nullptr || !dialog->isVisible())
                return;
            // The timer is stopped first, so a later tick cannot read or reject a second time.
            reader.stop();
            shown = visibleTexts(dialog);
            // Rejecting ends the modal loop, and trigger() below then returns.
            dialog->reject();
        });
        reader.start(50);
        browse->trigger();

        // Both lists are sorted because findChildren gives no visual order.
        shown.sort();
        expected.sort();
        QCOMPARE(shown, expected);
        // A cancelled dialog must raise no box of any kind.
        QVERIFY(realDialogs.errors.isEmpty());
        QVERIFY(realDialogs.notices.isEmpty());
    }

    void fieldContextMenuIsFrench()
    {
        auto window = makeWindow();
        window->RepertoireFichiersCube->setText(QStringLiteral("texte"));
        // The menu is created for the caller, and the unique_ptr deletes it.
        std::unique_ptr<QMenu> menu(window->RepertoireFichiersCube->createStandardContextMenu());
        QStringList entries;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                entries << action->text().section(QLatin1Char('\t'), 0, 0);
        // Unlike the dialog texts, the order of the menu entries is compared.
        QCOMPARE(entries, (QStringList{QStringLiteral("&Annuler"), QStringLiteral("&Rétablir"),
                                       QStringLiteral("Co&uper"), QStringLiteral("Cop&ier"),
                                       QStringLiteral("Co&ller"), QStringLiteral("Supprimer"),
                                       QStringLiteral("Tout sélectionner")}));
    }
};

QTEST_MAIN(QtTextsTest)
#include "QtTexts_test.moc"
