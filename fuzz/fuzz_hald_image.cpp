// The Hald image reader (PNG and TIFF) on arbitrary bytes, and the
// recognising rule on the same bytes: an image read gives a copy for the
// window.
#include "common/Error.h"
#include "formats/EffectFormat.h"
#include "formats/EffectImport.h"
#include "formats/HaldImage.h"

#include <cstdint>
#include <string>

using namespace teintelle;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    recogniseEffectFormat(bytes.substr(0, kFormatProbeBytes), "fuzz.png");
    AuthorCube cube;
    try {
        cube = readHaldImage(bytes);
    } catch (const Error&) {
        return 0;
    }
    std::size_t written = 0;
    cube.writeWindowCopy(importSize(cube, 9), [&written](std::string_view piece) { written += piece.size(); });
    return 0;
}
