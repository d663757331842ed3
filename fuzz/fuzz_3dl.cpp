// The .3dl reader (OpenColorIO's, behind the checks it leaves out).
#include "FuzzOcio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return teintelle::fuzz::readOcioFormat(data, size, teintelle::EffectFormat::ThreeDL);
}
