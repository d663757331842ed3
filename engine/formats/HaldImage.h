#pragma once
// Hald images: an effect drawn as a picture. An image of L³ × L³ pixels (L,
// the level, from 2 to 16) holds a 3D table of L² entries per side, one per
// pixel in reading order, red fastest, then green, then blue. PNG or TIFF,
// 8 or 16 bits, RGB, RGBA (alpha ignored), grey (a black-and-white look) or
// palette.

#include "lut/AuthorCube.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace teintelle {

constexpr int kHaldLowestLevel = 2;
constexpr int kHaldHighestLevel = 16;

// The level L of an image `width` × `height` pixels, or 0 when its sides
// are not L³ × L³.
int haldLevel(std::uint64_t width, std::uint64_t height);

// Reads a Hald image from its bytes. The sides are checked from the header
// before any pixel is decoded. Throws Error with a French message (sides
// not L³ × L³ with the sides that would be, a truncated or unreadable
// image); NotALook when the picture's sides are those of no Hald image.
AuthorCube readHaldImage(std::string_view bytes);
AuthorCube readHaldImageFile(const std::string& path);

} // namespace teintelle
