#pragma once
// One compositing format's reader on arbitrary bytes: OpenColorIO reads
// files, so the reader writes the bytes to a temporary file of its own. An
// effect read must give a copy for the window.
#include "common/Error.h"
#include "formats/EffectImport.h"
#include "formats/OcioEffect.h"

#include <cstdint>
#include <string>

// OpenColorIO 2.1 (Debian's build) keeps a few hundred bytes when one of
// its XML readers fails on a file it tried as a last resort; those are its
// leaks, not the reader's: the leak check leaves that library's out.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOpenColorIO.so\n"; }

namespace teintelle::fuzz {

inline int readOcioFormat(const std::uint8_t* data, std::size_t size, EffectFormat format)
{
    AuthorCube cube;
    try {
        cube = readOcioEffect(std::string(reinterpret_cast<const char*>(data), size), format, "fuzz");
    } catch (const Error&) {
        return 0;
    }
    std::size_t written = 0;
    // A sampled copy at size 9, as fuzz_cube_fix writes it: the sampling is
    // the import's, and 65 per side would cost a second an input.
    cube.writeWindowCopy(importSize(cube, 9), [&written](std::string_view piece) { written += piece.size(); });
    return 0;
}

} // namespace teintelle::fuzz
