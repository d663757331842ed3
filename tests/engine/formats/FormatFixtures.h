#pragma once
// Shared by the format tests: the effect a copy written for the window
// holds, read back as the author's reading, and the 8-bit levels it is
// compared over.

#include "formats/EffectImport.h"
#include "lut/AuthorCube.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace teintelle::test {

// The copy the import writes for `cube`, read back.
inline AuthorCube importedCopy(const AuthorCube& cube, int requested = 0)
{
    std::string text;
    cube.writeWindowCopy(importSize(cube, requested), [&text](std::string_view piece) { text += piece; });
    std::istringstream in(text);
    return readAuthorCube(in);
}

// Every 8-bit grey and a 17³ spread of colours, in 0..1.
inline std::vector<CubeRgb> comparedColours()
{
    std::vector<CubeRgb> colours;
    for (int v = 0; v < 256; ++v)
        colours.push_back({v / 255.0, v / 255.0, v / 255.0});
    for (int b = 0; b < 17; ++b)
        for (int g = 0; g < 17; ++g)
            for (int r = 0; r < 17; ++r)
                colours.push_back({r / 16.0, g / 16.0, b / 16.0});
    return colours;
}

// The largest difference, in 8-bit levels, between two effects over the
// compared colours, both clipped to 0..1.
inline double largestLevelDifference(const std::function<CubeRgb(const CubeRgb&)>& one,
                                     const std::function<CubeRgb(const CubeRgb&)>& other)
{
    double largest = 0;
    for (const CubeRgb& colour : comparedColours()) {
        const CubeRgb a = one(colour), b = other(colour);
        for (std::size_t c = 0; c < 3; ++c)
            largest = std::max(largest, std::abs(std::clamp(a[c], 0.0, 1.0) - std::clamp(b[c], 0.0, 1.0)) * 255);
    }
    return largest;
}

} // namespace teintelle::test
