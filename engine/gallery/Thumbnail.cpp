/*
 * Makes one effect thumbnail. sampleAsShown picks the source pixels a square view would show, and
 * makeThumbnail reads the effect and either applies it to those pixels or records why it could
 * not. On failure the Thumbnail gets both the reader's full message and a short word for a small
 * tile. shortReason may read the file again through checkCubeFile to tell a 1D table from another
 * structural fault.
 */
#include "gallery/Thumbnail.h"

#include "common/Error.h"
#include "common/InputFile.h"
#include "imaging/ViewGeometry.h"
#include "lut/CubeCheck.h"
#include "lut/EffectRead.h"
#include "lut/LutMessages.h"
#include "lut/LutTable.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string_view>
#include <utility>

namespace teintelle {

void sampleAsShown(const TBitmap32& source, std::int32_t viewSide, TBitmap32& shown)
{
    const ViewGeometry view = computeViewGeometry(source.Width(), source.Height(), viewSide, viewSide);
    // An empty view gives a 0x0 picture instead of indexing empty column and row tables.
    if (view.showsNothing()) {
        shown.SetSize(0, 0);
        return;
    }
    shown.SetSize(view.shownWidth, view.shownHeight);
    for (std::int32_t y = 0; y < view.shownHeight; ++y)
        for (std::int32_t x = 0; x < view.shownWidth; ++x)
            shown.pixel(x, y) = source.pixel(view.columns[std::size_t(x)], view.rows[std::size_t(y)]);
}

void applyToThumbnail(const AppliedEffect& effect, const TBitmap32& shown, Thumbnail& thumbnail)
{
    try {
        // Passes one thread, so the effect runs on the calling thread only.
        effect.apply(shown, thumbnail.picture, 1);
    } catch (const std::bad_alloc&) {
        thumbnail.failure = lutmsg::kOutOfMemory;
        thumbnail.reason = "mémoire";
    } catch (const std::exception& error) {
        thumbnail.failure = error.what();
        thumbnail.reason = "mémoire"; // the surface's only error
    }
}

namespace {

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& text, std::string_view start) { return text.rfind(start, 0) == 0; }

// A file that reads but gives no table, in a word: a 1D table is the usual
// case among effects found on the web, so it is named; the check is only
// run on such a failure.
std::string malformedReason(const std::string& path)
{
    try {
        const CubeCheck check = checkCubeFile(path);
        const bool oneD =
            std::any_of(check.departures.begin(), check.departures.end(),
                        [](const CubeDepartureLine& line) { return line.kind == CubeDeparture::Table1D; });
        return oneD ? "table 1D" : "structure";
    } catch (const std::exception&) {
        return "structure";
    }
}

} // namespace

std::string failureOf(const EffectRead& read)
{
    return read.outcome == EffectReadOutcome::Missing ? "Fichier introuvable" : read.message;
}

std::string shortReason(const std::string& path, const EffectRead& read)
{
    switch (read.outcome) {
    case EffectReadOutcome::Loaded:
        return {};
    case EffectReadOutcome::Missing:
        return "introuvable";
    case EffectReadOutcome::Structure:
        return malformedReason(path);
    case EffectReadOutcome::Failed:
        if (read.message == lutmsg::kOutOfMemory)
            return "mémoire";
        // Open and read failures are told apart only by the message's prefix.
        if (startsWith(read.message, "Impossible d'ouvrir") || startsWith(read.message, kReadError))
            return "illisible";
        return malformedReason(path); // the reader stopped on the data
    }
    // Reached only for an outcome outside the four handled cases.
    return {};
}

void makeThumbnail(const std::string& path, const TBitmap32& shown, Rendering rendering, Thumbnail& thumbnail)
{
    const EffectLoad load = readAppliedEffect(path, rendering);
    if (load.effect != nullptr) {
        applyToThumbnail(*load.effect, shown, thumbnail);
        return;
    }
    thumbnail.failure = failureOf(load.read);
    thumbnail.reason = shortReason(path, load.read);
}

} // namespace teintelle
