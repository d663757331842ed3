/*
 * Turns a Hald image, PNG or TIFF held in memory, into an AuthorCube's 3D table: a level-L image
 * is a square of side L³ whose pixels, in raster order, are the entries of an L² × L² × L² table.
 * Each reader first checks the sides from the raw header bytes, so a wrongly sized picture is
 * refused as NotALook before its decoder can give a reason of its own. It then decodes rows into
 * values scaled to 0..1. Decoder failures become Error with the truncated or unreadable text, an
 * allocation failure becomes the out-of-memory text, and the window's bytes are filled last.
 */
#include "formats/HaldImage.h"

#include "common/Error.h"
#include "formats/EffectBytes.h"
#include "formats/EffectImport.h"
#include "formats/FormatMessages.h"
#include "lut/LutMessages.h"

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace teintelle {

// Returns the L for which L³ equals both sides, or 0. The products are 64-bit, so a huge declared
// side cannot wrap. For example, 512 × 512 gives 8, while 512 × 511 and 500 × 500 give 0.
int haldLevel(std::uint64_t width, std::uint64_t height)
{
    if (width != height)
        return 0;
    for (int level = kHaldLowestLevel; level <= kHaldHighestLevel; ++level)
        if (std::uint64_t(level) * std::uint64_t(level) * std::uint64_t(level) == width)
            return level;
    return 0;
}

namespace {

[[noreturn]] void refuseSides(std::uint64_t width, std::uint64_t height)
{
    char text[512];
    // Sides beyond 32 bits are capped at 0xFFFFFFFF for the %u fields. The refusal is NotALook, so
    // the import passes over such a picture instead of failing.
    std::snprintf(text, sizeof text, formatmsg::kHaldSides, unsigned(std::min<std::uint64_t>(width, 0xFFFFFFFFu)),
                  unsigned(std::min<std::uint64_t>(height, 0xFFFFFFFFu)));
    throw NotALook(text);
}

[[noreturn]] void refuse(const char* format, const std::string& detail)
{
    char text[512];
    std::snprintf(text, sizeof text, format, detail.c_str());
    throw Error(text);
}

// The table the picture fills, sized from its checked sides.
AuthorTable haldTable(int level)
{
    AuthorTable table;
    // Level 8 gives an edge of 64, 64³ = 262144 entries and 786432 floats: three for each pixel of
    // the 512 × 512 image.
    table.size = level * level;
    const std::size_t entries = std::size_t(table.size) * std::size_t(table.size) * std::size_t(table.size);
    table.values.resize(3 * entries);
    return table;
}

// ---- PNG ----------------------------------------------------------------

// libpng leaves its errors through longjmp to the setjmp in readPng, whose
// frame owns no C++ object that needs destroying after it.
struct PngSource {
    std::string_view bytes;
    std::size_t at = 0;
    bool truncated = false;
    // Holds only the first libpng error text, kept in a fixed buffer within the struct.
    char failure[256] = {};
};

void pngRead(png_structp png, png_bytep data, png_size_t size)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // A read past the end marks truncation, so readPng reports kHaldTruncated instead of
    // kHaldUnreadable; png_error does not return here.
    if (source->bytes.size() - source->at < size) {
        source->truncated = true;
        png_error(png, "fin du fichier");
    }
    std::memcpy(data, source->bytes.data() + source->at, size);
    source->at += size;
}

void pngError(png_structp png, png_const_charp message)
{
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Keeps the first message, so later errors cannot overwrite it; the null test covers a missing
    // io pointer.
    if (source != nullptr && source->failure[0] == 0)
        std::snprintf(source->failure, sizeof source->failure, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are dropped, so they neither print nor stop the read.
void pngWarning(png_structp, png_const_charp) {}

struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The info pointer is passed only once it exists, so a failed png_create_info_struct still
    // frees the read struct.
    ~PngHandles() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

// The protected part: every libpng call that may leave through longjmp.
// Fills `table` (sized once the sides are known); returns false on a
// libpng error, with its reason in source.failure.
enum class PngOutcome { Read, Failed, BadSides };

PngOutcome decodePng(PngHandles& handles, PngSource& source, AuthorTable& table, std::uint64_t& width,
                     std::uint64_t& height, std::vector<png_byte>& pixels, std::vector<png_bytep>& rows)
{
    png_structp png = handles.png;
    png_infop info = handles.info;
    // setjmp returns nonzero when pngError longjmps back here, so any later libpng failure in this
    // function returns Failed. The results leave through the reference parameters.
    if (setjmp(png_jmpbuf(png)))
        return PngOutcome::Failed;
    png_set_read_fn(png, &source, pngRead);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int level = haldLevel(width, height);
    // This is checked again after libpng has parsed the header, for sides that checkPngSides could
    // not see.
    if (level == 0)
        return PngOutcome::BadSides;
    const int depth = png_get_bit_depth(png, info);
    // Expansion, alpha stripping and grey-to-RGB turn every variant into three samples per pixel
    // of 8 or 16 bits. The 16-bit samples are swapped from PNG's big-endian order before they are
    // read as uint16_t below.
    png_set_expand(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    if (depth == 16)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const bool sixteen = png_get_bit_depth(png, info) == 16;
    // The layout is checked after the transforms: a 512-wide 16-bit image must give 3072 bytes per
    // row, otherwise the copy below would misread it.
    if (rowBytes != width * 3 * (sixteen ? 2 : 1))
        png_error(png, "disposition des pixels inattendue");

    table = haldTable(level);
    // An interlaced image fills its rows over several passes: it keeps them
    // all; otherwise one row is enough.
    const std::size_t heldRows = passes > 1 ? height : 1;
    pixels.assign(rowBytes * heldRows, 0);
    rows.resize(heldRows);
    for (std::size_t y = 0; y < heldRows; ++y)
        rows[y] = pixels.data() + y * rowBytes;
    // Each value is the sample over the depth's maximum: 8-bit 255 gives 1.0, and 16-bit 32768
    // gives about 0.500008.
    const double scale = sixteen ? 65535.0 : 255.0;
    auto store = [&](std::size_t y, const png_byte* row) {
        // Row y of the image fills entries y × width through (y + 1) × width − 1, so raster order
        // is the table's entry order.
        float* out = table.values.data() + y * width * 3;
        for (std::size_t i = 0; i < width * 3; ++i) {
            const unsigned value = sixteen ? reinterpret_cast<const std::uint16_t*>(row)[i] : row[i];
            out[i] = float(value / scale);
        }
    };
    if (passes > 1) {
        // png_read_image runs every interlace pass over all rows before any row is stored.
        png_read_image(png, rows.data());
        for (std::size_t y = 0; y < height; ++y)
            store(y, rows[y]);
    } else {
        for (std::size_t y = 0; y < height; ++y) {
            // Without interlacing, the one held row is reused for each image row.
            png_read_row(png, rows[0], nullptr);
            store(y, rows[0]);
        }
    }
    return PngOutcome::Read;
}

// The sides a PNG's header declares, read from the bytes: IHDR is its
// first chunk, and libpng reads on to the first data chunk before it says.
void checkPngSides(std::string_view bytes)
{
    // A header that is too short, or whose first chunk is not IHDR, is left to libpng to judge.
    if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
        return;
    auto side = [&](std::size_t at) {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < 4; ++i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
        return value;
    };
    if (haldLevel(side(16), side(20)) == 0)
        refuseSides(side(16), side(20));
}

AuthorCube readPng(std::string_view bytes)
{
    checkPngSides(bytes);
    PngSource source;
    source.bytes = bytes;
    PngHandles handles;
    handles.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (handles.png == nullptr)
        throw Error(lutmsg::kOutOfMemory);
    handles.info = png_create_info_struct(handles.png);
    if (handles.info == nullptr)
        throw Error(lutmsg::kOutOfMemory);
    AuthorCube cube;
    std::uint64_t width = 0, height = 0;
    std::vector<png_byte> pixels;
    std::vector<png_bytep> rows;
    switch (decodePng(handles, source, cube.cube, width, height, pixels, rows)) {
    case PngOutcome::BadSides:
        refuseSides(width, height);
    case PngOutcome::Failed:
        refuse(source.truncated ? formatmsg::kHaldTruncated : formatmsg::kHaldUnreadable, source.failure);
    case PngOutcome::Read:
        break;
    }
    return cube;
}

// ---- TIFF ---------------------------------------------------------------

struct TiffSource {
    std::string_view bytes;
    toff_t at = 0;
    std::string failure;
};

tmsize_t tiffRead(thandle_t handle, void* data, tmsize_t size)
{
    auto* source = static_cast<TiffSource*>(handle);
    // A position at or past the end gives 0 bytes; a read shorter than asked for returns the count
    // it got.
    const toff_t left = source->at < source->bytes.size() ? source->bytes.size() - source->at : 0;
    const tmsize_t count = tmsize_t(std::min<toff_t>(left, toff_t(size)));
    std::memcpy(data, source->bytes.data() + source->at, std::size_t(count));
    source->at += toff_t(count);
    return count;
}

tmsize_t tiffWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t tiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<TiffSource*>(handle);
    toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->bytes.size() : 0;
    source->at = base + offset;
    return source->at;
}

int tiffClose(thandle_t) { return 0; }
toff_t tiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->bytes.size(); }
int tiffMap(thandle_t, void**, toff_t*) { return 0; }
void tiffUnmap(thandle_t, void*, toff_t) {}

int tiffError(TIFF*, void* user, const char*, const char* format, va_list arguments)
{
    auto* source = static_cast<TiffSource*>(user);
    // Only the first error's formatted text is kept, cut at 255 bytes; later errors are ignored.
    if (source->failure.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        source->failure = text;
    }
    return 1;
}

int tiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// The sides the first directory of a classic TIFF declares, read from the
// bytes before libtiff, which refuses some impossible sides with reasons of
// its own.
void checkTiffSides(std::string_view bytes)
{
    // The byte order comes from the header's first two bytes: "II" is little-endian, and anything
    // else is read as big-endian.
    const bool little = bytes.substr(0, 2) == "II";
    auto number = [&](std::uint64_t at, int size) -> std::uint64_t {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= std::uint64_t(
                         static_cast<unsigned char>(bytes[std::size_t(at) + std::size_t(little ? i : size - 1 - i)]))
                     << (8 * i);
        return value;
    };
    if (bytes.size() < 8)
        return;
    // The first directory's offset sits at byte 4. A directory whose entry count would lie past
    // the end is left to libtiff.
    const std::uint64_t directory = number(4, 4);
    if (directory + 2 > bytes.size())
        return;
    const std::uint64_t count = number(directory, 2);
    std::uint64_t width = 0, height = 0;
    // Entries are 12 bytes each and follow a 2-byte count; only complete entries are read.
    for (std::uint64_t i = 0; i < count && directory + 2 + 12 * (i + 1) <= bytes.size(); ++i) {
        const std::uint64_t entry = directory + 2 + 12 * i;
        const std::uint64_t tag = number(entry, 2), type = number(entry + 2, 2);
        // Tags 256 and 257 are the image width and length. Only the 2- and 4-byte integer types (3
        // and 4) are read; any other type leaves the side 0, and a zero side skips this check.
        const std::uint64_t value = type == 3 ? number(entry + 8, 2) : type == 4 ? number(entry + 8, 4) : 0;
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
    }
    if (width != 0 && height != 0 && haldLevel(width, height) == 0)
        refuseSides(width, height);
}

AuthorCube readTiff(std::string_view bytes)
{
    checkTiffSides(bytes);
    TiffSource source;
    source.bytes = bytes;
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(), TIFFOpenOptionsFree);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffWarning, &source);
    // No single block larger than a level-16 image's row strip needs.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(256) << 20);
    // The image is opened read-only through the in-memory callbacks, with errors and warnings
    // routed into source.
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt("hald", "rm", &source, tiffRead, tiffWrite, tiffSeek,
                                                             tiffClose, tiffSize, tiffMap, tiffUnmap, options.get()));
    if (!tiff) {
        // The directory is written after the pixels: an image cut short
        // loses it.
        const bool little = bytes.substr(0, 2) == "II";
        std::uint64_t directory = 0;
        for (std::size_t i = 0; i < 4 && bytes.size() >= 8; ++i)
            directory |= std::uint64_t(static_cast<unsigned char>(bytes[little ? 4 + i : 7 - i])) << (8 * i);
        // A first-directory offset at or past the end means the file was cut, which gives
        // kHaldTruncated; otherwise libtiff's first error is the detail.
        refuse(directory >= bytes.size() ? formatmsg::kHaldTruncated : formatmsg::kHaldUnreadable, source.failure);
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    const int level = haldLevel(width, height);
    if (level == 0)
        refuseSides(width, height);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    // Without a photometric tag, three or more samples are taken as RGB, and fewer as grey with
    // black at zero.
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    std::uint16_t *mapRed = nullptr, *mapGreen = nullptr, *mapBlue = nullptr;
    const bool palette = photometric == PHOTOMETRIC_PALETTE;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    // Accepted kinds are 8 or 16 bits in strips: RGB of 3 or 4 samples, grey of 1 or 2, or a
    // single-sample palette with a colour map. Only the first samples of each pixel are read, so a
    // fourth or second sample is ignored.
    const bool kindKnown =
        (bits == 8 || bits == 16) && !TIFFIsTiled(tiff.get())
        && ((photometric == PHOTOMETRIC_RGB && samples >= 3 && samples <= 4) || (grey && samples >= 1 && samples <= 2)
            || (palette && samples == 1 && TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &mapRed, &mapGreen, &mapBlue)));
    if (!kindKnown) {
        char text[512];
        std::snprintf(text, sizeof text, formatmsg::kHaldPixelKind, unsigned(samples), unsigned(bits));
        throw Error(text);
    }

    AuthorCube cube;
    cube.cube = haldTable(level);
    const std::size_t scanline = std::size_t(TIFFScanlineSize64(tiff.get()));
    const std::size_t channels = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    // A scanline must hold at least width × channels × bytes per sample: a 4096-wide 16-bit RGB
    // image needs 24576 bytes.
    if (scanline < std::size_t(width) * channels * (bits / 8))
        refuse(formatmsg::kHaldUnreadable, "lignes plus courtes que l'image");
    std::vector<std::uint8_t> row(scanline);
    const double scale = bits == 16 ? 65535.0 : 255.0;
    // Separate planes are read one after another, three for RGB, each plane filling one channel of
    // every pixel; grey and palette need only the first plane.
    const int planes = planar == PLANARCONFIG_SEPARATE ? (grey || palette ? 1 : 3) : 1;
    for (int plane = 0; plane < planes; ++plane) {
        for (std::uint32_t y = 0; y < height; ++y) {
            // A failed scanline read is reported as truncation, with libtiff's text or "lecture"
            // as the detail.
            if (TIFFReadScanline(tiff.get(), row.data(), y, std::uint16_t(plane)) < 0)
                refuse(formatmsg::kHaldTruncated, source.failure.empty() ? "lecture" : source.failure);
            float* out = cube.cube.values.data() + std::size_t(y) * width * 3;
            for (std::uint32_t x = 0; x < width; ++x) {
                auto sample = [&](std::size_t s) -> unsigned {
                    const std::size_t at = std::size_t(x) * channels + s;
                    return bits == 16 ? reinterpret_cast<const std::uint16_t*>(row.data())[at] : row[at];
                };
                float* pixel = out + 3 * std::size_t(x);
                if (palette) {
                    const unsigned index = sample(0);
                    // Colour map entries are 16-bit, so they scale by 65535 whatever the sample
                    // depth.
                    pixel[0] = float(mapRed[index] / 65535.0);
                    pixel[1] = float(mapGreen[index] / 65535.0);
                    pixel[2] = float(mapBlue[index] / 65535.0);
                } else if (grey) {
                    double value = sample(0) / scale;
                    if (photometric == PHOTOMETRIC_MINISWHITE)
                        value = 1 - value;
                    pixel[0] = pixel[1] = pixel[2] = float(value);
                } else if (planes == 3) {
                    pixel[plane] = float(sample(0) / scale);
                } else {
                    for (std::size_t c = 0; c < 3; ++c)
                        pixel[c] = float(sample(c) / scale);
                }
            }
        }
    }
    return cube;
}

} // namespace

AuthorCube readHaldImage(std::string_view bytes)
{
    AuthorCube cube;
    try {
        // The signature alone chooses the reader, whatever the file's name; anything else is
        // NotALook, which the import passes over.
        if (bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
            cube = readPng(bytes);
        else if (bytes.substr(0, 4) == std::string_view("II*\0", 4)
                 || bytes.substr(0, 4) == std::string_view("MM\0*", 4))
            cube = readTiff(bytes);
        else
            throw NotALook(formatmsg::kHaldNotImage);
    } catch (const std::bad_alloc&) {
        // An allocation failure inside either reader, such as the table's resize, becomes the
        // out-of-memory Error.
        throw Error(lutmsg::kOutOfMemory);
    }
    // The window's bytes are derived from the values only after a successful read.
    fillWindowBytes(cube.cube);
    return cube;
}

// The whole file is read first, and it is refused beyond kLargestEffectFile.
AuthorCube readHaldImageFile(const std::string& path) { return readHaldImage(readWholeFile(path)); }

} // namespace teintelle
