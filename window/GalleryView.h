#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <QVector>

#include <functional>
#include <vector>

namespace teintelle {

// The gallery's grid: sections of tiles, each tile a thumbnail box with a
// name beneath, painted by the view itself so that ten thousand tiles cost
// no more than the few on screen. It holds the tiles' texts and asks its
// owner for the pictures of the tiles it paints.
class GalleryView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Tile {
        QString name;    // beneath the box
        QString tooltip; // the path, and the failure when there is one
        QString reason;  // a failure in a word or two, shown in the box
    };
    struct Section {
        QString title; // none for the first one
        int firstTile = 0;
    };

    explicit GalleryView(QWidget* parent = nullptr);

    // The tiles, in sections, and the size of every thumbnail box; the
    // current tile and the scroll position are kept where they can be.
    void setTiles(std::vector<Tile> tiles, std::vector<Section> sections, QSize box);
    // The picture of a tile, or none yet: the view asks through this.
    void setPictureSource(std::function<const QImage*(int tile)> source) { picture_ = std::move(source); }
    void setReason(int tile, const QString& reason, const QString& tooltip);
    void updateTile(int tile);

    int tileCount() const { return int(tiles_.size()); }
    const Tile& tile(int index) const { return tiles_[std::size_t(index)]; }
    int currentTile() const { return current_; }
    void setCurrentTile(int tile);
    // The first and one past the last tile at least partly on screen.
    std::pair<int, int> visibleTiles() const;
    // The tile at the top of the screen, and a scroll that puts it there again.
    int firstVisibleTile() const { return visibleTiles().first; }
    void scrollToTop(int tile);
    QRect tileBox(int tile) const; // in the viewport's coordinates

signals:
    void activated(int tile);      // click, Enter
    void visibleTilesChanged();    // scrolled, resized, new tiles
    void zoomRequested(int steps); // Ctrl + wheel

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void layoutTiles();
    int tileAt(QPoint viewportPoint) const;
    // The tile in the row `rows` rows away (negative: above) nearest in x.
    int tileRowsAway(int from, int rows) const;
    int tileAtHeight(int from, int y) const;
    void ensureVisible(int tile);

    std::vector<Tile> tiles_;
    std::vector<Section> sections_;
    std::vector<QPoint> positions_; // top-left of each box, in content coordinates
    std::vector<int> titleTops_;    // of each section, -1 without a title
    QSize box_{96, 64};
    int left_ = 0; // of the first column
    int labelHeight_ = 0;
    int titleHeight_ = 0;
    int contentHeight_ = 0;
    int current_ = -1;
    std::function<const QImage*(int)> picture_;
};

} // namespace teintelle
