// Hald images: a plain reference of the layout (entry r + L²g + L⁴b at
// pixel r + L²g + L⁴b, reading order), images written here with libpng and
// libtiff, and a graded image made by ImageMagick against its own
// -hald-clut.
#include "FormatFixtures.h"
#include "TiffFixtures.h"
#include "common/TempFolder.h"

#include "common/Error.h"
#include "formats/EffectImport.h"
#include "formats/HaldImage.h"
#include "lut/CubeReader.h"
#include "lut/LutTable.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using namespace teintelle;

namespace {

// The identity of level L as 16-bit RGB samples, in reading order.
std::vector<std::uint16_t> identityPixels(int level, int top)
{
    // A level-L identity has L² points per side and an image of L³ × L³ pixels, red fastest. For
    // level 3, that is 9 points and 729 pixels, which is 27 × 27.
    const int n = level * level;
    std::vector<std::uint16_t> pixels;
    // Point v is scaled to v·top/(n−1) and rounded. For level 3 at 8 bits, r = 4 gives 4·255/8 =
    // 127.5, stored as 128.
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r)
                for (const int v : {r, g, b})
                    pixels.push_back(std::uint16_t(std::lround(double(v) * top / (n - 1))));
    return pixels;
}

// Reads the whole file as raw bytes, so the image readers get the same input they would get from
// disk.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PNG through libpng's simplified writer: RGB, RGBA or grey, 8 or 16 bits.
std::string pngBytes(int side, const std::vector<std::uint16_t>& rgb, png_uint_32 format)
{
    // libpng's simplified API needs the structure zeroed apart from its version, width, height and
    // format.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(side);
    image.height = png_uint_32(side);
    image.format = format;
    const int channels = PNG_IMAGE_SAMPLE_CHANNELS(format);
    // The linear flag selects 16-bit samples. Without it the samples are 8-bit, and the values
    // given must already fit in a byte.
    const bool sixteen = (format & PNG_FORMAT_FLAG_LINEAR) != 0;
    std::vector<std::uint16_t> wide;
    std::vector<std::uint8_t> narrow;
    for (std::size_t p = 0; p < rgb.size() / 3; ++p)
        for (int c = 0; c < channels; ++c) {
            // A grey image takes the red sample of each pixel. Any fourth channel gets a fixed
            // alpha, so the colours read back show whether alpha stays out of the table.
            const std::uint16_t v = c < 3 ? rgb[3 * p + std::size_t(channels == 1 ? 0 : c)] : 40000;
            if (sixteen)
                wide.push_back(v);
            else
                narrow.push_back(std::uint8_t(v));
        }
    png_alloc_size_t size = 0;
    const void* data = sixteen ? static_cast<const void*>(wide.data()) : narrow.data();
    // A first call with no buffer only reports the size the image needs.
    png_image_write_to_memory(&image, nullptr, &size, 0, data, 0, nullptr);
    std::string bytes(size, '\0');
    // The second call writes into a buffer of that size. If it fails, libpng's own message is
    // shown.
    EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, data, 0, nullptr)) << image.message;
    // Trims the buffer to the size the write actually reports.
    bytes.resize(size);
    return bytes;
}

// A TIFF through libtiff: `samples` of `bits`, contiguous.
std::string tiffBytes(const test::TempFolder& folder, int side, const std::vector<std::uint16_t>& rgb, int samples,
                      int bits)
{
    // libtiff writes to a path here, so the image goes through a temporary file and is read back
    // whole at the end.
    const std::string path = folder.path("hald.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(side));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(samples));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Deflate compression means the reader has to decompress strips rather than copy raw samples.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // A fourth sample is declared as unassociated alpha, so it counts as an extra sample and not
    // as colour.
    if (samples == 4) {
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // With 8 rows per strip, a 27-row image ends in a partial strip of 3 rows, so the reader must
    // handle a short last strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(8));
    // One scanline holds side × samples × (bits/8) bytes. For 27 pixels of 4 samples at 16 bits,
    // that is 216 bytes.
    std::vector<std::uint8_t> row(std::size_t(side) * std::size_t(samples) * std::size_t(bits / 8));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            for (int c = 0; c < samples; ++c) {
                const std::size_t p = std::size_t(y) * std::size_t(side) + std::size_t(x);
                // The fixed value 1234 fills the alpha sample; colour samples come from the same
                // pixel index as in the PNG writer.
                const std::uint16_t v = c < 3 ? rgb[3 * p + std::size_t(samples == 1 ? 0 : c)] : 1234;
                const std::size_t at = std::size_t(x) * std::size_t(samples) + std::size_t(c);
                if (bits == 16)
                    reinterpret_cast<std::uint16_t*>(row.data())[at] = v;
                else
                    row[at] = std::uint8_t(v);
            }
        // Scanlines are written in row order, which a file split into strips requires.
        TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0);
    }
    TIFFClose(tiff);
    return readAll(path);
}

// The plain reference: entry (r, g, b) of an identity is (r, g, b) / (L² - 1).
void expectIdentity(const AuthorCube& cube, int level, double tolerance, bool grey = false)
{
    // The table side must be L². An image holds no shaper, so none may be present.
    const int n = level * level;
    ASSERT_EQ(cube.cube.size, n);
    ASSERT_FALSE(cube.shaper.present());
    double largest = 0;
    for (int b = 0; b < n; ++b)
        for (int g = 0; g < n; ++g)
            for (int r = 0; r < n; ++r) {
                // Entries are laid out with red fastest, then green, then blue, which matches the
                // pixel order of the image.
                const std::size_t entry =
                    (std::size_t(b) * std::size_t(n) + std::size_t(g)) * std::size_t(n) + std::size_t(r);
                // A grey image only holds the red sample of each pixel, so every channel of the
                // entry is expected to equal r.
                const int expected[3] = {r, grey ? r : g, grey ? r : b};
                for (int c = 0; c < 3; ++c)
                    largest = std::max(largest, std::abs(cube.cube.values[3 * entry + std::size_t(c)]
                                                         - double(expected[c]) / (n - 1)));
            }
    // Only the largest error over all entries and channels is compared, against half a
    // quantisation step plus a small allowance for rounding.
    EXPECT_LE(largest, tolerance);
}

TEST(HaldImage, EveryPixelKindGivesTheTableInReadingOrder)
{
    const test::TempFolder folder;
    // Level 3 gives 9 points per side in a 27 × 27 image.
    const int level = 3, side = 27;
    const auto eight = identityPixels(level, 255), sixteen = identityPixels(level, 65535);
    struct Kind {
        const char* what;
        std::string bytes;
        double tolerance;
        bool grey;
    };
    // Each tolerance is half a step of the depth the samples are stored at.
    const Kind kinds[] = {
        {"PNG RGB 8", pngBytes(side, eight, PNG_FORMAT_RGB), 0.5 / 255 + 1e-7, false},
        {"PNG RGBA 8", pngBytes(side, eight, PNG_FORMAT_RGBA), 0.5 / 255 + 1e-7, false},
        {"PNG RGB 16", pngBytes(side, sixteen, PNG_FORMAT_LINEAR_RGB), 0.5 / 65535 + 1e-7, false},
        {"PNG grey 8", pngBytes(side, eight, PNG_FORMAT_GRAY), 0.5 / 255 + 1e-7, true},
        {"TIFF RGB 8", tiffBytes(folder, side, eight, 3, 8), 0.5 / 255 + 1e-7, false},
        {"TIFF RGBA 16", tiffBytes(folder, side, sixteen, 4, 16), 0.5 / 65535 + 1e-7, false},
        {"TIFF grey 16", tiffBytes(folder, side, sixteen, 1, 16), 0.5 / 65535 + 1e-7, true},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        expectIdentity(readHaldImage(kind.bytes), level, kind.tolerance, kind.grey);
    }
}

// Level 2 has 4 points per side, so 64 pixels make an 8 × 8 image and each pixel can have its own
// palette entry.
TEST(HaldImage, APaletteImageGivesItsColours)
{
    // Level 2: 64 colours, within a palette. libpng's simplified writer
    // makes one from a colour-mapped image.
    const auto pixels = identityPixels(2, 255);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = 8;
    image.format = PNG_FORMAT_RGB_COLORMAP;
    image.colormap_entries = 64;
    std::vector<std::uint8_t> colormap, indices;
    // Pixel p uses palette entry p, whose colour is the identity's entry p.
    for (std::size_t p = 0; p < 64; ++p) {
        indices.push_back(std::uint8_t(p));
        for (int c = 0; c < 3; ++c)
            colormap.push_back(std::uint8_t(pixels[3 * p + std::size_t(c)]));
    }
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, indices.data(), 0, colormap.data());
    std::string bytes(size, '\0');
    ASSERT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, indices.data(), 0, colormap.data()));
    bytes.resize(size);
    expectIdentity(readHaldImage(bytes), 2, 0.5 / 255 + 1e-7);
}

// The 64 entries sit in a TIFF colour map, which holds 16-bit values, so the tolerance is half a
// 16-bit step.
TEST(HaldImage, ATiffPaletteImageGivesItsColours)
{
    const test::TempFolder folder;
    const auto pixels = identityPixels(2, 65535);
    const std::string path = folder.path("palette.tif");
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(8));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(8));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(8));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    std::vector<std::uint16_t> map[3];
    // A map for 8-bit indices has 256 entries per channel; only the first 64 are used.
    for (auto& channel : map)
        channel.assign(256, 0);
    for (std::size_t p = 0; p < 64; ++p)
        for (std::size_t c = 0; c < 3; ++c)
            map[c][p] = pixels[3 * p + c];
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
    for (std::uint32_t y = 0; y < 8; ++y) {
        std::uint8_t row[8];
        for (std::uint8_t x = 0; x < 8; ++x)
            row[x] = std::uint8_t(y * 8 + x);
        TIFFWriteScanline(tiff, row, y, 0);
    }
    TIFFClose(tiff);
    expectIdentity(readHaldImage(readAll(path)), 2, 0.5 / 65535 + 1e-7);
}

TEST(HaldImage, TheIdentityOfEveryLevelBecomesTheIdentity)
{
    // Levels 2 to 16: tables of 4 to 256 per side, kept up to 65 and
    // sampled at 65 above; the copy the window reads maps every colour to
    // itself within the rounding of 8 bits and of the six decimals.
    for (int level = kHaldLowestLevel; level <= kHaldHighestLevel; ++level) {
        SCOPED_TRACE(level);
        // The image is level³ pixels per side. Level 16 gives 4096 × 4096 pixels and a table of
        // 256 points per side.
        const int side = level * level * level;
        const AuthorCube cube = readHaldImage(pngBytes(side, identityPixels(level, 65535), PNG_FORMAT_LINEAR_RGB));
        const AuthorCube copy = test::importedCopy(cube);
        // The window's copy has at most kImportKeptSize points per side. Smaller tables keep their
        // own size of level².
        EXPECT_EQ(copy.cube.size, std::min(level * level, kImportKeptSize));
        EXPECT_LE(test::largestLevelDifference([](const CubeRgb& c) { return c; },
                                               [&](const CubeRgb& c) { return copy.apply(c); }),
                  0.01);
    }
}

TEST(HaldImage, TheWindowStoresEachPixelsOwnByte)
{
    // An 8-bit pixel v is the value v / 255, which the window stores as the
    // byte v (255 x the value, truncated); a 16-bit one, v / 65535, as
    // floor(255 v / 65535). Every byte of both depths, through the copy the
    // window reads.
    const int level = 4, n = 16;
    for (const int top : {255, 65535}) {
        SCOPED_TRACE(top);
        std::vector<std::uint16_t> pixels;
        for (int p = 0; p < n * n * n; ++p)
            for (int c = 0; c < 3; ++c)
                pixels.push_back(std::uint16_t((std::uint32_t(p) * 3 + std::uint32_t(c)) * 7919u % std::uint32_t(top + 1)));
        const AuthorCube cube =
            readHaldImage(pngBytes(level * level * level, pixels, top == 255 ? PNG_FORMAT_RGB : PNG_FORMAT_LINEAR_RGB));
        std::string text;
        cube.writeWindowCopy(importSize(cube, 0), [&text](std::string_view piece) { text += piece; });
        std::istringstream in(text);
        LutTable table;
        std::int32_t taille = 0;
        // The copy is read through the window's own .cube reader, into a table of bytes.
        readCube(in, table, taille);
        ASSERT_EQ(taille, n);
        int wrong = 0;
        for (std::size_t p = 0; p < std::size_t(n * n * n); ++p) {
            // Each stored entry is compared byte by byte with the pixel it came from.
            const std::uint8_t bytes[3] = {table.data()[p].r, table.data()[p].v, table.data()[p].b};
            for (std::size_t c = 0; c < 3; ++c)
                wrong += bytes[c] != std::uint32_t(pixels[3 * p + c]) * 255u / std::uint32_t(top);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// A PNG whose header declares these sides (its IHDR's check sum right),
// with nothing behind it.
std::string pngHeader(std::uint32_t width, std::uint32_t height)
{
    // The IHDR chunk holds the type, then width and height as big-endian 32-bit values.
    std::string ihdr("IHDR", 4);
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += char((v >> shift) & 0xFF);
    // The last five bytes give bit depth 16, colour type 2 (RGB), and zero for compression, filter
    // and interlace.
    ihdr += std::string("\x10\x02\0\0\0", 5);
    // The PNG check sum covers the chunk type and its data, so a reader that checks it accepts the
    // header.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(ihdr.data()), uInt(ihdr.size()));
    // After the signature comes the chunk length 13, which is 4 + 4 + 5 data bytes.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0d", 12);
    bytes += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes += char((crc >> shift) & 0xFF);
    return bytes;
}

// A little-endian TIFF whose only directory declares these sides.
std::string tiffHeader(std::uint32_t width, std::uint32_t height)
{
    return test::tiffHead(width, height, 1, 1, 200, width) + std::string(4, '\0');
}

struct HostileImage {
    const char* what;
    std::string bytes;
    const char* message;
};

TEST(HaldImage, HostileImagesAreRefusedWithTheirReason)
{
    const test::TempFolder folder;
    // Valid level-4 images, 64 × 64, whose halves give the truncated cases.
    const std::string png = pngBytes(64, identityPixels(4, 255), PNG_FORMAT_RGB);
    const std::string tiff = tiffBytes(folder, 64, identityPixels(4, 255), 3, 8);
    const HostileImage cases[] = {
        {"PNG declaring 1000000 × 1000000", pngHeader(1000000, 1000000), "image de 1000000 × 1000000 pixels"},
        {"PNG declaring 2³¹ − 1 sides", pngHeader(0x7FFFFFFF, 0x7FFFFFFF), "image de 2147483647 × 2147483647"},
        {"PNG of 4096 × 4095", pngHeader(4096, 4095), "image de 4096 × 4095 pixels : une image Hald est carrée"},
        {"TIFF declaring 3000000000 × 3000000000", tiffHeader(3000000000u, 3000000000u),
         "image de 3000000000 × 3000000000 pixels"},
        {"a photo-sized PNG", pngHeader(640, 480), "image de 640 × 480 pixels"},
        {"PNG cut in half", png.substr(0, png.size() / 2), "image tronquée"},
        {"TIFF cut in half", tiff.substr(0, tiff.size() / 2), "image tronquée"},
        {"PNG header alone at a Hald size", pngHeader(64, 64), "image tronquée"},
        {"TIFF whose pixels stop at once", tiffHeader(64, 64), "image tronquée"},
    };
    for (const HostileImage& c : cases) {
        try {
            readHaldImage(c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const Error& error) {
            // rfind at position 0 only matches at the start, so this checks that the message
            // begins with the expected text.
            EXPECT_EQ(std::string(error.what()).rfind(c.message, 0), 0u) << c.what << ": " << error.what();
        }
    }
}

TEST(HaldImage, SidesOfNoHaldImageSayWhichSidesWouldBe)
{
    try {
        readHaldImage(pngHeader(640, 480));
        FAIL();
    } catch (const NotALook& error) {
        // The message lists the valid sides, the cubes of the levels, from 8 up to 4096 for level
        // 16.
        EXPECT_NE(std::string(error.what()).find("8, 27, 64, 125"), std::string::npos);
        EXPECT_NE(std::string(error.what()).find("4096"), std::string::npos);
    }
}

// std::system returns 0 only when the command ran and exited with success.
bool haveImageMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

// A binary PPM (P6, 8 bits) as its pixels.
std::vector<std::uint8_t> ppmPixels(const std::string& path, int& width, int& height)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int top = 0;
    in >> magic >> width >> height >> top;
    // Consumes the single whitespace byte that separates the header from the binary pixels.
    in.get();
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3);
    in.read(reinterpret_cast<char*>(pixels.data()), std::streamsize(pixels.size()));
    return pixels;
}

TEST(HaldImage, AGradedImageMagickHaldGivesWhatImageMagickGives)
{
    if (!haveImageMagick())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const test::TempFolder folder;
    const std::string hald = folder.path("graded.png"), photo = folder.path("photo.ppm"),
                      theirs = folder.path("theirs.ppm");
    // "hald:8" is a level-8 identity of 512 × 512 pixels, graded here. ImageMagick's built-in rose
    // image is enlarged and then graded through the same image with -hald-clut.
    const std::string make = "convert hald:8 -modulate 110,130,95 -level 5%,92%,1.2 '" + hald
                             + "' && convert rose: -resize 200% '" + photo + "' && convert '" + photo + "' '" + hald
                             + "' -hald-clut -depth 8 '" + theirs + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    const AuthorCube cube = readHaldImage(readAll(hald));
    // Level 8 gives 8² = 64 points per side.
    ASSERT_EQ(cube.cube.size, 64);
    int width = 0, height = 0, theirWidth = 0, theirHeight = 0;
    const auto in = ppmPixels(photo, width, height);
    const auto expected = ppmPixels(theirs, theirWidth, theirHeight);
    ASSERT_EQ(width, theirWidth);
    ASSERT_EQ(height, theirHeight);
    // ImageMagick interpolates the image's pixels (bilinearly within a row
    // of the picture, then between the two blue planes); ours is trilinear
    // in the table: on a 64-sided table both stay within 2 of 255 levels.
    double largest = 0, total = 0;
    for (std::size_t p = 0; p < in.size() / 3; ++p) {
        // 8-bit pixels are scaled to 0..1 before the table is applied, and scaled back by 255 when
        // compared.
        const CubeRgb out = cube.apply({in[3 * p] / 255.0, in[3 * p + 1] / 255.0, in[3 * p + 2] / 255.0});
        for (std::size_t c = 0; c < 3; ++c) {
            const double difference = std::abs(out[c] * 255 - expected[3 * p + c]);
            largest = std::max(largest, difference);
            total += difference;
        }
    }
    // The largest and mean differences are printed so that drift stays visible even while the test
    // passes.
    std::printf("largest difference %.2f levels, mean %.3f\n", largest, total / double(in.size()));
    EXPECT_LE(largest, 2.0);
}

} // namespace
