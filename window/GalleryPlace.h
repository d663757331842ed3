#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace teintelle {

// What the gallery keeps between runs: its place and size on the screen and
// its thumbnail size. Kept behind this small interface so that the store can
// become the program's preferences store without touching the gallery.
struct GalleryPlace {
    QByteArray geometry;   // QWidget::saveGeometry; empty: never saved
    int thumbnailSide = 0; // 0: never saved
};

class GalleryPlaceStore {
public:
    virtual ~GalleryPlaceStore() = default;
    virtual GalleryPlace load() = 0;
    virtual void save(const GalleryPlace& place) = 0;
};

// The user's configuration folder, $XDG_CONFIG_HOME/teintelle/ (by default
// ~/.config/teintelle/), file "planche.conf"; never the program's folder.
std::unique_ptr<GalleryPlaceStore> userConfigPlaceStore();

// The file that store uses.
QString userConfigPlaceFile();

} // namespace teintelle
