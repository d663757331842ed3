#pragma once

#include "imaging/DecodedPicture.h"
#include "imaging/TBitmap32.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace teintelle {

// Decodes a JPEG file at a quarter of its width and height into the
// destination and returns the new ResolutionChargee: 4 after a whole decode,
// 1 after any failure, the surface's memory error included. Never throws.
// A failure before or at the header leaves the destination untouched; a
// failure while decoding leaves it white at the quarter size. Whatever the
// file's extension, only JPEG content decodes.
std::int32_t ChargePhotoReduite(const std::string& path, TBitmap32& destination) noexcept;

// The full-size path: a 32-bit uncompressed BMP read directly, a JPEG named
// .jpg or .jpeg decoded at full size, any other BMP, icon, TIFF and
// metafile through the platform's decoders of the set. Throws Error with the message
// the user sees ("Erreur de lecture du flux", "Erreur JPEG #n",
// "Extension de fichier image inconnue (.ext)", "Impossible d'ouvrir le
// fichier ...", the surface's memory error, or a platform decoder's own).
void LoadFromFile(const std::string& path, TBitmap32& surface, const PhotoDecoders& decoders);

// Who asks for a photo's decoder by the photo's extension: the export reads
// two formats more than the full-size path (PNG, WebP).
enum class PhotoReading { FullSize, Export };

// The one rule for choosing a photo's reader, by its first bytes and then
// its extension, for each reading:
//   FullSize: a BMP by its content (32-bit uncompressed: the engine's own
//     reader; any other: the set's bitmap decoder), then a name ending .jpg
//     or .jpeg to the engine's JPEG decoder, then the set's decoder of the
//     extension (never PNG nor WebP).
//   Export: a JPEG by its content or its name first (so that a file named as
//     a JPEG fails with the decoder's message), then a BMP by its content as
//     above, then the set's decoder of the extension, PNG and WebP included.
enum class PhotoReader { Jpeg, DirectBmp, Platform, Unknown };

struct PhotoKind {
    PhotoReader reader = PhotoReader::Unknown;
    // Platform and Unknown: the extension the set is asked for, as the name
    // spells it ("bmp" for a BMP by its content); it names the format in the
    // messages below.
    std::string extension;
};

// header: the file's first bytes, as many as it has up to kBmpHeaderSize.
PhotoKind classifyPhoto(const std::uint8_t* header, std::size_t size, const std::string& path, PhotoReading reading);
// The same for a photo on disk, opened as its reading opens it (nothing
// blocks); Unknown with no extension when it cannot be opened.
PhotoKind classifyPhotoFile(const std::string& path, PhotoReading reading);

// The set's decoder for a photo classified Platform or Unknown. Throws
// Error "Extension de fichier image inconnue (.ext)" when the reading
// registers no such extension, "Aucun décodeur d'image installé pour
// l'extension .ext" when the set leaves it empty.
const PictureDecoder& platformDecoderFor(const PhotoDecoders& decoders, const PhotoKind& kind, PhotoReading reading);

// The messages of a photo (or an output name) of no known format.
std::string unknownExtensionMessage(const std::string& extension);
std::string noDecoderMessage(const std::string& extension);

// Whether an extension (any letter case, without the dot) names a JPEG.
bool isJpegExtension(const std::string& extension);

// The decoder of the set that reads a photo of this extension (compared
// without regard to letter case) in that reading, or nullptr when the
// reading registers no such extension. JPEG is the engine's own: "jpg" and
// "jpeg" are never the set's, nullptr as well.
const PictureDecoder* decoderForExtension(const PhotoDecoders& decoders, const std::string& extension,
                                          PhotoReading reading);

// The extension as the full-size path sees it: the text after the last dot
// of the file name, without the dot; empty when the name has no dot.
std::string photoExtension(const std::string& path);
// The same with its ASCII letters in lower case ("JPG" gives "jpg"), for the
// choices that ignore the letter case.
std::string lowerCaseExtension(const std::string& path);

} // namespace teintelle
