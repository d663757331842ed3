/*
 * Shows one folder of the main window's effect tree as tiles: tile 0 is the photo without effect,
 * then one tile per effect path. Thumbnail workers render the effects on a sampled copy of the
 * photo. rebuild collects the tiles, samples the photo, clears the cache and restarts the workers
 * with a new generation. wantVisibleFirst tells them which tiles come first, and keep takes each
 * result back on the window's thread. Tree, selection, photo and rendering changes reach rebuild
 * through scheduleRebuild, which merges them into one call. Clicking a tile selects its node in
 * the main tree.
 */
#include "window/GalleryWindow.h"

#include "library/EffectNames.h"
#include "window/EffectTreeModel.h"
#include "window/GalleryPlace.h"
#include "window/TFen_Teintelle.h"
#include "window/TImage32.h"
#include "window/Widgets.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cstring>

namespace teintelle {

namespace {

// The zoom steps, sorted, along which zoom moves the thumbnail side.
constexpr std::array kSides{96, 128, 160, 192, 256, 320, 384, 448, 512};

QImage opaqueImage(const TBitmap32& picture)
{
    QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
    for (int y = 0; y < picture.Height(); ++y) {
        // Every pixel is copied with its top byte set to 0xFF, so the Format_RGB32 image is fully
        // opaque.
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < picture.Width(); ++x)
            row[x] = picture.pixel(x, y) | 0xFF000000u;
    }
    return image;
}

// Paths are bytes in the file system's encoding, and decodeName turns them into displayable text.
QString fromBytes(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }

} // namespace

GalleryWindow::GalleryWindow(TFen_Teintelle& main, Rendering rendering, std::unique_ptr<GalleryPlaceStore> place,
                             QWidget* parent)
    : QWidget(parent, Qt::Window), main_(main), rendering_(rendering), place_(std::move(place))
{
    setObjectName(QStringLiteral("Planche"));
    setWindowTitle(QStringLiteral("Planche des effets"));
    setWindowIcon(main.windowIcon());
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    subFolders_ = new QCheckBox(QStringLiteral("Sous-dossiers"), this);
    subFolders_->setObjectName(QStringLiteral("SousDossiers"));
    subFolders_->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(subFolders_);
    view_ = new GalleryView(this);
    layout->addWidget(view_, 1);
    // Tile 0 always shows the photo. Any other tile shows its cached thumbnail, or nothing while
    // it is missing or evicted.
    view_->setPictureSource([this](int tile) -> const QImage* {
        if (tile == 0)
            return &original_;
        const auto kept = kept_.find(tile);
        return kept == kept_.end() ? nullptr : &kept->second.picture;
    });
    setFocusProxy(view_);

    // Without a store, or with nothing saved, the default side and a 900×640 size apply. A saved
    // side out of bounds is clamped.
    const GalleryPlace saved = place_ ? place_->load() : GalleryPlace{};
    if (saved.thumbnailSide != 0)
        side_ = std::clamp(saved.thumbnailSide, kSmallestSide, kLargestSide);
    if (saved.geometry.isEmpty() || !restoreGeometry(saved.geometry))
        resize(900, 640);

    connect(subFolders_, &QCheckBox::toggled, this, [this] { scheduleRebuild(); });
    // Each scroll, resize or relayout reorders the workers' requests around what is on screen.
    connect(view_, &GalleryView::visibleTilesChanged, this, [this] { wantVisibleFirst(); });
    connect(view_, &GalleryView::activated, this, [this](int tile) { chooseTile(tile); });
    connect(view_, &GalleryView::zoomRequested, this, [this](int steps) { zoom(steps); });
    // With WA_DeleteOnClose off, Escape only closes the window, and closeEvent stops the workers.
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
    // Ctrl+plus and Ctrl+minus, and the platform's zoom keys when they differ
    // (the same sequence twice would make both ambiguous).
    const auto zoomKeys = [this](QList<QKeySequence> keys, int steps) {
        for (const QKeySequence& platform :
             QKeySequence::keyBindings(steps > 0 ? QKeySequence::ZoomIn : QKeySequence::ZoomOut))
            if (!keys.contains(platform))
                keys.append(platform);
        for (const QKeySequence& sequence : keys)
            connect(new QShortcut(sequence, this), &QShortcut::activated, this, [this, steps] { zoom(steps); });
    };
    // Ctrl+= is bound as well, since = and + share a key on many keyboards.
    zoomKeys({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, 1);
    zoomKeys({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);

    // Following the main window: its tree, its selection, its closing.
    EffectTreeModel* tree = &main_.effectTree();
    connect(tree, &QAbstractItemModel::modelReset, this, [this] { scheduleRebuild(); });
    connect(tree, &QAbstractItemModel::rowsInserted, this, [this] { scheduleRebuild(); });
    connect(tree, &QAbstractItemModel::rowsRemoved, this, [this] { scheduleRebuild(); });
    // A renamed node changes its tile's name and path; the selected node's
    // icon (a change of decoration alone) changes nothing here.
    connect(tree, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex&, const QModelIndex&, const QList<int>& roles) {
                // An empty role list means any role may have changed.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole) || roles.contains(Qt::EditRole))
                    scheduleRebuild();
            });
    connect(main_.TreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { treeSelectionChanged(current); });
    // The filter sees the main window's Close event, so the gallery closes with it.
    main_.installEventFilter(this);
}

GalleryWindow::~GalleryWindow()
{
    // The workers deliver to this window: they end before it does.
    workers_.reset();
    main_.removeEventFilter(this);
    if (isVisible()) // destroyed with the main window rather than closed
        savePlace();
}

bool GalleryWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on, so the main window still closes as usual.
    if (watched == &main_ && event->type() == QEvent::Close)
        close();
    return QWidget::eventFilter(watched, event);
}

void GalleryWindow::closeEvent(QCloseEvent* event)
{
    workers_.reset(); // every thread stopped and joined
    // The thumbnails are freed while the window is hidden.
    kept_.clear();
    ages_.clear();
    keptBytes_ = 0;
    savePlace();
    QWidget::closeEvent(event);
}

void GalleryWindow::savePlace()
{
    if (place_)
        place_->save({saveGeometry(), side_});
}

int GalleryWindow::tileCount() const { return int(tiles_.size()); }

QImage GalleryWindow::tilePicture(int tile) const
{
    if (tile == 0)
        return original_;
    const auto kept = kept_.find(tile);
    return kept == kept_.end() ? QImage() : kept->second.picture;
}

QString GalleryWindow::tileReason(int tile) const { return view_->tile(tile).reason; }

void GalleryWindow::photoChanged() { scheduleRebuild(); }

void GalleryWindow::setRendering(Rendering rendering)
{
    if (rendering == rendering_)
        return;
    rendering_ = rendering;
    scheduleRebuild();
}

void GalleryWindow::followTree()
{
    // Rebuilds at once instead of through scheduleRebuild, so it works even while the window is
    // hidden.
    folder_ = folderOf(main_.TreeView1->currentIndex());
    rebuild();
}

QModelIndex GalleryWindow::folderOf(const QModelIndex& node) const
{
    // No node means the tree's root, and an effect stands for the folder holding it.
    if (!node.isValid())
        return main_.NoeudRacine;
    return main_.effectTree().kind(node) == NodeKind::Effect ? node.parent() : node;
}

void GalleryWindow::setThumbnailSide(int side)
{
    side = std::clamp(side, kSmallestSide, kLargestSide);
    if (side == side_)
        return;
    side_ = side;
    rebuild();
}

void GalleryWindow::zoom(int steps)
{
    // lower_bound finds the side's step, or the next larger step for a side between two. Side 200
    // gives index 4 (256), so one step down gives 192 and one up 320. The index is clamped to the
    // list's ends.
    auto at = std::lower_bound(kSides.begin(), kSides.end(), side_);
    const auto index = std::clamp<std::ptrdiff_t>((at - kSides.begin()) + steps, 0, std::ptrdiff_t(kSides.size()) - 1);
    setThumbnailSide(kSides[std::size_t(index)]);
}

void GalleryWindow::scheduleRebuild()
{
    // Changes within one pass of the event loop give a single rebuild, and a hidden window
    // schedules nothing. rebuild clears the flag, so a direct call in between makes the queued one
    // do nothing.
    if (rebuildPending_ || !isVisible())
        return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (rebuildPending_)
            rebuild();
    });
}

void GalleryWindow::collectSection(const QModelIndex& folder, const QString& title,
                                   std::vector<GalleryView::Tile>& tiles, std::vector<GalleryView::Section>& sections)
{
    const EffectTreeModel& tree = main_.effectTree();
    // before marks where this folder's tiles start, so a section opens only when the folder has at
    // least one effect.
    const std::size_t before = tiles.size();
    for (int row = 0; row < tree.rowCount(folder); ++row) {
        const QModelIndex node = tree.index(row, 0, folder);
        if (tree.kind(node) != NodeKind::Effect)
            continue;
        std::string path = tree.CheminDuNoeud(node);
        if (!isEffectPath(path))
            continue;
        if (tiles.size() == before)
            sections.push_back({title, int(tiles.size())});
        tiles.push_back({node.data().toString(), fromBytes(path), {}});
        // tiles_ grows in step with the view's tiles, so one index names the same tile in both.
        tiles_.push_back({std::move(path), QPersistentModelIndex(node)});
    }
    // Subfolders come after the folder's own effects, depth first. Each becomes its own section,
    // titled by its path from the shown folder.
    if (!subFolders_->isChecked())
        return;
    for (int row = 0; row < tree.rowCount(folder); ++row) {
        const QModelIndex node = tree.index(row, 0, folder);
        if (tree.kind(node) == NodeKind::Folder)
            collectSection(node,
                           title.isEmpty() ? node.data().toString() : title + QLatin1Char('/') + node.data().toString(),
                           tiles, sections);
    }
}

void GalleryWindow::collectTiles(const QModelIndex& folder, std::vector<GalleryView::Tile>& tiles,
                                 std::vector<GalleryView::Section>& sections)
{
    tiles_.clear();
    // Tile 0 has an empty path and no node.
    tiles_.push_back({});
    tiles.push_back({QStringLiteral("Sans effet"), QStringLiteral("La photo sans effet"), {}});
    sections.push_back({QString(), 0});
    if (folder.isValid())
        collectSection(folder, QString(), tiles, sections);
    // The first folder's own effects join the photo's section.
    if (sections.size() > 1 && sections[1].title.isEmpty())
        sections.erase(sections.begin() + 1);
}

void GalleryWindow::rebuild()
{
    rebuildPending_ = false;
    // An invalid folder_ is taken again from the tree's current node.
    if (!folder_.isValid())
        folder_ = folderOf(main_.TreeView1->currentIndex());
    // What was at the top of the screen stays there when it is still shown.
    const int top = view_->tileCount() > 0 ? view_->firstVisibleTile() : -1;
    // The top tile is remembered by its path, because indexes change with the new list.
    const std::string topPath = top >= 0 && top < tileCount() ? tiles_[std::size_t(top)].path : std::string();
    const int scroll = view_->verticalScrollBar()->value();

    std::vector<GalleryView::Tile> tiles;
    std::vector<GalleryView::Section> sections;
    collectTiles(folder_, tiles, sections);

    // The photo is sampled once at the current side, and this sample feeds both tile 0 and the
    // workers.
    auto shown = std::make_shared<TBitmap32>();
    sampleAsShown(main_.Image321->Bitmap(), side_, *shown);
    original_ = opaqueImage(*shown);
    shown_ = shown;
    // The thumbnails of the former list are dropped, since they were made at another side or for
    // other tiles.
    kept_.clear();
    ages_.clear();
    keptBytes_ = 0;
    made_ = 0;
    if (!workers_) {
        // Results still queued from workers stopped before are told apart by
        // their workers' number.
        const std::uint64_t workers = ++workersMade_;
        workers_ = std::make_unique<ThumbnailWorkers>(
            0, [this, workers](std::uint64_t generation, std::size_t index, Thumbnail& made) {
                // On a worker's thread: the picture is turned into an image here,
                // and handed to the window's thread.
                QImage picture = made.failure.empty() ? opaqueImage(made.picture) : QImage();
                QMetaObject::invokeMethod(
                    this,
                    [this, workers, generation, index, picture = std::move(picture),
                     reason = QString::fromStdString(made.reason), failure = QString::fromStdString(made.failure)] {
                        // Results from workers replaced since, or reset by a close, are dropped.
                        // keep then drops results of an older generation.
                        if (workers == workersMade_ && workers_)
                            keep(generation, int(index), picture, reason, failure);
                    },
                    Qt::QueuedConnection);
            });
    }
    std::vector<std::string> paths;
    paths.reserve(tiles_.size());
    for (const TileEffect& tile : tiles_)
        paths.push_back(tile.path);
    // keep compares the generation returned here with each result's.
    generation_ = workers_->restart(std::move(paths), shown_, rendering_);

    // The box takes the sample's size, but never less than 64×48.
    const QSize box(std::max(shown->Width(), 64), std::max(shown->Height(), 48));
    view_->setTiles(std::move(tiles), std::move(sections), box);
    // When the top path is gone, the old scroll value is set instead, and the scroll bar clamps it
    // to the new range.
    const auto sameTop = std::find_if(tiles_.begin(), tiles_.end(),
                                      [&](const TileEffect& tile) { return !topPath.empty() && tile.path == topPath; });
    if (sameTop != tiles_.end())
        view_->scrollToTop(int(sameTop - tiles_.begin()));
    else
        view_->verticalScrollBar()->setValue(scroll);
    // Moves the current tile to the tree's selection in the new list.
    treeSelectionChanged(main_.TreeView1->currentIndex());
    updateTitle();
    wantVisibleFirst();
}

void GalleryWindow::updateTitle()
{
    QString name = folder_.isValid() ? folder_.data().toString() : QString();
    // Trailing slashes are dropped before the last part is taken: "a/b/" gives "b". A name of just
    // "/" gives an empty last part, and so the plain title.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/')))
        name.chop(1);
    const QString last = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    setWindowTitle(last.isEmpty() ? QStringLiteral("Planche des effets")
                                  : QStringLiteral("Planche des effets — ") + last);
}

void GalleryWindow::wantVisibleFirst()
{
    if (!workers_ || tiles_.empty())
        return;
    const auto [first, end] = view_->visibleTiles();
    // The bytes of one thumbnail at 4 bytes a pixel, at least 1 so that the division below is
    // defined.
    const std::size_t tileBytes =
        std::max<std::size_t>(1, std::size_t(shown_->Width()) * std::size_t(shown_->Height()) * 4);
    // As many tiles as the cache budget holds are considered, but never fewer than the screen
    // shows.
    const std::size_t capacity = std::max<std::size_t>(std::size_t(end - first), kCacheBytes / tileBytes);
    std::vector<std::size_t> order;
    std::size_t counted = 0;
    const auto add = [&](int tile) {
        ++counted;
        const auto kept = kept_.find(tile);
        if (kept != kept_.end()) {
            // splice moves the entry to the end without invalidating the iterator kept_ holds.
            ages_.splice(ages_.end(), ages_, kept->second.age); // seen again: kept longest
            return;
        }
        // Failed tiles are not asked again, but they still count, so the walk does not reach
        // further on their account.
        if (view_->tile(tile).reason.isEmpty())
            order.push_back(std::size_t(tile));
    };
    for (int tile = first; tile < end; ++tile)
        add(tile);
    // Then outwards, one below and one above in turn, as far as the cache holds.
    for (int below = end, above = first - 1; counted < capacity && (below < tileCount() || above >= 0);) {
        if (below < tileCount())
            add(below++);
        if (above >= 0 && counted < capacity)
            add(above--);
    }
    workers_->want(std::move(order));
}

void GalleryWindow::keep(std::uint64_t generation, int tile, QImage picture, const QString& reason,
                         const QString& failure)
{
    // Results of an old generation, for tile 0, or past the list are ignored.
    if (generation != generation_ || tile <= 0 || tile >= tileCount())
        return;
    // Counts failures as well as pictures.
    ++made_;
    if (!failure.isEmpty()) {
        view_->setReason(tile, reason, fromBytes(tiles_[std::size_t(tile)].path) + QLatin1Char('\n') + failure);
        emit tileMade(tile);
        return;
    }
    keptBytes_ += std::size_t(picture.sizeInBytes());
    ages_.push_back(tile);
    // The entry stores its place in ages_, so wantVisibleFirst can move it in constant time.
    kept_[tile] = {std::move(picture), std::prev(ages_.end())};
    // Over the budget: the thumbnails seen longest ago go, never one on screen.
    const auto [first, end] = view_->visibleTiles();
    while (keptBytes_ > kCacheBytes && !ages_.empty()) {
        const int oldest = ages_.front();
        // Stopping at an on-screen tile can leave the cache over budget until that tile scrolls
        // away.
        if (oldest >= first && oldest < end)
            break;
        ages_.pop_front();
        const auto gone = kept_.find(oldest);
        keptBytes_ -= std::size_t(gone->second.picture.sizeInBytes());
        kept_.erase(gone);
        // The workers are told that this tile is no longer kept.
        workers_->forget(std::size_t(oldest));
    }
    view_->updateTile(tile);
    emit tileMade(tile);
}

void GalleryWindow::chooseTile(int tile)
{
    if (tile == 0) {
        // The photo without effect, as the cancel gives it; the root node it
        // selects leaves the gallery on its folder.
        cancelling_ = true;
        main_.Bt_AnnuleEffet->click();
        cancelling_ = false;
        view_->setCurrentTile(0);
        return;
    }
    const QPersistentModelIndex& node = tiles_[std::size_t(tile)].node;
    // A node removed from the tree since the list was built has an invalid persistent index, and
    // then nothing happens.
    if (!node.isValid())
        return;
    // Every parent is expanded so that the node can be shown and scrolled to.
    for (QModelIndex above = node.parent(); above.isValid(); above = above.parent())
        main_.TreeView1->expand(above);
    main_.TreeView1->setCurrentIndex(node);
    main_.TreeView1->scrollTo(node);
}

void GalleryWindow::treeSelectionChanged(const QModelIndex& current)
{
    if (!isVisible() || !current.isValid() || cancelling_)
        return;
    if (current == folder_) {
        view_->setCurrentTile(0);
        return;
    }
    // A linear search over the tiles; tile 0 is skipped because it has no node.
    for (std::size_t tile = 1; tile < tiles_.size(); ++tile) {
        if (tiles_[tile].node == current) {
            view_->setCurrentTile(int(tile));
            return;
        }
    }
    const QModelIndex folder = folderOf(current);
    // A node outside the shown tiles moves the gallery to that node's folder, and the rebuild
    // happens later.
    if (folder != folder_) {
        folder_ = folder;
        scheduleRebuild();
    }
}

} // namespace teintelle
