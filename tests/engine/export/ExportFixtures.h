/*
 * Test helpers that build a cube effect from text, apply it as the window does, and read exported
 * JPEG, PNG and TIFF files back to 32-bit pixels with their profile, EXIF, XMP and density. They
 * also build small EXIF, ICC and TIFF inputs. ReadBack is the one result that every reader fills.
 * The libjpeg and libpng readers turn library errors into std::runtime_error: libjpeg by throwing
 * from its error exit, libpng by a longjmp that readPngProtected catches. libtiff failures throw
 * directly.
 */
#pragma once
// What the export tests need around the export: the effect, the photo
// decoded as libjpeg's accurate path decodes it, the outputs read back with
// their metadata, and small metadata blocks.

#include "imaging/PhotoFixtures.h"
#include "imaging/TBitmap32.h"
#include "lut/AppliqueLut.h"
#include "lut/CubeReader.h"
#include "lut/LutTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

namespace teintelle::fixtures {

// A colourful 17-sized effect: every cell's corners differ on every channel.
inline void loadTestEffect(LutTable& table, std::int32_t& taille, int n = 17)
{
    // The loops nest blue outside and red inside, so red varies fastest in the lines, which is the
    // order the text is written in. n = 17 gives 4913 lines after the size line.
    std::string text = "LUT_3D_SIZE " + std::to_string(n) + "\n";
    for (int bi = 0; bi < n; ++bi)
        for (int vi = 0; vi < n; ++vi)
            for (int ri = 0; ri < n; ++ri) {
                // Indices map onto 0..1: with n = 17, ri = 8 gives r = 0.5.
                const double last = n - 1;
                const double r = ri / last, v = vi / last, b = bi / last;
                char line[96];
                // At r = v = b = 0 the line is 0.1 0.9 0. At r = v = b = 1 it is 0.9 0.1 0.7. Each
                // output channel depends on a different mix of inputs, so the corners differ.
                std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", 0.1 + 0.8 * v * v, 0.9 * (1 - r) + 0.1 * b,
                              0.5 * (r + b) * (1 - 0.3 * v));
                text += line;
            }
    std::istringstream in(text);
    // Any status other than Loaded throws, so a test never runs with a half-filled table.
    if (readCube(in, table, taille) != CubeStatus::Loaded)
        throw std::runtime_error("fixture effect not read");
}

struct ReadBack {
    int width = 0;
    int height = 0;
    // Each value is packed by couleur32 with alpha 255, so readers' results compare directly with
    // gradedPixels.
    std::vector<std::uint32_t> pixels; // alpha 255, red, green, blue
    std::vector<std::uint8_t> icc;
    std::vector<std::uint8_t> exif;
    std::string xmp;
    // The sampling factors of the first component: for example 2 and 2 for 4:2:0, or 1 and 1 for
    // 4:4:4.
    int lumaHorizontal = 0, lumaVertical = 0; // JPEG
    bool progressive = false;                 // JPEG
    // The density in dots per inch (0 when the file gives only a ratio or
    // none), and in the file's own unit.
    double dpiX = 0, dpiY = 0;
    bool jfif = false; // JPEG: a JFIF segment
};

// What the window's mapping gives for every pixel of a decoded photo.
inline std::vector<std::uint32_t> gradedPixels(const std::vector<std::uint32_t>& pixels, int width, int height,
                                               const LutTable& table, std::int32_t taille)
{
    TBitmap32 source, destination;
    source.SetSize(width, height);
    std::copy(pixels.begin(), pixels.end(), source.Bits());
    // coef starts at 0, and its value after the call is not used here.
    float coef = 0;
    AppliqueLut(source, destination, table, taille, coef);
    // As many values are taken from destination's start as the input had pixels.
    return {destination.Bits(), destination.Bits() + pixels.size()};
}

// libjpeg's standard exit ends the process. This one throws instead, so the test fails with a
// message.
[[noreturn]] inline void readBackError(j_common_ptr) { throw std::runtime_error("libjpeg error in a test"); }

// A JPEG decoded with the accurate integer transform and the library's other
// defaults, as BGRA surface pixels (CMYK as the window shows it).
inline ReadBack readJpeg(const std::vector<std::uint8_t>& bytes)
{
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = readBackError;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    // Markers are saved only when requested before jpeg_read_header. APP1 holds EXIF and APP2 the
    // ICC chunks, each kept up to 0xFFFF bytes.
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    ReadBack out;
    out.lumaHorizontal = cinfo.comp_info[0].h_samp_factor;
    out.lumaVertical = cinfo.comp_info[0].v_samp_factor;
    out.progressive = cinfo.progressive_mode != 0;
    out.jfif = cinfo.saw_JFIF_marker != 0;
    if (cinfo.saw_JFIF_marker && cinfo.density_unit != 0) {
        // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per cm gives 299.72 dpi.
        // Unit 0 is only a ratio, so the density stays 0.
        const double perInch = cinfo.density_unit == 1 ? 1.0 : 2.54;
        out.dpiX = cinfo.X_density * perInch;
        out.dpiY = cinfo.Y_density * perInch;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next)
        if (m->marker == JPEG_APP0 + 1 && m->data_length > 6 && std::string(reinterpret_cast<char*>(m->data), 4) == "Exif")
            out.exif.assign(m->data + 6, m->data + m->data_length);
    JOCTET* icc = nullptr;
    unsigned int iccSize = 0;
    // libjpeg joins the APP2 chunks into one malloc'd block, which is freed here after copying.
    if (jpeg_read_icc_profile(&cinfo, &icc, &iccSize)) {
        out.icc.assign(icc, icc + iccSize);
        std::free(icc);
    }
    // Decompression parameters only take effect when set before jpeg_start_decompress.
    cinfo.dct_method = JDCT_ISLOW;
    const bool cmyk = cinfo.out_color_space == JCS_CMYK;
    // CMYK output keeps four samples per pixel, and BGRA also gives four, so the row of width * 4
    // fits both.
    if (!cmyk)
        cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    out.width = int(cinfo.output_width);
    out.height = int(cinfo.output_height);
    out.pixels.resize(std::size_t(out.width) * out.height);
    std::vector<JSAMPLE> row(std::size_t(out.width) * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        const std::size_t y = cinfo.output_scanline;
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < out.width; ++x) {
            const JSAMPLE* p = &row[std::size_t(x) * 4];
            // Each of C, M and Y is scaled by K: p[0] = 200 and p[3] = 128 give 200 * 128 / 255 =
            // 100. The samples are promoted to int, so the product, at most 65025, cannot
            // overflow.
            out.pixels[y * out.width + x] =
                cmyk ? couleur32(255, std::uint8_t(p[0] * p[3] / 255), std::uint8_t(p[1] * p[3] / 255),
                                 std::uint8_t(p[2] * p[3] / 255))
                     : couleur32(255, p[2], p[1], p[0]);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return out;
}

inline std::vector<std::uint8_t> fileBytes(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path);
    std::vector<std::uint8_t> bytes;
    for (int c; (c = std::fgetc(file)) != EOF;)
        bytes.push_back(std::uint8_t(c));
    std::fclose(file);
    return bytes;
}

// What libpng reads, in a frame of its own: no C++ object lives in the frame
// of the setjmp below.
inline void readPngInto(png_structp png, png_infop info, ReadBack& out)
{
    // Width and height come from IHDR. The metadata read before the pixels is what precedes IDAT
    // in the file.
    png_read_info(png, info);
    out.width = int(png_get_image_width(png, info));
    out.height = int(png_get_image_height(png, info));
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileSize = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileSize) != 0)
        out.icc.assign(profile, profile + profileSize);
    png_bytep exif = nullptr;
    png_uint_32 exifSize = 0;
    if (png_get_eXIf_1(png, info, &exifSize, &exif) != 0)
        out.exif.assign(exif, exif + exifSize);
    png_uint_32 resX = 0, resY = 0;
    int unit = 0;
    // Only a metre unit gives a density: 11811 per metre * 0.0254 is about 300 dpi. An unknown
    // unit leaves 0.
    if (png_get_pHYs(png, info, &resX, &resY, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        out.dpiX = resX * 0.0254;
        out.dpiY = resY * 0.0254;
    }
    // BGR order with a 0xFF filler after it makes each pixel four bytes, B G R A, so rows are
    // written straight into the uint32 pixels.
    png_set_bgr(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    out.pixels.resize(std::size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y)
        png_read_row(png, reinterpret_cast<png_bytep>(out.pixels.data() + std::size_t(y) * out.width), nullptr);
    // Passing info here collects the chunks after IDAT as well, which is where an iTXt XMP chunk
    // may sit.
    png_read_end(png, info);
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, info, &texts, &count);
    for (int i = 0; i < count; ++i)
        if (std::string(texts[i].key) == "XML:com.adobe.xmp")
            out.xmp = std::string(texts[i].text, texts[i].itxt_length);
}

inline bool readPngProtected(png_structp png, png_infop info, std::FILE* file, ReadBack& out)
{
    // libpng errors longjmp back here and give false. readPngInto's locals are gone by then, so
    // nothing needing destruction is skipped.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    readPngInto(png, info, out);
    return true;
}

inline ReadBack readPng(const std::string& path)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw std::runtime_error("cannot open " + path);
    // Null error functions leave libpng's own handling, which longjmps to the jmpbuf set in
    // readPngProtected.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ReadBack out;
    const bool read = readPngProtected(png, info, file, out);
    // The structs and the file are released before any throw, whether or not the read succeeded.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!read)
        throw std::runtime_error("libpng error in a test");
    return out;
}

inline ReadBack readTiff(const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr)
        throw std::runtime_error("cannot open " + path);
    ReadBack out;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    // Only 8-bit samples are accepted, as written by the export and by writeTiff.
    if (bits != 8)
        throw std::runtime_error("not an 8-bit TIFF");
    out.width = int(width);
    out.height = int(height);
    std::uint32_t iccSize = 0;
    void* icc = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &iccSize, &icc) == 1)
        out.icc.assign(static_cast<std::uint8_t*>(icc), static_cast<std::uint8_t*>(icc) + iccSize);
    float resX = 0, resY = 0;
    std::uint16_t resUnit = RESUNIT_NONE;
    // When the tag is absent, libtiff supplies the TIFF standard's default unit instead of leaving
    // RESUNIT_NONE.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &resUnit);
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &resX) == 1 && TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &resY) == 1
        && resUnit != RESUNIT_NONE) {
        // Units other than inch are taken as centimetre: 100 per cm gives 254 dpi.
        const double perInch = resUnit == RESUNIT_INCH ? 1.0 : 2.54;
        out.dpiX = resX * perInch;
        out.dpiY = resY * perInch;
    }
    std::vector<std::uint32_t> abgr(std::size_t(width) * height);
    // libtiff returns packed ABGR words with the top row first, whatever the file's orientation
    // tag. TIFFGetR, TIFFGetG and TIFFGetB unpack them below.
    if (TIFFReadRGBAImageOriented(tiff, width, height, abgr.data(), ORIENTATION_TOPLEFT, 0) != 1)
        throw std::runtime_error("TIFF pixels not read");
    out.pixels.resize(abgr.size());
    for (std::size_t i = 0; i < abgr.size(); ++i)
        out.pixels[i] = couleur32(255, std::uint8_t(TIFFGetR(abgr[i])), std::uint8_t(TIFFGetG(abgr[i])),
                                  std::uint8_t(TIFFGetB(abgr[i])));
    TIFFClose(tiff);
    return out;
}

// An EXIF block (little-endian TIFF structure) holding only an orientation.
inline std::vector<std::uint8_t> orientationExif(std::uint16_t orientation)
{
    // "II" marks little-endian, 42 is the TIFF mark, and the IFD starts at offset 8. That IFD
    // holds one entry: tag 0x0112, type 3 (SHORT), count 1, with the value inline. A zero next-IFD
    // offset ends the block, for 26 bytes in all.
    return {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
            std::uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
}

// A display profile that libpng's checks accept: a header and one tag of
// 400 bytes of noise (libpng 1.6.39 reads back a small profile that deflates
// to fewer bytes than its chunk's keyword buffer as "too short").
inline std::vector<std::uint8_t> smallIccProfile()
{
    // 128 header bytes, a 4-byte tag count and one 12-byte tag entry end at 144, and the 400 bytes
    // of tag data follow, for 544 in all.
    std::vector<std::uint8_t> p(544, 0);
    const auto put = [&](std::size_t at, const char* four) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = std::uint8_t(four[i]);
    };
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[at + i] = std::uint8_t(v >> (24 - 8 * i));
    };
    // Header fields by offset: 0 size, 8 version, 12 device class, 16 colour space, 20 connection
    // space, 36 file signature, 68 illuminant, 80 creator.
    put32(0, std::uint32_t(p.size()));
    put32(8, 0x02100000);
    put(12, "mntr");
    put(16, "RGB ");
    put(20, "XYZ ");
    put(36, "acsp");
    put32(68, 0x0000F6D6);
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    put(80, "test");
    put32(128, 1); // one tag
    // The tag entry gives a signature, then the data's offset 144 and its size 400, which reach
    // exactly the profile's end.
    put(132, "cprt");
    put32(136, 144);
    put32(140, 400);
    // A fixed-seed linear congruential sequence gives the same bytes on every call, and bytes that
    // deflate poorly, so the chunk stays long enough.
    std::uint32_t noise = 12345;
    for (std::size_t i = 144; i < p.size(); ++i) {
        noise = noise * 1103515245u + 12345u;
        p[i] = std::uint8_t(noise >> 16);
    }
    return p;
}

// An 8-bit RGB TIFF of the fixtures' picture with a profile, an XMP packet
// and an orientation, written by libtiff.
inline void writeTiff(const std::string& path, int width, int height, const std::vector<std::uint8_t>& icc,
                      const std::string& xmp, std::uint16_t orientation)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        throw std::runtime_error("cannot write " + path);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    // The profile and the XMP packet are handed to libtiff here and written with the directory.
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.data());
    TIFFSetField(tiff, TIFFTAG_XMLPACKET, std::uint32_t(xmp.size()), xmp.data());
    // One row holds width pixels of 3 bytes each, in RGB order, filled from sample.
    std::vector<std::uint8_t> row(std::size_t(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + c] = sample(x, y, c);
        // Rows are written in order from 0, one scanline per call.
        TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0);
    }
    // Closing flushes the data and writes the directory, so the file is complete only after this.
    TIFFClose(tiff);
}

} // namespace teintelle::fixtures
