#pragma once
// The compositing formats (.3dl, .csp, .spi3d, .spi1d), read by OpenColorIO
// as compositing and grading programs mean them, and turned into the
// author's reading of an effect: OpenColorIO's own tables where they map
// onto a shaper and a 3D table with their input domains, the effect baked on
// a lattice by OpenColorIO's processor where they do not.

#include "formats/EffectFormat.h"
#include "lut/AuthorCube.h"

#include <string>
#include <string_view>

namespace teintelle {

// The lattice a transform OpenColorIO holds in a form the author's reading
// cannot (a full matrix, say) is baked on.
constexpr int kBakedSize = 65;

// Reads `text` as a file of `format` named `name` (for the messages).
// Throws Error with a French message, naming the line where the check
// before OpenColorIO finds the fault.
AuthorCube readOcioEffect(std::string_view text, EffectFormat format, const std::string& name);
AuthorCube readOcioEffectFile(const std::string& path, EffectFormat format);

// Whether the last read was baked on a lattice rather than mapped from
// OpenColorIO's tables (for the tests and the import's report).
struct OcioReading {
    AuthorCube cube;
    bool baked = false;
};
OcioReading readOcioEffectDetailed(std::string_view text, EffectFormat format, const std::string& name);

} // namespace teintelle
