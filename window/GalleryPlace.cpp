/*
 * Keeps the gallery's place in the user's preferences under two text keys. load reads the geometry
 * back from base 64 and the thumbnail side as a decimal integer, leaving each at its never-saved
 * value when its key is absent. save writes both back as text. The store holds only a reference to
 * the preferences, which the factory at the bottom hands over.
 */
#include "window/GalleryPlace.h"

#include "settings/Preferences.h"

#include <charconv>
#include <string>

namespace teintelle {

namespace {

constexpr const char* kGeometryKey = "planche.geometrie";
constexpr const char* kSideKey = "planche.vignette";

class PreferencesPlaceStore : public GalleryPlaceStore {
public:
    explicit PreferencesPlaceStore(Preferences& preferences) : preferences_(preferences) {}

    GalleryPlace load() override
    {
        GalleryPlace place;
        if (const auto geometry = preferences_.text(kGeometryKey))
            place.geometry = QByteArray::fromBase64(QByteArray::fromStdString(*geometry));
        if (const auto side = preferences_.text(kSideKey)) {
            int value = 0;
            // The whole text must parse, with no character left over and no overflow. "128" gives
            // 128, while "128px" or an out-of-range number leaves the side at 0, which callers
            // read as never saved.
            const auto [end, error] = std::from_chars(side->data(), side->data() + side->size(), value);
            if (error == std::errc() && end == side->data() + side->size())
                place.thumbnailSide = value; // the gallery keeps it within its own bounds
        }
        return place;
    }

    // A failure to write leaves the gallery where the system puts it next time.
    void save(const GalleryPlace& place) override
    {
        preferences_.set(kGeometryKey, place.geometry.toBase64().toStdString());
        preferences_.set(kSideKey, std::to_string(place.thumbnailSide));
    }

private:
    Preferences& preferences_;
};

} // namespace

std::unique_ptr<GalleryPlaceStore> preferencesPlaceStore(Preferences& preferences)
{
    return std::make_unique<PreferencesPlaceStore>(preferences);
}

} // namespace teintelle
