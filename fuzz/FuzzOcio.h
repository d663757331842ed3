#pragma once
// One compositing format's reader on arbitrary bytes: OpenColorIO reads
// files, so the reader writes the bytes to a temporary file of its own. An
// effect read must give a copy for the window.
#include "common/Error.h"
#include "formats/EffectImport.h"
#include "formats/OcioEffect.h"

#include <cstdint>
#include <string>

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
    cube.writeWindowCopy(importSize(cube, 0), [&written](std::string_view piece) { written += piece.size(); });
    return 0;
}

} // namespace teintelle::fuzz
