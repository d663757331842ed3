#pragma once
// Any effect file, whatever its format, read as its author meant it: the
// one entry point of the import and of check's description of a file.

#include "common/Error.h"
#include "formats/EffectFormat.h"
#include "lut/AuthorCube.h"

#include <string>

namespace teintelle {

// A file that holds no effect at all (a picture whose sides are no Hald
// image's, a text of no effect format): the import passes over it.
class NotALook : public Error {
public:
    using Error::Error;
};

// The largest lattice the import keeps as it is; a larger one is sampled at
// this size unless asked otherwise.
constexpr int kImportKeptSize = 65;

// Fills the window's bytes of a 3D table from its values (clipped to 0..1,
// stored as the window stores a value).
void fillWindowBytes(AuthorTable& table);

// Reads the file in the format the one rule gives it. Throws NotALook for a
// file of no effect format, Error with a French reason for an effect that
// cannot be read.
AuthorCube readEffectAsAuthored(const std::string& path, EffectFormat format);
AuthorCube readEffectAsAuthored(const std::string& path);

// The format and what it holds, as the tool names them: "image Hald de
// niveau 8", ".3dl", ...
std::string effectDescription(EffectFormat format, const AuthorCube& cube);

// The sizes of the effect's tables: "table 3D de 17 de côté, table 1D
// d'entrée de 1024 entrées".
std::string effectSizes(const AuthorCube& cube);

// The edge of the copy the import writes: a 3D table alone over 0..1 keeps
// its own lattice up to kImportKeptSize; a larger one, and any effect with
// a shaper or an input domain (sampled, the shaper's curve between the
// lattice's points lost), is written at `requested` (0: kImportKeptSize).
int importSize(const AuthorCube& cube, int requested);

} // namespace teintelle
