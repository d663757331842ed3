/*
 * Each method builds a modal QMessageBox or QFileDialog on the stack, runs it with exec() and
 * turns the answer into a return value. File dialogs give the first selected path, or nothing when
 * cancelled or when nothing is selected. The save dialog is a local subclass whose accept() asks
 * the caller's refusal before letting the dialog close, so a refused name keeps it open. The close
 * question maps the clicked button to the enum.
 */
#include "window/UserDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>

namespace teintelle {

void QtUserDialogs::showNotice(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok);
    // Ok is both the default and the escape button, so Enter and Escape both close the box.
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

void QtUserDialogs::showError(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
}

void QtUserDialogs::showThemeError(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"), text);
    // The box starts with no standard buttons, so this custom button, given the reject role, is
    // its only one; "&" makes "m" its keyboard shortcut.
    QPushButton* close = box.addButton(QStringLiteral("Fer&mer"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    box.exec();
}

std::optional<QString> QtUserDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    QFileDialog dialog(parent);
    // Directory mode with ShowDirsOnly lists only folders, so the returned path is always a
    // folder.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setDirectory(startFolder);
    // first() is read only after the emptiness check, since a confirmed dialog could still give an
    // empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtUserDialogs::chooseFile(QWidget* parent, const QString& title, const QString& filter,
                                                 const QString& startFolder, const QString& preselected)
{
    QFileDialog dialog(parent, title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilter(filter);
    // "*.*" is the name of the "every file" filter; here a name needs no dot
    // to be a file, so the pattern itself must match every name.
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        model->setNameFilters({QStringLiteral("*")});
    // An empty start folder or preselection leaves the dialog's own default in place.
    if (!startFolder.isEmpty())
        dialog.setDirectory(startFolder);
    if (!preselected.isEmpty())
        dialog.selectFile(preselected);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

namespace {

// Qt's save dialog, which checks the chosen name before it closes: a name
// refused is said so over the dialog, which stays open for another.
class CheckedSaveDialog : public QFileDialog {
public:
    CheckedSaveDialog(QWidget* parent, const QString& caption, SaveRefusal refusal)
        : QFileDialog(parent, caption), refusal_(std::move(refusal))
    {
    }

    // Runs when the user confirms. Returning without calling the base accept() keeps the dialog
    // open for another name.
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        // A folder is opened by the dialog itself, never refused.
        if (refusal_ && !chosen.isEmpty() && !QFileInfo(chosen.first()).isDir()) {
            // The refusal gets the full chosen path: an empty answer lets the dialog close, and
            // any other text is shown as the reason.
            const QString why = refusal_(chosen.first());
            if (!why.isEmpty()) {
                // Parented to the dialog and titled like it, so the warning appears over it.
                QMessageBox box(QMessageBox::Warning, windowTitle(), why, QMessageBox::Ok, this);
                box.exec();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    SaveRefusal refusal_;
};

} // namespace

std::optional<QString> QtUserDialogs::chooseSaveFile(QWidget* parent, const QString& startFolder,
                                                     const QString& proposedName, const SaveRefusal& refusal)
{
    CheckedSaveDialog dialog(parent, QStringLiteral("Enregistrer la photo avec l'effet"), refusal);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own dialog, whose texts can all be set here, in French whatever
    // translation is loaded.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Dossier :"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Nom du fichier :"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Type :"));
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("&Enregistrer"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Annuler"));
    dialog.setNameFilters({QStringLiteral("Photo JPEG (*.jpg *.jpeg)"), QStringLiteral("Image PNG (*.png)"),
                           QStringLiteral("Image TIFF (*.tif *.tiff)")});
    // A name typed without a suffix gets ".jpg", so "soir" is saved as "soir.jpg".
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    dialog.setDirectory(startFolder);
    // The proposed name fills the name field, ready to edit.
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

CloseDuringExport QtUserDialogs::askCloseDuringExport(QWidget* parent, const QString& title, const QString& fileName)
{
    // No standard buttons; the three below carry roles, and the results are told apart by the
    // clicked button, not by exec()'s value.
    QMessageBox box(QMessageBox::Question, title,
                    QStringLiteral("L'enregistrement de « %1 » n'est pas terminé.").arg(fileName),
                    QMessageBox::NoButton, parent);
    box.setInformativeText(QStringLiteral("Le terminer puis fermer, ou l'abandonner sans rien laisser ?"));
    QPushButton* finish = box.addButton(QStringLiteral("Terminer puis fermer"), QMessageBox::AcceptRole);
    QPushButton* abandon = box.addButton(QStringLiteral("Abandonner"), QMessageBox::DestructiveRole);
    QPushButton* stay = box.addButton(QStringLiteral("Ne pas fermer"), QMessageBox::RejectRole);
    box.setDefaultButton(finish);
    // Escape answers with "Ne pas fermer", which maps to KeepOpen below.
    box.setEscapeButton(stay);
    box.exec();
    // Any answer other than the first two buttons, including the escape button, leaves the window
    // open.
    if (box.clickedButton() == finish)
        return CloseDuringExport::FinishThenClose;
    if (box.clickedButton() == abandon)
        return CloseDuringExport::AbandonAndClose;
    return CloseDuringExport::KeepOpen;
}

} // namespace teintelle
