#pragma once
// One effect's thumbnail: the effect read from its file, as a first selection
// after start-up reads it, and applied to the pixels a square view of the
// thumbnail's size shows of the photo's quarter picture. An effect maps each
// pixel on its own, so this is exactly the view of the effect applied to the
// whole picture, for a fraction of the work.

#include "imaging/TBitmap32.h"
#include "lut/AppliedEffect.h"
#include "lut/EffectRead.h"

#include <cstdint>
#include <memory>
#include <string>

namespace teintelle {

// The pixels of the source that a view of viewSide x viewSide shows, shrunk
// to fit and sampled at the nearest pixel as the window's views do.
void sampleAsShown(const TBitmap32& source, std::int32_t viewSide, TBitmap32& shown);

struct Thumbnail {
    TBitmap32 picture;   // the thumbnail, when the effect was applied
    std::string failure; // why not, otherwise: the reader's message
    std::string reason;  // the same in a word or two, for a small tile (the gallery's)
};

// Applies the effect to the shown pixels on the calling thread.
void applyToThumbnail(const AppliedEffect& effect, const TBitmap32& shown, Thumbnail& thumbnail);

// Why a reading gave no effect: the reader's message ("Fichier introuvable"
// for a missing file).
std::string failureOf(const EffectRead& read);

// The same in a word or two for a small tile ("introuvable", "table 1D",
// "structure", "mémoire", "illisible"). Telling a 1D table from another
// fault reads the file again, so only the gallery, which shows it, asks.
std::string shortReason(const std::string& path, const EffectRead& read);

// Reads and applies: the whole making of one thumbnail, into a fresh one.
void makeThumbnail(const std::string& path, const TBitmap32& shown, Rendering rendering, Thumbnail& thumbnail);

} // namespace teintelle
