#pragma once

#include <QByteArray>

#include <memory>

namespace teintelle {

class Preferences;

// What the gallery keeps between runs: its place and size on the screen and
// its thumbnail size. Behind this small interface, so that the gallery does
// not know where it is kept.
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

// The place kept in the user's preferences (keys "planche.geometrie", the
// geometry in base 64, and "planche.vignette"), which must outlive the store.
std::unique_ptr<GalleryPlaceStore> preferencesPlaceStore(Preferences& preferences);

} // namespace teintelle
