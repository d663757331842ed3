#pragma once

#include "imaging/TBitmap32.h"

#include <QWidget>

class QPainter;
class QTimer;

#include <cstdint>

namespace teintelle {

// An image view: shows its own surface over a grey background, shrunk to fit
// and centred, never enlarged, nearest-pixel sampling, alpha ignored. The
// geometry is worked out in device pixels, so a photo is never blurred by the
// display's scaling.
class TImage32 : public QWidget {
    Q_OBJECT
public:
    explicit TImage32(QWidget* parent = nullptr);

    TBitmap32& Bitmap() { return bitmap_; }
    const TBitmap32& Bitmap() const { return bitmap_; }

    // Redraws the whole view at once, before returning.
    void Refresh();

    // How many times the surface's size or pixels were replaced: what a
    // caller compares to know whether a step changed the view.
    std::uint64_t changeCount() const { return changes_; }

    // The picture the view shows, composed at the given device size.
    QImage compose(QSize deviceSize) const;

    // A short text along the view's bottom edge, gone after the delay: what
    // a finished operation says without a box. Drawn over the picture, never
    // part of the surface.
    void showNote(const QString& text, int milliseconds);
    const QString& note() const { return note_; }
    // A small mark in the top right corner while not empty: a mode in force.
    void setBadge(const QString& text);
    const QString& badge() const { return badge_; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void paintNote(QPainter& painter) const;
    void paintBadge(QPainter& painter) const;

    TBitmap32 bitmap_;
    QString note_;
    QString badge_;
    QTimer* noteTimer_ = nullptr;
    std::uint64_t changes_ = 0;
};

} // namespace teintelle
