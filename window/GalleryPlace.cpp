#include "window/GalleryPlace.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace teintelle {

namespace {

class ConfigFilePlaceStore : public GalleryPlaceStore {
public:
    GalleryPlace load() override
    {
        const QSettings file(userConfigPlaceFile(), QSettings::IniFormat);
        return {file.value(QStringLiteral("planche/geometrie")).toByteArray(),
                file.value(QStringLiteral("planche/vignette"), 0).toInt()};
    }

    void save(const GalleryPlace& place) override
    {
        QDir().mkpath(QFileInfo(userConfigPlaceFile()).absolutePath());
        QSettings file(userConfigPlaceFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("planche/geometrie"), place.geometry);
        file.setValue(QStringLiteral("planche/vignette"), place.thumbnailSide);
        file.sync(); // a failure to write leaves the gallery where the system puts it next time
    }
};

} // namespace

QString userConfigPlaceFile()
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QStringLiteral("/teintelle/planche.conf");
}

std::unique_ptr<GalleryPlaceStore> userConfigPlaceStore() { return std::make_unique<ConfigFilePlaceStore>(); }

} // namespace teintelle
