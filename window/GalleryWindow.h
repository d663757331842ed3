#pragma once

#include "gallery/ThumbnailWorkers.h"
#include "window/GalleryView.h"
#include "imaging/TBitmap32.h"
#include "lut/AppliedEffect.h"

#include <QImage>
#include <QPersistentModelIndex>
#include <QWidget>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class QCheckBox;

namespace teintelle {

class GalleryPlaceStore;
class TFen_Teintelle;

// "Planche des effets": every effect of a folder of the main window's tree
// on the shown photo at once, in a top-level window of its own. A tile is the
// large view's nearest-pixel sampling of the quarter picture processed by the
// effect, made on worker threads from the quarter picture already decoded,
// nearest to the screen first. Choosing a tile selects its node in the main
// window's tree, which applies it as any selection does.
class GalleryWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSmallestSide = 96;
    static constexpr int kLargestSide = 512;
    static constexpr int kDefaultSide = 160;
    // The thumbnails kept: those on screen, then the nearest, within this.
    static constexpr std::size_t kCacheBytes = std::size_t(64) << 20;

    GalleryWindow(TFen_Teintelle& main, Rendering rendering, std::unique_ptr<GalleryPlaceStore> place,
                  QWidget* parent = nullptr);
    ~GalleryWindow() override;

    // The main window's photo, folder or rendering changed: the tiles are
    // made again, the scroll position kept where it can be.
    void photoChanged();
    void setRendering(Rendering rendering);
    // Shows the folder of the tree's selected node.
    void followTree();

    // For the tests and the benchmark.
    GalleryView& view() { return *view_; }
    QCheckBox& subFolders() { return *subFolders_; }
    int tileCount() const;
    // The thumbnail of a tile when it is made and kept; a null image otherwise.
    QImage tilePicture(int tile) const;
    // The effect's file of a tile (empty for the photo without effect).
    const std::string& tilePath(int tile) const { return tiles_[std::size_t(tile)].path; }
    QString tileReason(int tile) const;
    int thumbnailSide() const { return side_; }
    void setThumbnailSide(int side);
    std::size_t tilesMade() const { return made_; }
    // Grows each time the tiles are made again.
    std::uint64_t generation() const { return generation_; }
    std::size_t workerThreads() const { return workers_ ? workers_->threadCount() : 0; }

signals:
    void tileMade(int tile);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TileEffect {
        std::string path;           // empty for the photo without effect
        QPersistentModelIndex node; // the tree's node of the effect
    };
    struct Kept {
        QImage picture;
        std::list<int>::iterator age;
    };

    void scheduleRebuild();
    void rebuild();
    void collectTiles(const QModelIndex& folder, std::vector<GalleryView::Tile>& tiles,
                      std::vector<GalleryView::Section>& sections);
    void collectSection(const QModelIndex& folder, const QString& title, std::vector<GalleryView::Tile>& tiles,
                        std::vector<GalleryView::Section>& sections);
    QModelIndex folderOf(const QModelIndex& node) const;
    void wantVisibleFirst();
    void keep(std::uint64_t generation, int tile, QImage picture, const QString& reason, const QString& failure);
    void chooseTile(int tile);
    void zoom(int steps);
    void treeSelectionChanged(const QModelIndex& current);
    void savePlace();
    void updateTitle();

    TFen_Teintelle& main_;
    Rendering rendering_;
    std::unique_ptr<GalleryPlaceStore> place_;
    QCheckBox* subFolders_ = nullptr;
    GalleryView* view_ = nullptr;
    int side_ = kDefaultSide;

    QPersistentModelIndex folder_;
    std::vector<TileEffect> tiles_;
    QImage original_; // the photo without effect, the first tile
    std::shared_ptr<const TBitmap32> shown_;

    std::uint64_t generation_ = 0;
    std::unordered_map<int, Kept> kept_;
    std::list<int> ages_; // least recently painted first
    std::size_t keptBytes_ = 0;
    std::size_t made_ = 0;
    bool rebuildPending_ = false;
    bool cancelling_ = false; // "Sans effet" chosen: the cancel runs
    std::uint64_t workersMade_ = 0;
    std::unique_ptr<ThumbnailWorkers> workers_; // while the gallery is open
};

} // namespace teintelle
