// The rendering of effects: the window's own arithmetic (the default), or
// each effect as its author made it, read by the author's reading. A
// checkable entry of the large view's menu (Ctrl+R) chooses; the choice is
// kept in the user's preferences and shown by a mark on the large view.
#include "window/TFen_Teintelle.h"

#include "window/GalleryWindow.h"

#include "common/Error.h"
#include "lut/AppliedEffect.h"
#include "lut/AppliqueLut.h"
#include "lut/EffectRead.h"
#include "settings/Preferences.h"
#include "window/TImage32.h"
#include "window/UserDialogs.h"

#include <utility>

#include <QAction>
#include <QSignalBlocker>

namespace teintelle {

namespace {
constexpr const char* kFaithfulKey = "rendering.faithful";
}

void TFen_Teintelle::createRenderingAction()
{
    renderingAction_ = new QAction(QStringLiteral("Rendu fidèle à l'auteur"), this);
    renderingAction_->setObjectName(QStringLiteral("faithfulRendering"));
    renderingAction_->setCheckable(true);
    renderingAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    renderingAction_->setShortcutContext(Qt::WindowShortcut);
    Image322->addAction(renderingAction_);
    addAction(renderingAction_);
    showRendering(preferences_.flag(kFaithfulKey, false) ? Rendering::Faithful : Rendering::Described);
    connect(renderingAction_, &QAction::toggled, this,
            [this](bool on) { runHandler([this, on] { setFaithfulRendering(on); }); });
}

void TFen_Teintelle::showRendering(Rendering rendering)
{
    rendering_ = rendering;
    const bool faithful = rendering == Rendering::Faithful;
    const QSignalBlocker quiet(renderingAction_);
    renderingAction_->setChecked(faithful);
    Image322->setBadge(faithful ? QStringLiteral("Rendu fidèle") : QString());
}

void TFen_Teintelle::setFaithfulRendering(bool on)
{
    const Rendering wanted = on ? Rendering::Faithful : Rendering::Described;
    if (wanted == rendering_)
        return;
    showRendering(wanted);
    preferences_.setFlag(kFaithfulKey, on); // kept for the run when it cannot be written
    if (gallery_ != nullptr)
        gallery_->setRendering(wanted); // its tiles are made again in the new rendering
    // The effect on show is read again and applied in the new rendering, in
    // place; after a cancel or a new photo there is none to apply. Until it
    // is, the photo is shown without it: a file this rendering's reader
    // refuses leaves no picture of the other rendering under the new mark,
    // and nothing to export.
    if (appliedEffect_ == nullptr || appliedEffectPath_.empty())
        return;
    const std::string path = std::exchange(appliedEffectPath_, std::string());
    appliedEffect_.reset();
    Image322->Bitmap().Assign(&Image321->Bitmap());
    Image322->Refresh();
    updateExportAction();
    readAndShowEffect(path);
}

bool TFen_Teintelle::ChargeTableLut(const std::string& path)
{
    if (rendering_ == Rendering::Faithful)
        return loadFaithfulEffect(path);
    const EffectRead read = readEffectFile(path, TableLut, TailleTableLut);
    if (read.outcome == EffectReadOutcome::Structure)
        dialogs_.showNotice(title_, QString::fromStdString(read.message));
    if (read.outcome == EffectReadOutcome::Failed)
        throw Error(read.message); // the error box of the handler
    return read.loaded();
}

// The author's reading: the same boxes as the described reader, its messages
// naming the line.
bool TFen_Teintelle::loadFaithfulEffect(const std::string& path)
{
    EffectLoad load = readAppliedEffect(path, Rendering::Faithful);
    if (load.read.outcome == EffectReadOutcome::Structure)
        dialogs_.showNotice(title_, QString::fromStdString(load.read.message));
    if (load.read.outcome == EffectReadOutcome::Failed)
        throw Error(load.read.message);
    if (!load.read.loaded())
        return false;
    faithfulEffect_ = std::move(load.effect);
    return true;
}

void TFen_Teintelle::AppliqueLut(const TBitmap32& source, TBitmap32& destination)
{
    if (rendering_ == Rendering::Faithful && faithfulEffect_ != nullptr) {
        faithfulEffect_->apply(source, destination);
        return;
    }
    teintelle::AppliqueLut(source, destination, TableLut, TailleTableLut, coef);
}

void TFen_Teintelle::keepAppliedEffect(const std::string& path)
{
    appliedEffect_.reset();
    try {
        // The faithful effect is handed over, not kept twice (a large
        // lattice holds hundreds of megabytes).
        appliedEffect_ =
            rendering_ == Rendering::Faithful ? std::exchange(faithfulEffect_, nullptr) : describedEffect(TableLut);
        appliedEffectPath_ = path;
    } catch (const std::exception&) {
        // No memory for the copy: the effect is shown, it cannot be saved.
    }
    updateExportAction();
}

} // namespace teintelle
