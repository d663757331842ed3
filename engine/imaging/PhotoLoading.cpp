/*
 * Chooses a photo's reader and reads the photo. classifyPhoto uses the file's first bytes and its
 * extension to pick the engine's JPEG decoder, its direct BMP reader, a platform decoder of the
 * PhotoDecoders set, or none. LoadFromFile reads the header once and passes the open file to the
 * direct BMP reader; otherwise it closes the file, and the JPEG or platform decoder reopens the
 * path. decoderForExtension's registry lists the extensions for both readings, with PNG and WebP
 * marked export-only.
 */
#include "imaging/PhotoLoading.h"

#include "common/Error.h"
#include "common/InputFile.h"
#include "imaging/BmpDirect.h"
#include "imaging/DecodedPicture.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PhotoFile.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace teintelle {

std::int32_t ChargePhotoReduite(const std::string& path, TBitmap32& destination) noexcept
{
    try {
        std::vector<std::uint8_t> bytes;
        if (!readWholePhotoFile(path, bytes))
            return 1;
        JpegDecoder decoder(JpegDecoder::Scale::Quarter);
        decoder.readHeader(bytes.data(), bytes.size());
        decoder.decodeInto(destination);
        // Four is the reduction factor of the quarter-size decode.
        return 4;
    } catch (...) {
        // The small view's decode fails silently; the caller sees it in the
        // returned factor only.
        return 1;
    }
}

std::string photoExtension(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    // The dot must fall inside the file name: for "dir.v2/photo" the last dot comes before the
    // last slash, so the extension is empty.
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    // "photo.JPG" gives "JPG"; letter case is kept here.
    return path.substr(dot + 1);
}

namespace {

std::string asciiLower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}

bool startsAsJpeg(const std::uint8_t* header, std::size_t size)
{
    // The JPEG start-of-image marker followed by the prefix byte of the next marker.
    return size >= 3 && header[0] == 0xFF && header[1] == 0xD8 && header[2] == 0xFF;
}

// The decoder takes a failed read for the end of the file; it is reported
// as the read error it was, whatever the decoder made of it.
void loadJpegFullSize(const std::string& path, TBitmap32& surface)
{
    PhotoFileHandle file = openPhotoFile(path);
    JpegDecoder decoder(JpegDecoder::Scale::Full);
    try {
        decoder.readHeader(file.get());
        decoder.decodeInto(surface);
    } catch (const Error&) {
        // If the stream's error flag is set, the decoder's own error is replaced by kReadError.
        if (std::ferror(file.get()))
            throw Error(kReadError);
        throw;
    }
    // Checked after a successful decode too, since a failed read may have looked like a normal end
    // of file.
    if (std::ferror(file.get()))
        throw Error(kReadError);
}

} // namespace

bool isJpegExtension(const std::string& extension)
{
    const std::string lower = asciiLower(extension);
    return lower == "jpg" || lower == "jpeg";
}

std::string unknownExtensionMessage(const std::string& extension)
{
    return "Extension de fichier image inconnue (." + extension + ")";
}

std::string noDecoderMessage(const std::string& extension)
{
    return "Aucun décodeur d'image installé pour l'extension ." + extension;
}

PhotoKind classifyPhoto(const std::uint8_t* header, std::size_t size, const std::string& path, PhotoReading reading)
{
    const std::string extension = photoExtension(path);
    const bool bmp = size >= 2 && startsAsBmp(header);
    const bool direct = bmp && size >= kBmpHeaderSize && isDirectBmp(header);
    // For export, JPEG content or a JPEG name wins over everything else, so a BMP named .jpg goes
    // to the JPEG decoder.
    if (reading == PhotoReading::Export && (startsAsJpeg(header, size) || isJpegExtension(extension)))
        return {PhotoReader::Jpeg, {}};
    if (direct)
        return {PhotoReader::DirectBmp, {}};
    // A BMP not in the direct form goes to the platform as "bmp", whatever its name says.
    if (bmp)
        return {PhotoReader::Platform, "bmp"};
    if (isJpegExtension(extension))
        return {PhotoReader::Jpeg, {}};
    // Asked of an empty set: only whether the extension is registered for this reading matters,
    // not whether a decoder is installed.
    const bool known = decoderForExtension(PhotoDecoders{}, extension, reading) != nullptr;
    return {known ? PhotoReader::Platform : PhotoReader::Unknown, extension};
}

PhotoKind classifyPhotoFile(const std::string& path, PhotoReading reading)
{
    // Zeroed, so the bytes a short file does not fill are defined; got tells classifyPhoto how
    // many are real.
    std::uint8_t header[kBmpHeaderSize] = {};
    std::size_t got = 0;
    try {
        const PhotoFileHandle file = openPhotoFile(path);
        got = std::fread(header, 1, sizeof header, file.get());
    } catch (const Error&) {
        // A file that cannot be opened gives the default kind: Unknown, with no extension.
        return {};
    }
    return classifyPhoto(header, got, path, reading);
}

const PictureDecoder& platformDecoderFor(const PhotoDecoders& decoders, const PhotoKind& kind, PhotoReading reading)
{
    const PictureDecoder* decoder = decoderForExtension(decoders, kind.extension, reading);
    if (decoder == nullptr)
        throw Error(unknownExtensionMessage(kind.extension));
    if (!*decoder)
        throw Error(noDecoderMessage(kind.extension));
    return *decoder;
}

void LoadFromFile(const std::string& path, TBitmap32& surface, const PhotoDecoders& decoders)
{
    std::uint8_t header[kBmpHeaderSize];
    PhotoKind kind;
    {
        PhotoFileHandle file = openPhotoFile(path);
        // The full-size path needs a whole header; a shorter file is a read error before any
        // classification.
        if (std::fread(header, 1, sizeof header, file.get()) != sizeof header)
            throw Error(kReadError);
        kind = classifyPhoto(header, sizeof header, path, PhotoReading::FullSize);
        if (kind.reader == PhotoReader::DirectBmp) {
            // The direct reader continues from the open file, past the header already read.
            readDirectBmp(file.get(), header, surface);
            return;
        }
    }
    // The other decoders open the file again themselves.
    if (kind.reader == PhotoReader::Jpeg) {
        loadJpegFullSize(path, surface);
        return;
    }
    Assign(surface, platformDecoderFor(decoders, kind, PhotoReading::FullSize)(path));
}

const PictureDecoder* decoderForExtension(const PhotoDecoders& decoders, const std::string& extension,
                                          PhotoReading reading)
{
    struct Entry {
        const char* extension;
        PictureDecoder PhotoDecoders::*decoder;
        bool exportOnly;
    };
    // Extensions in lower case. The full-size path registers no other
    // format (no PNG, no GIF): PNG and WebP are the export's only.
    static constexpr Entry kRegistry[] = {
        {"bmp", &PhotoDecoders::bitmap, false},
        {"ico", &PhotoDecoders::icon, false},
        {"wmf", &PhotoDecoders::windowsMetafile, false},
        {"emf", &PhotoDecoders::enhancedMetafile, false},
        {"tif", &PhotoDecoders::tiff, false},
        {"tiff", &PhotoDecoders::tiff, false},
        {"png", &PhotoDecoders::png, true},
        {"webp", &PhotoDecoders::webp, true},
    };
    const std::string lower = asciiLower(extension);
    for (const Entry& entry : kRegistry) {
        if (lower == entry.extension)
            return entry.exportOnly && reading == PhotoReading::FullSize ? nullptr : &(decoders.*entry.decoder);
    }
    // "jpg" and "jpeg" are not in the table, so they also give nullptr.
    return nullptr;
}

std::string lowerCaseExtension(const std::string& path) { return asciiLower(photoExtension(path)); }

} // namespace teintelle
