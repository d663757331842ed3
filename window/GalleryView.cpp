/*
 * Lays out and paints a vertically scrolling grid of tiles by itself. setTiles stores the tiles
 * and sections, and layoutTiles turns them into content positions and a scroll range. Painting,
 * hit tests and key moves all work from those positions minus the scroll value. Positions grow
 * with the tile index, so visibleTiles finds the on-screen range by binary search, and painting
 * touches only those tiles. Pictures come from the owner's callback at paint time. Scrolling,
 * resizing and each relayout emit visibleTilesChanged, so the owner can fetch what is now shown.
 */
#include "window/GalleryView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace teintelle {

namespace {

constexpr int kMargin = 10;
constexpr int kGap = 12;
constexpr QRgb kPending = 0xFF333333;
constexpr QRgb kFailed = 0xFF3A3A3A;
constexpr QRgb kReason = 0xFFFF9A8A;

} // namespace

GalleryView::GalleryView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("PlancheGrille"));
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // paintEvent fills its whole exposed rectangle first, so Qt need not clear the viewport before
    // each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void GalleryView::setTiles(std::vector<Tile> tiles, std::vector<Section> sections, QSize box)
{
    tiles_ = std::move(tiles);
    sections_ = std::move(sections);
    box_ = box;
    // A current tile past the end of the new list moves to the last tile. With no current tile and
    // some tiles, the first becomes current. An empty list leaves -1.
    if (current_ >= int(tiles_.size()))
        current_ = int(tiles_.size()) - 1;
    if (current_ < 0 && !tiles_.empty())
        current_ = 0;
    layoutTiles();
}

void GalleryView::setReason(int tile, const QString& reason, const QString& tooltip)
{
    if (tile < 0 || tile >= tileCount())
        return;
    tiles_[std::size_t(tile)].reason = reason;
    tiles_[std::size_t(tile)].tooltip = tooltip;
    updateTile(tile);
}

void GalleryView::updateTile(int tile)
{
    const QRect box = tileBox(tile);
    // The 3-pixel margin covers the highlight frame drawn around the box, and labelHeight_ covers
    // the name beneath, so both are repainted with the tile.
    viewport()->update(box.adjusted(-3, -3, 3, 3 + labelHeight_));
}

void GalleryView::layoutTiles()
{
    const QFontMetrics metrics(font());
    labelHeight_ = metrics.height() + 6;
    titleHeight_ = metrics.height() + 14;
    const int cell = box_.width() + kGap;
    // For example, a box 96 wide gives a cell of 108. A viewport 600 wide then fits (600 - 20 +
    // 12) / 108 = 5 columns, and left_ is (600 - 540 + 12) / 2 = 36.
    const int columns = std::max(1, (viewport()->width() - 2 * kMargin + kGap) / cell);
    // The columns centred, the room left over shared on both sides.
    left_ = std::max(kMargin, (viewport()->width() - columns * cell + kGap) / 2);
    const int left = left_;
    positions_.assign(tiles_.size(), QPoint());
    titleTops_.assign(sections_.size(), -1);
    int y = kMargin;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const int first = sections_[s].firstTile;
        // A section runs up to the next section's first tile, so the sections must come in
        // increasing firstTile order.
        const int end = s + 1 < sections_.size() ? sections_[s + 1].firstTile : int(tiles_.size());
        // A section without a title takes no height, and its titleTops_ entry stays -1 so that
        // paintEvent skips it.
        if (!sections_[s].title.isEmpty()) {
            titleTops_[s] = y;
            y += titleHeight_;
        }
        for (int i = first; i < end; ++i) {
            const int k = i - first;
            positions_[std::size_t(i)] =
                QPoint(left + (k % columns) * cell, y + (k / columns) * (box_.height() + labelHeight_ + kGap));
        }
        // Rows are rounded up: 7 tiles in 5 columns take 2 rows.
        const int rows = (end - first + columns - 1) / columns;
        y += rows * (box_.height() + labelHeight_ + kGap);
    }
    contentHeight_ = y + kMargin;
    // Only content taller than the viewport can be scrolled. A shorter content gives a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight_ - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(std::max(8, (box_.height() + labelHeight_) / 3));
    viewport()->update();
    emit visibleTilesChanged();
}

QRect GalleryView::tileBox(int tile) const
{
    if (tile < 0 || tile >= int(positions_.size()))
        return {};
    // Content coordinates minus the scroll value give viewport coordinates. An index out of range
    // gives an empty rectangle.
    return QRect(positions_[std::size_t(tile)] - QPoint(0, verticalScrollBar()->value()), box_);
}

std::pair<int, int> GalleryView::visibleTiles() const
{
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int tileHeight = box_.height() + labelHeight_;
    // positions_ is sorted by y, since tiles go left to right, row by row and section after
    // section. first is the first tile whose box and label end below the top, and end is the first
    // tile that starts at or below the bottom.
    const auto first = std::partition_point(positions_.begin(), positions_.end(),
                                            [&](const QPoint& p) { return p.y() + tileHeight <= top; });
    const auto end = std::partition_point(first, positions_.end(), [&](const QPoint& p) { return p.y() < bottom; });
    return {int(first - positions_.begin()), int(end - positions_.begin())};
}

void GalleryView::scrollToTop(int tile)
{
    if (tile >= 0 && tile < int(positions_.size()))
        verticalScrollBar()->setValue(positions_[std::size_t(tile)].y() - kMargin);
}

void GalleryView::setCurrentTile(int tile)
{
    if (tile < 0 || tile >= tileCount() || tile == current_)
        return;
    // Both the former and the new current tile are repainted, so the frame moves.
    const int before = current_;
    current_ = tile;
    updateTile(before);
    updateTile(current_);
    ensureVisible(current_);
}

void GalleryView::ensureVisible(int tile)
{
    // The box is widened by kMargin above and by the label plus kMargin below. The scroll then
    // moves by just the amount this widened box overflows the viewport, so the name and a margin
    // stay visible.
    const QRect box = tileBox(tile).adjusted(0, -kMargin, 0, labelHeight_ + kMargin);
    if (box.top() < 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + box.top());
    else if (box.bottom() > viewport()->height())
        verticalScrollBar()->setValue(verticalScrollBar()->value() + box.bottom() - viewport()->height());
}

int GalleryView::tileAt(QPoint point) const
{
    // Only tiles on screen are tested, and the hit area includes the name beneath the box.
    const auto [first, end] = visibleTiles();
    for (int i = first; i < end; ++i)
        if (tileBox(i).adjusted(0, 0, 0, labelHeight_).contains(point))
            return i;
    return -1;
}

int GalleryView::tileRowsAway(int from, int rows) const
{
    // Each step walks from the tile reached until y changes, which lands on the nearest end of the
    // next row, and then scans that row for the x closest to the starting column. Ties keep the
    // first tile found. With 5 full columns, Down from tile 7 reaches 10 and picks 12. When no
    // further row exists, the walk stops where it is.
    const int x = positions_[std::size_t(from)].x();
    int at = from;
    for (int step = 0; step < std::abs(rows); ++step) {
        const int y = positions_[std::size_t(at)].y();
        const int direction = rows < 0 ? -1 : 1;
        int i = at;
        while (i >= 0 && i < tileCount() && positions_[std::size_t(i)].y() == y)
            i += direction;
        if (i < 0 || i >= tileCount())
            return at;
        const int rowY = positions_[std::size_t(i)].y();
        int best = i;
        for (int j = i; j >= 0 && j < tileCount() && positions_[std::size_t(j)].y() == rowY; j += direction)
            if (std::abs(positions_[std::size_t(j)].x() - x) < std::abs(positions_[std::size_t(best)].x() - x))
                best = j;
        at = best;
    }
    return at;
}

int GalleryView::tileAtHeight(int from, int y) const
{
    const int x = positions_[std::size_t(from)].x();
    // The first row whose top is at or below y is chosen, and past the last row the last tile is
    // returned. Within that row, the tile nearest the starting column wins.
    auto row = std::partition_point(positions_.begin(), positions_.end(), [&](const QPoint& p) { return p.y() < y; });
    if (row == positions_.end())
        return tileCount() - 1;
    const int rowY = row->y();
    int best = int(row - positions_.begin());
    for (int j = best; j < tileCount() && positions_[std::size_t(j)].y() == rowY; ++j)
        if (std::abs(positions_[std::size_t(j)].x() - x) < std::abs(positions_[std::size_t(best)].x() - x))
            best = j;
    return best;
}

void GalleryView::keyPressEvent(QKeyEvent* event)
{
    // With no tiles or no current tile, keys get the scroll area's default handling.
    if (tiles_.empty() || current_ < 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int page = viewport()->height();
    const int y = positions_[std::size_t(current_)].y();
    int next = current_;
    switch (event->key()) {
    case Qt::Key_Left:
        next = std::max(0, current_ - 1);
        break;
    case Qt::Key_Right:
        next = std::min(tileCount() - 1, current_ + 1);
        break;
    case Qt::Key_Up:
        next = tileRowsAway(current_, -1);
        break;
    case Qt::Key_Down:
        next = tileRowsAway(current_, 1);
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = tileCount() - 1;
        break;
    case Qt::Key_PageUp:
        // A page up that would pass the first row takes tile 0 itself, rather than the tile
        // nearest the column in the first row.
        next = y - page <= positions_.front().y() ? 0 : tileAtHeight(current_, y - page);
        break;
    case Qt::Key_PageDown:
        next = tileAtHeight(current_, y + page);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter reports the current tile without moving it.
        emit activated(current_);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    setCurrentTile(next);
}

void GalleryView::mousePressEvent(QMouseEvent* event)
{
    const int tile = tileAt(event->position().toPoint());
    // Other buttons, and clicks between tiles, get the default handling. A left click on a tile
    // makes it current and reports it.
    if (event->button() != Qt::LeftButton || tile < 0) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setCurrentTile(tile);
    emit activated(tile);
}

void GalleryView::wheelEvent(QWheelEvent* event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // angleDelta counts 120 per usual wheel notch. Each event is counted alone, so a finer
        // delta below one notch gives 0 steps and is dropped. The event is still accepted, so
        // Ctrl+wheel never scrolls.
        const int steps = event->angleDelta().y() / 120;
        if (steps != 0)
            emit zoomRequested(steps);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

bool GalleryView::viewportEvent(QEvent* event)
{
    // Each tile shows its own tooltip, and over empty space any shown tooltip is hidden. Returning
    // true keeps the scroll area from handling the event.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int tile = tileAt(help->pos());
        if (tile >= 0)
            QToolTip::showText(help->globalPos(), tiles_[std::size_t(tile)].tooltip, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void GalleryView::resizeEvent(QResizeEvent* event)
{
    // The visible range is taken before the relayout, while the positions still match what the
    // user saw.
    const auto [top, end] = visibleTiles();
    const bool currentShown = current_ >= top && current_ < end;
    QAbstractScrollArea::resizeEvent(event);
    layoutTiles();
    // The current tile stays on screen when it was; otherwise the top row stays.
    if (currentShown)
        ensureVisible(current_);
    else
        scrollToTop(top);
}

void GalleryView::scrollContentsBy(int, int)
{
    // No pixels are scrolled: the paint works from the scroll value, so a full repaint replaces
    // them.
    viewport()->update();
    emit visibleTilesChanged();
}

void GalleryView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    const int scroll = verticalScrollBar()->value();
    QFont bold = font();
    bold.setBold(true);
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        if (titleTops_[s] < 0)
            continue;
        // A title spans the grid's width, from left_ to the same distance from the right edge.
        const QRect title(left_, titleTops_[s] - scroll, viewport()->width() - 2 * left_, titleHeight_);
        if (!title.intersects(event->rect()))
            continue;
        painter.setFont(bold);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(title.adjusted(0, 4, 0, -4), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(sections_[s].title, Qt::ElideMiddle, title.width()));
    }
    painter.setFont(font());
    const auto [first, end] = visibleTiles();
    for (int i = first; i < end; ++i) {
        const QRect box = tileBox(i);
        const Tile& tile = tiles_[std::size_t(i)];
        // The callback may be unset, or may give null or a null image. The tile then shows its
        // failure reason if it has one, or else the pending fill.
        const QImage* picture = picture_ ? picture_(i) : nullptr;
        if (picture != nullptr && !picture->isNull()) {
            // One thumbnail pixel on one device pixel: the view's own sampling.
            const QSize shown = picture->size() / picture->devicePixelRatio();
            // A picture smaller than the box is centred in it.
            painter.drawImage(
                QPoint(box.x() + (box.width() - shown.width()) / 2, box.y() + (box.height() - shown.height()) / 2),
                *picture);
        } else if (!tile.reason.isEmpty()) {
            painter.fillRect(box, QColor::fromRgb(kFailed));
            painter.setPen(QColor::fromRgb(kReason));
            painter.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWordWrap, tile.reason);
        } else {
            painter.fillRect(box, QColor::fromRgb(kPending));
        }
        if (i == current_) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
            painter.setBrush(Qt::NoBrush);
            // The frame encloses both the box and the name beneath it.
            painter.drawRect(box.adjusted(-2, -2, 1, labelHeight_ + 1));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        // The name sits right under the box and is elided in the middle to fit the box width.
        const QRect label(box.x(), box.bottom() + 1, box.width(), labelHeight_);
        painter.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(tile.name, Qt::ElideMiddle, box.width()));
    }
}

} // namespace teintelle
