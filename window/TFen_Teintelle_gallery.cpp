// The gallery of the main window: "Planche des effets…" in the large view's
// context menu and Ctrl+G open every effect of a folder of the tree on the
// photo at once, in a window of its own (GalleryWindow).
#include "window/TFen_Teintelle.h"

#include "library/EffectNames.h"
#include "window/EffectTreeModel.h"
#include "window/GalleryPlace.h"
#include "window/GalleryWindow.h"
#include "window/TImage32.h"

#include <QAction>

namespace teintelle {

namespace {

// Whether the tree below `node` holds an effect node.
bool holdsEffects(const EffectTreeModel& tree, const QModelIndex& node)
{
    for (int row = 0; row < tree.rowCount(node); ++row) {
        const QModelIndex child = tree.index(row, 0, node);
        if (tree.kind(child) == NodeKind::Effect ? isEffectPath(tree.CheminDuNoeud(child)) : holdsEffects(tree, child))
            return true;
    }
    return false;
}

} // namespace

void TFen_Teintelle::createGalleryAction()
{
    galleryAction_ = new QAction(QStringLiteral("Planche des effets…"), this);
    galleryAction_->setObjectName(QStringLiteral("openGallery"));
    galleryAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    galleryAction_->setShortcutContext(Qt::WindowShortcut);
    Image322->addAction(galleryAction_);
    addAction(galleryAction_);
    connect(galleryAction_, &QAction::triggered, this, [this] { runHandler([this] { openGallery(); }); });
    connect(effectTree_, &QAbstractItemModel::modelReset, this, [this] { updateGalleryAction(); });
    connect(effectTree_, &QAbstractItemModel::rowsInserted, this, [this] { updateGalleryAction(); });
    updateGalleryAction();
}

void TFen_Teintelle::updateGalleryAction()
{
    galleryAction_->setEnabled(!Image321->Bitmap().Empty() && NoeudRacine.isValid()
                               && holdsEffects(*effectTree_, NoeudRacine));
}

void TFen_Teintelle::openGallery()
{
    if (!galleryAction_->isEnabled())
        return;
    if (gallery_ == nullptr)
        gallery_ = new GalleryWindow(*this, rendering_, preferencesPlaceStore(preferences_), this);
    gallery_->show();
    gallery_->raise();
    gallery_->activateWindow();
    gallery_->followTree();
}

void TFen_Teintelle::galleryPhotoChanged()
{
    updateGalleryAction();
    if (gallery_ != nullptr)
        gallery_->photoChanged();
}

} // namespace teintelle
