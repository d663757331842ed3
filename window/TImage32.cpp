#include "window/TImage32.h"

#include "imaging/ViewGeometry.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace teintelle {

namespace {
constexpr QRgb kBackground = 0xFF808080u; // grey 128, 128, 128
}

TImage32::TImage32(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    bitmap_.setChangeHandler([this] {
        ++changes_;
        update();
    });
}

void TImage32::Refresh() { repaint(); }

// Builds the picture at device-pixel size: the grey background everywhere, then the bitmap placed
// by the view geometry, whose rows and columns tables give, for each shown line and column, the
// bitmap row and column it samples.
QImage TImage32::compose(QSize deviceSize) const
{
    QImage buffer(deviceSize, QImage::Format_RGB32);
    buffer.fill(kBackground);
    const ViewGeometry geometry =
        computeViewGeometry(bitmap_.Width(), bitmap_.Height(), deviceSize.width(), deviceSize.height());
    // When the bitmap is empty or the area too small, the grey buffer alone is shown.
    if (geometry.showsNothing())
        return buffer;

    const std::size_t rowBytes = std::size_t(geometry.shownWidth) * sizeof(QRgb);
    for (std::int32_t j = 0; j < geometry.shownHeight; ++j) {
        auto* line = reinterpret_cast<QRgb*>(buffer.scanLine(geometry.top + j)) + geometry.left;
        // When enlarging, several shown lines share one bitmap row, so only the first of them is
        // sampled.
        if (j > 0 && geometry.rows[std::size_t(j)] == geometry.rows[std::size_t(j - 1)]) {
            // Same surface row as the line above: copy it instead of sampling again.
            std::memcpy(line, reinterpret_cast<const QRgb*>(buffer.constScanLine(geometry.top + j - 1)) + geometry.left,
                        rowBytes);
            continue;
        }
        const TColor32* source = bitmap_.Bits() + std::size_t(geometry.rows[std::size_t(j)]) * std::size_t(bitmap_.Width());
        for (std::int32_t i = 0; i < geometry.shownWidth; ++i)
            line[i] = source[geometry.columns[std::size_t(i)]] | 0xFF000000u; // alpha ignored
    }
    return buffer;
}

// The buffer is composed at device pixels and then tagged with the ratio, so that on a
// high-density screen the photo is not sampled at logical size and scaled up blurred. Badge and
// note are painted over it afterwards, in that order.
void TImage32::paintEvent(QPaintEvent*)
{
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
    QImage buffer = compose(deviceSize);
    buffer.setDevicePixelRatio(ratio);
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), buffer);
    paintBadge(painter);
    paintNote(painter);
}

void TImage32::showNote(const QString& text, int milliseconds)
{
    // The timer is made on the first note. A later note restarts it, so the newest text gets its
    // full time.
    if (noteTimer_ == nullptr) {
        noteTimer_ = new QTimer(this);
        noteTimer_->setSingleShot(true);
        connect(noteTimer_, &QTimer::timeout, this, [this] {
            note_.clear();
            update();
        });
    }
    note_ = text;
    noteTimer_->start(milliseconds);
    update();
}

void TImage32::setBadge(const QString& text)
{
    badge_ = text;
    update();
}

// White text on a dark band, legible over any photo; elided to the width.
void TImage32::paintNote(QPainter& painter) const
{
    if (note_.isEmpty())
        return;
    painter.save();
    painter.setFont(font());
    const QFontMetrics metrics(font());
    const int band = metrics.height() + 6;
    const QRect area(0, height() - band, width(), band);
    painter.fillRect(area, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    painter.drawText(area.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(note_, Qt::ElideMiddle, area.width() - 8));
    painter.restore();
}

void TImage32::paintBadge(QPainter& painter) const
{
    if (badge_.isEmpty())
        return;
    QFont small = font();
    // One pixel smaller than the widget font when that has a pixel size, else 10, and never below
    // 9.
    small.setPixelSize(std::max(9, small.pixelSize() > 0 ? small.pixelSize() - 1 : 10));
    const QFontMetrics metrics(small);
    const QSize size(metrics.horizontalAdvance(badge_) + 8, metrics.height() + 2);
    const QRect area(QPoint(width() - size.width() - 3, 3), size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 150));
    painter.drawRoundedRect(area, 3, 3);
    painter.setFont(small);
    painter.setPen(QColor(255, 214, 120));
    painter.drawText(area, Qt::AlignCenter, badge_);
    painter.restore();
}

void TImage32::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the left button emits the signal, and the event still goes on to QWidget.
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace teintelle
