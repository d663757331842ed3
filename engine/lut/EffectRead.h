#pragma once

#include "lut/AppliedEffect.h"
#include "lut/LutTable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace teintelle {

// What reading an effect's file came to, in the four cases every reader of
// effects (the window, each command of teintelle-cli) tells apart.
enum class EffectReadOutcome {
    Loaded,    // the table and its size hold the effect
    Missing,   // no regular file at the path; nothing changed
    Structure, // the size or the data was not found (the notice box's case)
    Failed,    // an error was raised while reading (the error box's case)
};

struct EffectRead {
    EffectReadOutcome outcome = EffectReadOutcome::Missing;
    // Structure: the notice text; Failed: the error's text, "Mémoire
    // insuffisante" when memory ran out; empty otherwise. UTF-8, as shown.
    std::string message;

    bool loaded() const { return outcome == EffectReadOutcome::Loaded; }
};

// Reads the .cube file at path into the table and its edge size as the
// window reads a selected effect (loadCubeFile), catching what it raises:
// the table and the size are left as loadCubeFile leaves them.
EffectRead readEffectFile(const std::string& path, LutTable& table, std::int32_t& size);

// An effect read and made ready to apply, in one rendering.
struct EffectLoad {
    EffectRead read;
    // Set exactly when read.loaded(); shared by everything that applies it.
    std::shared_ptr<const AppliedEffect> effect;
};

// Reads the .cube file at path and makes it ready to apply; never throws.
//
// Rendering::Described: as the window reads a selected effect, into a fresh
// table (readEffectFile), then describedEffect. The outcomes and texts are
// readEffectFile's.
//
// Rendering::Faithful: the author's reading (readAuthorCubeFile), then
// faithfulEffect. It accepts what grading programs write and the described
// reader refuses or misreads (a 1D table, a shaper, a domain, tabs, an
// integer first line) and renders it as its author meant. Outcomes:
//   Missing   no regular file at the path;
//   Structure the file is not a table the author's reading accepts; the
//             message names the line, "ligne 2 : LUT_3D_SIZE attend un
//             nombre entier" (the notice box's case);
//   Failed    the file could not be opened or read (the system's reason),
//             or memory ran out ("Mémoire insuffisante").
EffectLoad readAppliedEffect(const std::string& path, Rendering rendering);

} // namespace teintelle
