/*
 * Reads an effect file of any recognised format into an AuthorCube, dispatching by format to the
 * .cube, Hald image or OpenColorIO readers. It also describes the result for the tool: its format,
 * its table sizes and the lattice edge the import writes.
 */
#include "formats/EffectImport.h"

#include "formats/FormatMessages.h"
#include "formats/HaldImage.h"
#include "formats/OcioEffect.h"
#include "lut/CubeNumbers.h"

#include <string>

#include <algorithm>

namespace teintelle {

void fillWindowBytes(AuthorTable& table)
{
    // Each stored value is first clipped to 0..1 in long double and then passed through
    // cube::storedChannel, one stored value per table value.
    table.bytes.resize(table.values.size());
    for (std::size_t i = 0; i < table.values.size(); ++i)
        table.bytes[i] = cube::storedChannel(std::clamp(static_cast<long double>(table.values[i]), 0.0L, 1.0L));
}

AuthorCube readEffectAsAuthored(const std::string& path, EffectFormat format)
{
    switch (format) {
    case EffectFormat::Cube:
        return readAuthorCubeFile(path);
    case EffectFormat::HaldImage:
        return readHaldImageFile(path);
    case EffectFormat::ThreeDL:
    case EffectFormat::Csp:
    case EffectFormat::Spi3d:
    case EffectFormat::Spi1d:
        return readOcioEffectFile(path, format);
    case EffectFormat::Unknown:
        break;
    }
    throw NotALook(formatmsg::kNotALook);
}

AuthorCube readEffectAsAuthored(const std::string& path)
{
    return readEffectAsAuthored(path, recogniseEffectFile(path));
}

std::string effectDescription(EffectFormat format, const AuthorCube& cube)
{
    std::string text = effectFormatName(format);
    if (format == EffectFormat::HaldImage)
        for (int level = kHaldLowestLevel; level <= kHaldHighestLevel; ++level)
            if (level * level == cube.cube.size)
                text += " de niveau " + std::to_string(level);
    return text;
}

std::string effectSizes(const AuthorCube& cube)
{
    std::string text;
    if (cube.cube.present())
        text = "table 3D de " + std::to_string(cube.cube.size) + " de côté";
    if (cube.shaper.present())
        text += std::string(text.empty() ? "table 1D" : ", table 1D d'entrée") + " de "
                + std::to_string(cube.shaper.size) + " entrées";
    if (!cube.shaper.plainDomain() || !cube.cube.plainDomain())
        text += ", domaine d'entrée autre que 0..1";
    return text;
}

int importSize(const AuthorCube& cube, int requested)
{
    // The table's own lattice is kept only for a 3D table of at most 65 on a side that
    // windowReadsAsIs accepts: a 33 table the window reads as is keeps 33, while a 129 table with
    // requested 0 gives 65.
    if (cube.cube.present() && cube.cube.size <= kImportKeptSize && cube.windowReadsAsIs(cube.cube.size))
        return cube.cube.size;
    return requested != 0 ? requested : kImportKeptSize;
}

} // namespace teintelle
