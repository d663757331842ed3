#pragma once
// The one rule that tells an effect file's format: its content first (an
// image signature, a format's first line, the shape of its lines), its
// extension second. Every caller (check, import) asks it; nothing else
// decides a format.

#include <cstddef>
#include <string>
#include <string_view>

namespace teintelle {

enum class EffectFormat { Cube, HaldImage, ThreeDL, Csp, Spi3d, Spi1d, Unknown };

// How many first bytes the rule looks at.
constexpr std::size_t kFormatProbeBytes = 4096;

// The format of a file whose first bytes (up to kFormatProbeBytes) are
// `head` and whose name is `name`.
EffectFormat recogniseEffectFormat(std::string_view head, const std::string& name);

// The same for a file on disk; Unknown when it cannot be read.
EffectFormat recogniseEffectFile(const std::string& path);

// The format's name as the tool prints it: "image Hald", ".3dl", ...
const char* effectFormatName(EffectFormat format);

} // namespace teintelle
