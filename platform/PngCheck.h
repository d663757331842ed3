#pragma once
// A PNG read through to its end by libpng before Qt's reader is given it: a
// damaged file is then our one error, with libpng's own reason, instead of a
// line that Qt's reader leaves libpng to print on standard error.

#include <cstddef>
#include <cstdint>
#include <string>

namespace teintelle {

// The reason libpng gives for the first fault of the file, or empty when it
// reads whole. The picture's sides have been checked against the surface's
// limit before (a row of the file is held at a time).
std::string pngFault(const std::uint8_t* bytes, std::size_t size);

} // namespace teintelle
