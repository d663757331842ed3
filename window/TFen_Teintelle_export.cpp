// The photo at full size with the effect last applied, into a file the user
// names: the large view's context menu and Ctrl+S, the save dialog, the
// export's thread with its progress box, and the window's closing while it
// runs.
#include "window/TFen_Teintelle.h"

#include "common/Error.h"
#include "export/PhotoExport.h"
#include "imaging/PhotoLoading.h"
#include "lut/AppliedEffect.h"
#include "settings/Preferences.h"
#include "window/ExportProgressBox.h"
#include "window/TImage32.h"
#include "window/UserDialogs.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>

#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace teintelle {

namespace {

constexpr const char* kExportFolderKey = "export.folder";
constexpr int kNoteMs = 6000;

std::string localPath(const QString& text) { return QFile::encodeName(text).toStdString(); }
QString displayPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

} // namespace

void TFen_Teintelle::createExportAction()
{
    exportAction_ = new QAction(QStringLiteral("Enregistrer la photo avec l'effet…"), this);
    exportAction_->setObjectName(QStringLiteral("saveWithEffect"));
    exportAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    exportAction_->setShortcutContext(Qt::WindowShortcut);
    // The large view's context menu holds the entry; the window holds it too
    // so that its shortcut works wherever the focus is.
    Image322->setContextMenuPolicy(Qt::ActionsContextMenu);
    Image322->addAction(exportAction_);
    addAction(exportAction_);
    connect(exportAction_, &QAction::triggered, this, [this] { runHandler([this] { saveWithEffect(); }); });
    updateExportAction();
}

void TFen_Teintelle::updateExportAction()
{
    if (exportAction_ != nullptr)
        exportAction_->setEnabled(!sourcePhoto_.empty() && appliedEffect_ != nullptr && !exporting_);
}

QString TFen_Teintelle::refusedExportName(const QString& path) const
{
    const std::string output = localPath(path);
    if (!exportFormatForName(output))
        return QString::fromStdString(unknownExtensionMessage(photoExtension(output)));
    if (sameFile(sourcePhoto_, output))
        return QStringLiteral("La photo ne peut pas être écrite sur elle-même");
    return {};
}

// The folder the last export went to while it is there, else the photo's.
QString TFen_Teintelle::exportStartFolder(const QFileInfo& photo) const
{
    if (const auto remembered = preferences_.text(kExportFolderKey)) {
        QString folder = displayPath(*remembered);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return photo.absolutePath();
}

void TFen_Teintelle::saveWithEffect()
{
    if (sourcePhoto_.empty() || appliedEffect_ == nullptr || exporting_)
        return;
    const QFileInfo photo(displayPath(sourcePhoto_));
    const QString proposed =
        QString::fromStdString(exportName(photo.fileName().toStdString(), appliedEffectPath_, ExportFormat::Jpeg));
    const auto chosen = dialogs_.chooseSaveFile(this, exportStartFolder(photo), proposed,
                                                [this](const QString& path) { return refusedExportName(path); });
    if (!chosen)
        return;
    const std::string output = localPath(*chosen);
    const auto format = exportFormatForName(output);
    if (!format)
        throw Error(unknownExtensionMessage(photoExtension(output)));
    startExport(*chosen, *format);
}

void TFen_Teintelle::startExport(const QString& chosen, ExportFormat format)
{
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    ExportOptions options;
    options.format = format;
    options.overwrite = true; // the save dialog asked before replacing a file
    options.overlap = true;
    options.progress = [this](double fraction) {
        QMetaObject::invokeMethod(
            this,
            [this, fraction] {
                if (exportProgress_ != nullptr)
                    exportProgress_->setFraction(fraction);
            },
            Qt::QueuedConnection);
    };
    options.cancelled = [cancel] { return cancel->load(std::memory_order_relaxed); };

    exportCancel_ = cancel;
    exportOutput_ = chosen;
    exportProgress_ = new ExportProgressBox(title_, QFileInfo(chosen).fileName(), this);
    connect(exportProgress_, &ExportProgressBox::cancelRequested, this, [this] { cancelExport(); });
    exportProgress_->showSoon();
    exporting_ = true;
    updateExportAction();
    const auto work = [this, photo = sourcePhoto_, output = localPath(chosen), effect = appliedEffect_, options] {
        QString failure;
        bool cancelled = false;
        try {
            exportPhoto(photo, output, *effect, options, photoDecoders_);
        } catch (const ExportCancelled&) {
            cancelled = true;
        } catch (const std::bad_alloc&) {
            failure = QString::fromUtf8(kOutOfMemory);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        QMetaObject::invokeMethod(
            this, [this, failure, cancelled] { exportFinished(failure, cancelled); }, Qt::QueuedConnection);
    };
    try {
        exportThread_ = std::thread(work);
    } catch (const std::system_error& error) { // no thread to be had
        exportFinished(QString::fromUtf8(error.what()), false);
    }
}

void TFen_Teintelle::cancelExport()
{
    if (exportCancel_)
        exportCancel_->store(true, std::memory_order_relaxed);
}

void TFen_Teintelle::exportFinished(const QString& failure, bool cancelled)
{
    if (exportThread_.joinable())
        exportThread_.join();
    exporting_ = false;
    exportCancel_.reset();
    delete exportProgress_;
    exportProgress_ = nullptr;
    updateExportAction();
    const CloseDuringExport after = std::exchange(afterExport_, CloseDuringExport::KeepOpen);
    const bool written = failure.isEmpty() && !cancelled;
    if (written) {
        const QFileInfo output(exportOutput_);
        preferences_.set(kExportFolderKey, localPath(output.absolutePath()));
        Image322->showNote(QStringLiteral("Enregistré : %1").arg(QDir::toNativeSeparators(output.absoluteFilePath())),
                           kNoteMs);
    } else if (cancelled) {
        Image322->showNote(QString::fromUtf8(kExportCancelled), kNoteMs);
    }
    // A failure is shown even when the window was asked to close meanwhile.
    if (!failure.isEmpty())
        showError(failure);
    if (after == CloseDuringExport::AbandonAndClose || (after == CloseDuringExport::FinishThenClose && written))
        close();
}

void TFen_Teintelle::askBeforeClosingDuringExport()
{
    if (afterExport_ != CloseDuringExport::KeepOpen) {
        // Already answered: the box shows that the window waits for the export.
        exportProgress_->show();
        exportProgress_->raise();
        return;
    }
    const CloseDuringExport choice = dialogs_.askCloseDuringExport(this, title_, QFileInfo(exportOutput_).fileName());
    if (choice == CloseDuringExport::KeepOpen)
        return;
    if (!exporting_) {
        // It ended while the question was up, its outcome already shown. The
        // close under way has been refused: a new one, once it is over.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    afterExport_ = choice;
    if (choice == CloseDuringExport::AbandonAndClose)
        cancelExport();
    exportProgress_->show();
    exportProgress_->raise();
}

void TFen_Teintelle::closeEvent(QCloseEvent* event)
{
    if (exporting_) {
        // The window never vanishes while its file is being written: the
        // process would go on unseen, and a failure would be lost.
        event->ignore();
        runHandler([this] { askBeforeClosingDuringExport(); });
        return;
    }
    // A scan under way stops at its next check.
    closing_ = true;
    QWidget::closeEvent(event);
}

} // namespace teintelle
