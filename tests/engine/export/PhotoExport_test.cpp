/*
 * Checks exportPhoto from end to end. Each test writes a source picture into a temporary folder,
 * exports it with chosen ExportOptions and decoders, then reads the output back. It compares the
 * pixels, metadata, progress reports or folder listing with what the window's mapping of the
 * decoded source gives. The fixture loads the effect table in SetUp, and graded and exportTo both
 * use that table, so expected and exported pixels come from the same mapping. Tests of refusals,
 * races and failing writes call exportPhoto directly, then use folderContent to show that no
 * output or temporary file is left.
 */
#include "export/PhotoExport.h"

#include "common/Error.h"
#include "common/LeasedFile.h"
#include "export/ExportFixtures.h"
#include "imaging/PhotoLoading.h"
#include "lut/AppliedEffect.h"

#include <exiv2/exiv2.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace teintelle {
namespace {

using namespace fixtures;

// One temporary folder and one effect table per test; SetUp runs before each body, so table and
// taille are filled before any export or expectation uses them.
class PhotoExport : public ::testing::Test {
protected:
    // loadTestEffect fills both the table and its size taille; graded needs both, and exportTo
    // describes the effect from the same table.
    void SetUp() override { loadTestEffect(table, taille); }

    // What the window's mapping gives for every pixel of the decoded photo.
    std::vector<std::uint32_t> graded(const std::vector<std::uint32_t>& pixels, int width, int height) const
    {
        return gradedPixels(pixels, width, height, table, taille);
    }

    // Any format left at Jpeg is replaced by the one the file name's extension gives, so "out.png"
    // with default options makes a PNG; value() throws std::bad_optional_access for a name whose
    // extension exportFormatForName does not know.
    std::string exportTo(const std::string& photo, const std::string& name, ExportOptions options = {},
                         const PhotoDecoders& decoders = {})
    {
        // The output goes into the test's own folder, so folderContent sees it and any temporary
        // written beside it.
        std::string out = folder.path(name);
        if (options.format == ExportFormat::Jpeg)
            options.format = exportFormatForName(name).value();
        // The effect is described from the same table that graded uses, which is what lets the
        // pixel tests compare bit for bit.
        exportPhoto(photo, out, *describedEffect(table), options, decoders);
        return out;
    }

    // A sorted listing of the folder's top level; tests compare it before and after an export to
    // prove no output or temporary remains.
    std::vector<std::string> folderContent() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.top()))
            names.push_back(entry.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted to make two listings
        // comparable with ==.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    LutTable table;
    std::int32_t taille = 0;
};

// Picks the reader by extension; a JPEG is read from its bytes, the lossless formats from their
// path.
ReadBack readOutput(const std::string& path)
{
    const auto format = exportFormatForName(path).value();
    return format == ExportFormat::Png ? readPng(path) : format == ExportFormat::Tiff ? readTiff(path)
                                                                                      : readJpeg(fileBytes(path));
}

// Every kind of JPEG through both lossless outputs: each pixel is the
// window's mapping of the accurately decoded pixel, bit for bit.
TEST_F(PhotoExport, EveryPixelIsTheWindowsMappingOfTheFullSizePicture)
{
    // Widths and heights that are not multiples of 8 or 16 test the partial blocks at the right
    // and bottom edges; the fourth field set to true marks the progressive case.
    const JpegSpec shapes[] = {
        {203, 101, JpegKind::Rgb420}, {67, 45, JpegKind::Rgb444},          {150, 97, JpegKind::Rgb420, true},
        {40, 33, JpegKind::Gray},     {36, 20, JpegKind::Cmyk},
    };
    for (const JpegSpec& shape : shapes) {
        const auto bytes = encodeJpeg(shape);
        const std::string photo = folder.write("photo.jpg", bytes);
        const ReadBack decoded = readJpeg(bytes);
        const auto expected = graded(decoded.pixels, decoded.width, decoded.height);
        // The decoded source and the expected mapping are computed once per shape and reused for
        // both outputs.
        for (const char* name : {"out.png", "out.tif"}) {
            SCOPED_TRACE(std::to_string(shape.width) + "x" + std::to_string(shape.height) + " kind "
                         + std::to_string(int(shape.kind)) + " to " + name);
            // Without overwrite set, an export refuses an existing file, so the previous shape's
            // output is removed first.
            std::filesystem::remove(folder.path(name));
            const ReadBack out = readOutput(exportTo(photo, name));
            ASSERT_EQ(out.width, shape.width);
            ASSERT_EQ(out.height, shape.height);
            EXPECT_EQ(out.pixels, expected);
        }
    }
}

// A JPEG output keeps the source's chroma subsampling, or 4:4:4 when there
// is none, and decodes close to the graded picture.
TEST_F(PhotoExport, JpegOutputKeepsTheChromaSubsampling)
{
    // Each case gives the luma sampling factors the output must carry: 2 and 2 for 4:2:0, 1 and 1
    // for 4:4:4 and for gray.
    struct Case {
        JpegSpec shape;
        int horizontal, vertical;
    };
    const Case cases[] = {
        {{96, 64, JpegKind::Rgb420}, 2, 2},
        {{96, 64, JpegKind::Rgb420, true}, 2, 2},
        {{96, 64, JpegKind::Rgb444}, 1, 1},
        {{96, 64, JpegKind::Gray}, 1, 1},
    };
    for (const Case& c : cases) {
        const auto bytes = encodeJpeg(c.shape);
        const std::string photo = folder.write("photo.jpg", bytes);
        std::filesystem::remove(folder.path("out.jpg"));
        const ReadBack out = readOutput(exportTo(photo, "out.jpg"));
        EXPECT_EQ(out.lumaHorizontal, c.horizontal);
        EXPECT_EQ(out.lumaVertical, c.vertical);
        // The output is baseline even when the source was progressive, as the second case shows.
        EXPECT_FALSE(out.progressive);
        const ReadBack decoded = readJpeg(bytes);
        const auto expected = graded(decoded.pixels, decoded.width, decoded.height);
        double error = 0;
        // Mean absolute difference over the three low bytes of each pixel; the alpha byte (shift
        // 24) is left out.
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int shift = 0; shift <= 16; shift += 8)
                error += std::abs(int((out.pixels[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF));
        // Quality 95; the fixture's noise loses most in 4:2:0 (6.6 on average),
        // a mix-up of channels or rows would cost several times more.
        EXPECT_LT(error / double(expected.size() * 3), c.horizontal == 2 ? 8.0 : 4.0);
    }
}

// The mix is o + floor((g - o) * s + 0.5) per channel: with o = 100, g = 141 and s = 0.5 it gives
// 100 + floor(21.0) = 121, and with o = 141, g = 100 it gives 141 + floor(-20.0) = 121, so halves
// go up in both directions.
TEST_F(PhotoExport, StrengthMixesOriginalAndGradedRoundingHalfUp)
{
    const auto bytes = encodeJpeg({80, 60, JpegKind::Rgb420});
    const std::string photo = folder.write("photo.jpg", bytes);
    const ReadBack decoded = readJpeg(bytes);
    const auto full = graded(decoded.pixels, decoded.width, decoded.height);
    // Strength 0 must give the decoded original and 1 the fully graded picture; 0.35 and 0.5 test
    // rounding between them.
    for (const double s : {0.0, 0.35, 0.5, 1.0}) {
        SCOPED_TRACE(s);
        ExportOptions options;
        options.strength = s;
        std::filesystem::remove(folder.path("out.png"));
        const ReadBack out = readPng(exportTo(photo, "out.png", options));
        for (std::size_t i = 0; i < full.size(); ++i) {
            for (int shift = 0; shift <= 16; shift += 8) {
                // o is the decoded source channel and g the graded one; each channel of each pixel
                // is checked on its own.
                const int o = int((decoded.pixels[i] >> shift) & 0xFF), g = int((full[i] >> shift) & 0xFF);
                const int want = o + int(std::floor((g - o) * s + 0.5));
                ASSERT_EQ(int((out.pixels[i] >> shift) & 0xFF), want) << "pixel " << i;
            }
        }
    }
}

// Banding is only a way of working: any band height, with or without overlap, must give the same
// pixels as a single band over the whole height.
TEST_F(PhotoExport, BandsOfAnyHeightOverlappedOrNotGiveTheWholePictureExport)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({77, 61, JpegKind::Rgb420}));
    ExportOptions whole;
    // 61 rows is the photo's whole height, so this reference export runs as one band.
    whole.bandRows = 61;
    const auto expected = readPng(exportTo(photo, "whole.png", whole)).pixels;
    // A negative entry means the same band height with overlap; 64 is taller than the picture, and
    // 1 is the smallest band.
    for (const std::int32_t rows : {1, 7, 16, 64, -1, -7}) { // negative: overlapped
        ExportOptions banded;
        banded.bandRows = std::abs(rows);
        banded.overlap = rows < 0;
        std::vector<double> progress;
        // The callback only records each value so the sequence can be checked afterwards.
        banded.progress = [&](double f) { progress.push_back(f); };
        const std::string name = "band" + std::to_string(rows) + ".png";
        EXPECT_EQ(readPng(exportTo(photo, name, banded)).pixels, expected) << rows;
        ASSERT_FALSE(progress.empty());
        // The last report is exactly 1.0 and the values never go back, in every banding.
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

// A progressive JPEG is read whole by the decoder before its first row: the
// progress moves through that reading too, forward only, up to 1.
TEST_F(PhotoExport, ProgressMovesThroughTheDecodingOfAProgressiveJpeg)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({150, 97, JpegKind::Rgb420, true}));
    for (const bool overlap : {false, true}) {
        SCOPED_TRACE(overlap);
        ExportOptions options;
        // With one band, the rows alone would produce one report; the other reports must come from
        // reading the progressive scans.
        options.bandRows = 97; // one band: the rows alone would say 1 and nothing else
        options.overlap = overlap;
        std::vector<double> progress;
        options.progress = [&](double f) { progress.push_back(f); };
        std::filesystem::remove(folder.path("out.png"));
        exportTo(photo, "out.png", options);
        // At least five reports, the first above 0 and all but the last below 1, show that
        // decoding moved the progress before the single band finished.
        ASSERT_GE(progress.size(), 5u);
        EXPECT_GT(progress.front(), 0.0);
        EXPECT_LT(progress[progress.size() - 2], 1.0);
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

// Cancelled at any point (while a progressive JPEG's scans are read, between
// bands, on either thread of an overlapped export, in a picture of the
// platform), the export stops there with its own error and leaves nothing.
TEST_F(PhotoExport, CancelledExportStopsAndLeavesNothing)
{
    // The BMP is 40 wide and 90 tall, so with 8-row bands it too runs through several bands.
    const std::string baseline = folder.write("baseline.jpg", encodeJpeg({120, 90, JpegKind::Rgb420}));
    const std::string progressive = folder.write("progressive.jpg", encodeJpeg({120, 90, JpegKind::Rgb420, true}));
    const std::string bmp = folder.write("direct.bmp", bmp32(40, 90, true));
    const auto before = folderContent();
    struct Case {
        const char* what;
        std::string photo;
        int answersBeforeYes; // the cancel's first true comes after as many false
        bool overlap;
    };
    // answersBeforeYes counts how many calls to cancelled answer false before the first true; 0
    // cancels at the first check, and 40 reaches past the scan reading of the progressive photo
    // into its bands.
    const Case cases[] = {
        {"before anything", baseline, 0, false},
        {"progressive, while its scans are read", progressive, 3, false},
        {"baseline, after some bands", baseline, 4, false},
        {"progressive, after some bands", progressive, 40, false},
        {"overlapped", baseline, 4, true},
        {"a picture read whole", bmp, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"out.jpg", "out.png", "out.tif"}) {
            SCOPED_TRACE(name);
            // Atomic because an overlapped export can ask whether it is cancelled from two
            // threads.
            std::atomic<int> asked{0};
            double reached = 0;
            ExportOptions options;
            options.bandRows = 8;
            options.overlap = c.overlap;
            // asked++ >= n: with n = 3 the calls numbered 0, 1 and 2 answer false and the fourth
            // and later answer true.
            options.cancelled = [&] { return asked++ >= c.answersBeforeYes; };
            // reached keeps only the latest progress, which must stay below 1 once the export is
            // cancelled.
            options.progress = [&](double f) { reached = f; };
            try {
                exportTo(c.photo, name, options);
                ADD_FAILURE() << "not cancelled";
            } catch (const ExportCancelled& e) {
                // The export is interrupted by its own ExportCancelled type, with this exact
                // message.
                EXPECT_STREQ(e.what(), "Enregistrement annulé");
            }
            EXPECT_LT(reached, 1.0);
            // The listing taken before the loop must still match, so neither the output nor a
            // temporary remains after any cancellation.
            EXPECT_EQ(folderContent(), before);
        }
    }
}

// The pictures the engine does not decode as JPEG: the window's full-size
// surface (LoadFromFile), mapped.
TEST_F(PhotoExport, OtherPicturesAreTheWindowsFullSizeSurfaceMapped)
{
    const std::string bmp = folder.write("direct.bmp", bmp32(31, 17, true));
    TBitmap32 surface;
    // With an empty decoder set, LoadFromFile still gives the surface the window shows for this
    // BMP, and that surface is the reference.
    LoadFromFile(bmp, surface, PhotoDecoders{});
    const std::vector<std::uint32_t> bmpPixels(surface.Bits(), surface.Bits() + std::size_t(31) * 17);
    auto expected = graded(bmpPixels, 31, 17);
    EXPECT_EQ(readPng(exportTo(bmp, "bmp.png")).pixels.size(), expected.size());
    // The PNG output is compared with every alpha byte set to 0xFF, whatever alpha the surface
    // holds.
    const auto opaque = [](std::vector<std::uint32_t> p) {
        for (auto& c : p)
            c |= 0xFF000000u;
        return p;
    };
    EXPECT_EQ(readPng(folder.path("bmp.png")).pixels, opaque(expected));

    // A format of the platform: its decoder's picture assigned as the window does.
    PhotoDecoders decoders;
    int calls = 0;
    decoders.png = [&](const std::string& path) {
        ++calls;
        EXPECT_EQ(path, folder.path("given.png"));
        DecodedPicture picture;
        picture.format = PictureFormat::Tiff; // composited over white, alpha 255
        picture.width = 5;
        picture.height = 3;
        for (int i = 0; i < 15; ++i)
            picture.pixels.push_back(couleur32(std::uint8_t(i * 17), std::uint8_t(i * 40), std::uint8_t(255 - i), 9));
        return picture;
    };
    const std::string given = folder.write("given.png", {1, 2, 3});
    const ReadBack out = readPng(exportTo(given, "given-out.png", {}, decoders));
    EXPECT_EQ(calls, 1);
    TBitmap32 assigned;
    Assign(assigned, decoders.png(given));
    EXPECT_EQ(out.pixels, graded({assigned.Bits(), assigned.Bits() + 15}, 5, 3));

    // The decoder set has no reader for .webp, so the export fails with an Error that names the
    // extension; the message is checked, then rethrown so EXPECT_THROW sees the type.
    EXPECT_THROW(
        {
            try {
                exportTo(folder.write("photo.webp", {1, 2, 3}), "webp.png", {}, decoders);
            } catch (const Error& e) {
                EXPECT_STREQ(e.what(), "Aucun décodeur d'image installé pour l'extension .webp");
                throw;
            }
        },
        Error);
}

// Each format left to the set goes to its own decoder there, its extension
// compared without regard to letter case; a BMP by its content.
TEST_F(PhotoExport, EachExtensionGoesToItsDecoderOfTheSet)
{
    std::string asked;
    const auto standIn = [&asked](const char* which) {
        return [&asked, which](const std::string&) {
            asked = which;
            DecodedPicture picture;
            picture.format = PictureFormat::Tiff;
            picture.width = 2;
            picture.height = 1;
            picture.pixels = {0xFF102030u, 0xFF405060u};
            return picture;
        };
    };
    PhotoDecoders decoders;
    decoders.bitmap = standIn("bitmap");
    decoders.icon = standIn("icon");
    decoders.tiff = standIn("tiff");
    decoders.windowsMetafile = standIn("windowsMetafile");
    decoders.enhancedMetafile = standIn("enhancedMetafile");
    decoders.png = standIn("png");
    decoders.webp = standIn("webp");
    // One hundred bytes of 'z' that are no known picture, so only the extension can choose the
    // decoder.
    const std::vector<std::uint8_t> content(100, 'z');
    const struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* decoder;
    } cases[] = {
        {"a.bmp", content, "bitmap"},
        {"b.Ico", content, "icon"},
        {"c.tif", content, "tiff"},
        {"d.TIFF", content, "tiff"},
        {"e.wmf", content, "windowsMetafile"},
        {"f.EMF", content, "enhancedMetafile"},
        {"g.png", content, "png"},
        {"h.WebP", content, "webp"},
        {"i.png", bmp24(3, 3), "bitmap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        const ReadBack out =
            readPng(exportTo(folder.write(c.name, c.bytes), std::string(c.name) + "-out.png", {}, decoders));
        EXPECT_EQ(asked, c.decoder);
        EXPECT_EQ(out.width, 2);
    }
}

TEST_F(PhotoExport, OrientationAndProfileAreCarriedIntoEveryFormat)
{
    JpegSpec shape{64, 48, JpegKind::Rgb420};
    shape.exif = orientationExif(6);
    shape.icc = smallIccProfile();
    // The source carries orientation 6 in its EXIF block and a small ICC profile.
    const std::string photo = folder.write("photo.jpg", encodeJpeg(shape));
    const ReadBack jpeg = readOutput(exportTo(photo, "out.jpg"));
    EXPECT_EQ(jpeg.exif, shape.exif);
    EXPECT_EQ(jpeg.icc, shape.icc);
    EXPECT_EQ(jpeg.width, 64); // pixels as stored: the tag stays true
    // The PNG carries both blocks byte for byte; the TIFF is checked for its profile here, and its
    // orientation in a later test.
    const ReadBack png = readOutput(exportTo(photo, "out.png"));
    EXPECT_EQ(png.icc, shape.icc);
    EXPECT_EQ(png.exif, shape.exif);
    EXPECT_EQ(readOutput(exportTo(photo, "out.tif")).icc, shape.icc);

    // A profile larger than one segment goes whole into the JPEG output.
    shape.icc.resize(150000, 0x5A);
    shape.icc[3] = 0; // its own length field is not checked by JPEG readers
    const std::string large = folder.write("large.jpg", encodeJpeg(shape));
    // The 150000-byte profile must come back whole from the JPEG output, split and joined again.
    EXPECT_EQ(readOutput(exportTo(large, "large-out.jpg")).icc, shape.icc);
}

// A JPEG's JFIF density (dots per inch or per centimetre) goes into every
// format, the JPEG's with its JFIF segment, with EXIF beside it or not.
TEST_F(PhotoExport, TheJfifDensityIsKept)
{
    // unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre times 2.54 is
    // 299.72 per inch, the value every output must report.
    const struct Case {
        int unit, x, y;
        double dpiX, dpiY;
        bool exif;
    } cases[] = {
        {1, 96, 96, 96, 96, false},
        {1, 300, 72, 300, 72, true},
        {2, 118, 118, 299.72, 299.72, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " unit " + std::to_string(c.unit));
        JpegSpec shape{48, 32, JpegKind::Rgb420};
        if (c.exif)
            shape.exif = orientationExif(1);
        std::vector<std::uint8_t> bytes = encodeJpeg(shape);
        const std::uint8_t jfif[] = {'J', 'F', 'I', 'F', 0};
        // Finds the JFIF identifier; from it, offset 7 holds the units, 8 and 9 the horizontal
        // density, 10 and 11 the vertical one, each big-endian.
        const auto at = std::size_t(std::search(bytes.begin(), bytes.end(), jfif, jfif + 5) - bytes.begin());
        // std::search returns end when the identifier is missing, which makes at equal to the
        // size.
        ASSERT_LT(at, bytes.size());
        bytes[at + 7] = std::uint8_t(c.unit);
        bytes[at + 8] = std::uint8_t(c.x >> 8);
        bytes[at + 9] = std::uint8_t(c.x);
        bytes[at + 10] = std::uint8_t(c.y >> 8);
        bytes[at + 11] = std::uint8_t(c.y);
        const std::string photo = folder.write("dense.jpg", bytes);
        for (const char* name : {"dense-out.jpg", "dense-out.png", "dense-out.tif"}) {
            SCOPED_TRACE(name);
            std::filesystem::remove(folder.path(name));
            const ReadBack out = readOutput(exportTo(photo, name));
            EXPECT_NEAR(out.dpiX, c.dpiX, 0.05);
            EXPECT_NEAR(out.dpiY, c.dpiY, 0.05);
            // Index 10 of "dense-out.jpg" is the 'j' of the extension, so only the JPEG output is
            // checked for its JFIF segment and its EXIF.
            if (name[10] == 'j') {
                EXPECT_TRUE(out.jfif);
                // The output has EXIF exactly when the source had it.
                EXPECT_EQ(out.exif.empty(), !c.exif);
            }
        }
    }
}

// The metadata of an output as Exiv2 reads it (a PNG's eXIf chunk through
// libpng, which Exiv2 does not read).
struct OutputMetadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
};

// Reads the three metadata kinds of any output through Exiv2; the XMP packet is parsed here when
// Exiv2 left the XMP data empty.
OutputMetadata metadataOf(const std::string& path)
{
    OutputMetadata m;
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    m.exif = image->exifData();
    m.iptc = image->iptcData();
    m.xmp = image->xmpData();
    if (m.xmp.empty() && !image->xmpPacket().empty())
        Exiv2::XmpParser::decode(m.xmp, image->xmpPacket());
    // For a PNG, the EXIF Exiv2 gave is dropped and replaced by the decoded eXIf chunk that
    // readPng returns.
    if (exportFormatForName(path) == ExportFormat::Png) {
        const ReadBack png = readPng(path);
        m.exif.clear();
        if (!png.exif.empty())
            Exiv2::ExifParser::decode(m.exif, png.exif.data(), std::uint32_t(png.exif.size()));
    }
    return m;
}

// Gives "(none)" for an absent key, so a missing tag shows up as a plain string mismatch.
std::string valueOf(const Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    return found == exif.end() ? std::string("(none)") : found->toString();
}

// A camera's JPEG (orientation 6, make, model, date, a caption, an XMP
// packet pointing to an extension, a profile) in every format: each keeps
// all of it but the pointer, whose extension no output carries; a TIFF says
// the orientation in its own tag.
TEST_F(PhotoExport, EveryFormatKeepsTheOrientationExifIptcXmpAndProfile)
{
    // The XMP parser is initialised and the namespace is registered under the xmpNote prefix, so
    // that the Xmp.xmpNote key below can be written and looked up.
    Exiv2::XmpParser::initialize();
    Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
    JpegSpec shape{64, 48, JpegKind::Rgb420};
    shape.icc = smallIccProfile();
    const std::string photo = folder.write("camera.jpg", encodeJpeg(shape));
    {
        // The Exiv2 image is released when this block ends, after writeMetadata has put the edits
        // into the photo and before any export reads it.
        auto image = Exiv2::ImageFactory::open(photo);
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = std::uint16_t(6);
        image->exifData()["Exif.Image.Make"] = "Fabricant";
        image->exifData()["Exif.Image.Model"] = "Boitier 7";
        image->exifData()["Exif.Photo.DateTimeOriginal"] = "2024:05:01 10:20:30";
        image->iptcData()["Iptc.Application2.Caption"] = "Au bord du lac";
        image->xmpData()["Xmp.dc.creator"] = "Camille";
        // The extended XMP pointer, which every output must drop.
        image->xmpData()["Xmp.xmpNote.HasExtendedXMP"] = "0123456789ABCDEF0123456789ABCDEF";
        image->writeMetadata();
    }
    for (const char* name : {"camera-out.jpg", "camera-out.png", "camera-out.tif"}) {
        SCOPED_TRACE(name);
        const std::string out = exportTo(photo, name);
        const OutputMetadata m = metadataOf(out);
        EXPECT_EQ(valueOf(m.exif, "Exif.Image.Orientation"), "6");
        EXPECT_EQ(valueOf(m.exif, "Exif.Image.Make"), "Fabricant");
        EXPECT_EQ(valueOf(m.exif, "Exif.Image.Model"), "Boitier 7");
        EXPECT_EQ(valueOf(m.exif, "Exif.Photo.DateTimeOriginal"), "2024:05:01 10:20:30");
        const auto caption = m.iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
        ASSERT_NE(caption, m.iptc.end());
        EXPECT_EQ(caption->toString(), "Au bord du lac");
        const auto creator = m.xmp.findKey(Exiv2::XmpKey("Xmp.dc.creator"));
        ASSERT_NE(creator, m.xmp.end());
        EXPECT_EQ(creator->toString(), "Camille");
        // The pointer is absent in each format, while the creator set beside it is kept.
        EXPECT_EQ(m.xmp.findKey(Exiv2::XmpKey("Xmp.xmpNote.HasExtendedXMP")), m.xmp.end());
        const ReadBack pixels = readOutput(out);
        EXPECT_EQ(pixels.icc, shape.icc);
        // Width 64 means the pixels are stored unrotated, so the kept orientation 6 still
        // describes them.
        EXPECT_EQ(pixels.width, 64);
    }
    // Read through libtiff, the TIFF output also has orientation 6 in its own orientation tag.
    TIFF* tiff = TIFFOpen(folder.path("camera-out.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    std::uint16_t orientation = 0;
    TIFFGetField(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFClose(tiff);
    EXPECT_EQ(orientation, 6);
}

// The EXIF thumbnail shows the export, not the photo before the effect: in
// JPEG and PNG a thumbnail of the same size in the graded colours; TIFF,
// whose second directory it would be, goes without one and its tags.
TEST_F(PhotoExport, TheExifThumbnailShowsTheGradedPhoto)
{
    // The thumbnail is a 32-by-24 JPEG, much smaller than the 64-by-48 photo, so a regenerated
    // thumbnail can be told apart by its pixels.
    const std::vector<std::uint8_t> small = encodeJpeg({32, 24, JpegKind::Rgb444, false, 95});
    const ReadBack before = readJpeg(small);
    const std::string photo = folder.write("thumb.jpg", encodeJpeg({64, 48, JpegKind::Rgb420}));
    {
        auto image = Exiv2::ImageFactory::open(photo);
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = "Fabricant";
        // Exiv2 places the small JPEG as the EXIF thumbnail of the photo, beside one Make tag.
        Exiv2::ExifThumb(exif).setJpegThumbnail(small.data(), long(small.size()));
        image->setExifData(exif);
        image->writeMetadata();
    }
    // Mean absolute channel difference over the three low bytes, as in the subsampling test.
    const auto distance = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            for (int shift = 0; shift <= 16; shift += 8)
                sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
        return sum / double(a.size() * 3);
    };
    for (const double strength : {1.0, 0.5}) {
        ExportOptions options;
        options.strength = strength;
        // The expected thumbnail is the old thumbnail's pixels graded, then mixed by strength with
        // the same half-up rounding as the export.
        std::vector<std::uint32_t> expected = graded(before.pixels, 32, 24);
        for (std::size_t i = 0; i < expected.size(); ++i)
            for (int shift = 0; shift <= 16; shift += 8) {
                const int o = int((before.pixels[i] >> shift) & 0xFF), g = int((expected[i] >> shift) & 0xFF);
                const int mixed = o + int(std::floor((g - o) * strength + 0.5));
                // Clears one channel byte of the pixel and puts the mixed value there, leaving the
                // other bytes as they were.
                expected[i] = (expected[i] & ~(0xFFu << shift)) | (std::uint32_t(mixed) << shift);
            }
        for (const char* name : {"thumb-out.jpg", "thumb-out.png", "thumb-out.tif"}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(strength));
            std::filesystem::remove(folder.path(name));
            const OutputMetadata m = metadataOf(exportTo(photo, name, options));
            EXPECT_EQ(valueOf(m.exif, "Exif.Image.Make"), "Fabricant");
            const Exiv2::DataBuf thumbnail = Exiv2::ExifThumbC(m.exif).copy();
            // Index 10 of "thumb-out.tif" is 't': the TIFF output has neither a thumbnail nor the
            // tag that would point to one.
            if (name[10] == 't') {
                EXPECT_EQ(thumbnail.size_, 0);
                EXPECT_EQ(valueOf(m.exif, "Exif.Thumbnail.JPEGInterchangeFormat"), "(none)");
                continue;
            }
            ASSERT_GT(thumbnail.size_, 0);
            const ReadBack shown = readJpeg({thumbnail.pData_, thumbnail.pData_ + thumbnail.size_});
            ASSERT_EQ(shown.width, 32);
            ASSERT_EQ(shown.height, 24);
            // Encoded again at quality 95 in 4:2:0 (about 4.8 on the
            // fixture's noise): close to the graded thumbnail, far from the
            // photo's own.
            EXPECT_LT(distance(shown.pixels, expected), 8.0);
            // More than 20 from the old thumbnail shows that the new one was made from the graded
            // picture and not copied.
            EXPECT_GT(distance(shown.pixels, before.pixels), 20.0);
        }
    }
}

// A photo the platform reads: its metadata comes from the file itself.
TEST_F(PhotoExport, MetadataOfOtherFormatsIsReadFromTheFile)
{
    // A minimal XMP packet that the PNG output must carry character for character.
    const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"/></x:xmpmeta>";
    const std::string photo = folder.path("photo.tif");
    writeTiff(photo, 24, 16, smallIccProfile(), xmp, 8);
    PhotoDecoders decoders;
    decoders.tiff = [](const std::string&) {
        DecodedPicture picture;
        picture.format = PictureFormat::Tiff;
        picture.width = 24;
        picture.height = 16;
        picture.pixels.assign(std::size_t(24) * 16, 0xFF336699u);
        return picture;
    };
    const ReadBack jpeg = readOutput(exportTo(photo, "out.jpg", {}, decoders));
    EXPECT_EQ(jpeg.icc, smallIccProfile());
    // The orientation goes with the EXIF; the TIFF's layout tags do not.
    ASSERT_FALSE(jpeg.exif.empty());
    // Tag 0x0112, SHORT, count 1, value 8, in the block's byte order.
    const bool little = jpeg.exif[0] == 'I';
    const std::vector<std::uint8_t> tag = little ? std::vector<std::uint8_t>{0x12, 0x01, 3, 0, 1, 0, 0, 0, 8, 0}
                                                 : std::vector<std::uint8_t>{0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 8};
    EXPECT_NE(std::search(jpeg.exif.begin(), jpeg.exif.end(), tag.begin(), tag.end()), jpeg.exif.end());
    const ReadBack png = readOutput(exportTo(photo, "out.png", {}, decoders));
    EXPECT_EQ(png.icc, smallIccProfile());
    EXPECT_EQ(png.xmp, xmp);
}

// The refusals leave everything as it was, and no file half written.
TEST_F(PhotoExport, RefusalsAndFailuresLeaveNoFileBehind)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({64, 48, JpegKind::Rgb420}));
    const std::string existing = folder.write("existing.jpg", {'o', 'l', 'd'});
    // A hard link gives the photo a second name, so writing to it would also overwrite the photo.
    std::filesystem::create_hard_link(photo, folder.path("link.jpg"));
    std::filesystem::create_directory(folder.path("sub"));
    const auto before = folderContent();

    struct Case {
        const char* what;
        std::string photo, output;
        bool overwrite;
        std::string message;
    };
    // The first two cases create bad.jpg and notes.txt while the array is built; the existing +
    // "/a.jpg" case names a folder below a regular file.
    const Case cases[] = {
        {"not a JPEG named .jpg", folder.write("bad.jpg", std::vector<std::uint8_t>(100, 'x')), folder.path("a.png"),
         false, "Erreur JPEG #"},
        {"unknown extension", folder.write("notes.txt", std::vector<std::uint8_t>(100, 'x')), folder.path("a.png"),
         false, "Extension de fichier image inconnue (.txt)"},
        {"no photo", folder.path("absent.jpg"), folder.path("a.png"), false, "Impossible d'ouvrir le fichier"},
        {"output is the photo", photo, photo, true, "La photo ne peut pas être écrite sur elle-même"},
        {"output is a link to the photo", photo, folder.path("link.jpg"), true,
         "La photo ne peut pas être écrite sur elle-même"},
        {"existing output", photo, existing, false, "existe déjà"},
        {"folder that cannot be", photo, existing + "/a.jpg", false, "Impossible d'écrire le fichier"},
        {"output is a folder", photo, folder.path("sub"), true, "Impossible d'écrire le fichier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The listing is taken for each case, so each export must leave the folder exactly as it
        // found it.
        const auto content = folderContent();
        ExportOptions options;
        // A name with no known extension, such as the folder sub, falls back to Jpeg here, because
        // exportTo's value() would throw.
        options.format = exportFormatForName(c.output).value_or(ExportFormat::Jpeg);
        options.overwrite = c.overwrite;
        try {
            exportPhoto(c.photo, c.output, *describedEffect(table), options, {});
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            // A substring match, because the messages also carry paths or error numbers.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(folderContent(), content);
    }
    // Every refusal, including the one with overwrite set, left the existing file's three bytes as
    // they were.
    EXPECT_EQ(fileBytes(existing), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    // Asked to, the existing file is replaced.
    ExportOptions overwrite;
    overwrite.overwrite = true;
    // Only with overwrite set is an existing file replaced, and it then holds a readable
    // 64-pixel-wide export.
    exportPhoto(photo, existing, *describedEffect(table), overwrite, {});
    EXPECT_EQ(readJpeg(fileBytes(existing)).width, 64);
}

// A progressive JPEG of a few hundred bytes whose header claims a huge
// picture (its first scan cut short): the library would hold the whole
// picture's coefficients. Beyond the budget it is refused before any of it
// is had, and nothing is written.
TEST_F(PhotoExport, ProgressivePhotosBeyondTheMemoryBudgetAreRefusedBeforehand)
{
    // Writes side into both dimensions of the start-of-frame header (0xC2 progressive, 0xC0
    // baseline), then cuts the file 60 bytes after the start of the first scan.
    const auto bomb = [](std::uint16_t side, bool progressive) {
        std::vector<std::uint8_t> bytes = encodeJpeg({64, 48, JpegKind::Rgb420, progressive});
        const std::uint8_t sof[] = {0xFF, std::uint8_t(progressive ? 0xC2 : 0xC0)};
        const auto at = std::search(bytes.begin(), bytes.end(), sof, sof + 2) - bytes.begin();
        // After the two marker bytes come a two-byte length and a one-byte precision, so the
        // height starts at offset 5 and the width at 7.
        for (const int offset : {5, 7}) { // height, width
            bytes[std::size_t(at + offset)] = std::uint8_t(side >> 8);
            bytes[std::size_t(at + offset + 1)] = std::uint8_t(side);
        }
        const std::uint8_t sos[] = {0xFF, 0xDA};
        const auto scan = std::search(bytes.begin(), bytes.end(), sos, sos + 2) - bytes.begin();
        bytes.resize(std::size_t(scan) + 60);
        return bytes;
    };
    const std::vector<std::uint8_t> small = encodeJpeg({64, 48, JpegKind::Rgb444, true});
    const struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t budget;
    } cases[] = {
        {"36000 x 36000, cut in its first scan", bomb(36000, true), kDefaultExportMemoryBudget},
        {"65500 x 65500, cut in its first scan", bomb(65500, true), kDefaultExportMemoryBudget},
        // 64 x 48 in 4:4:4: 3 x 48 blocks of 128 bytes, 18,432 bytes
        {"a small photo over a smaller budget", small, 18431},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case stays under 2000 bytes, so the refusal depends on the size the header claims
        // and not on the size of the file.
        ASSERT_LT(c.bytes.size(), 2000u);
        const std::string photo = folder.write("bomb.jpg", c.bytes);
        const auto before = folderContent();
        ExportOptions options;
        // The second case gives a budget one byte below the photo's need of 18,432 bytes.
        options.memoryBudget = c.budget;
        try {
            exportTo(photo, "out.png", options);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Mémoire insuffisante");
        }
        EXPECT_EQ(folderContent(), before);
    }
    // A budget equal to the need is enough: the limit includes its own value.
    ExportOptions exact;
    exact.memoryBudget = 18432;
    EXPECT_EQ(readPng(exportTo(folder.write("small.jpg", small), "small.png", exact)).width, 64);
}

// Two exports to one new file, both past their check before either writes:
// the first to finish takes the name, the other says the file exists and
// leaves nothing; the file is one whole export.
TEST_F(PhotoExport, OfTwoExportsWritingOneNewFileTheSecondIsRefused)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({96, 64, JpegKind::Rgb420}));
    const std::string output = folder.path("out.jpg");
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    // Each thread runs the same export to one new file without overwrite, and keeps any error
    // message in its own string.
    const auto run = [&](std::string& failure) {
        ExportOptions options;
        options.bandRows = 8;
        bool waited = false;
        // At the first band, both exports are past their check.
        options.progress = [&](double) {
            // std::exchange makes only the first progress report wait; later bands go on freely.
            if (std::exchange(waited, true))
                return;
            std::unique_lock<std::mutex> hold(lock);
            ++started;
            changed.notify_all();
            // Each thread blocks until the other has also reached its first band, so both have
            // passed the existence check before either writes its result.
            changed.wait(hold, [&] { return started == 2; });
        };
        try {
            exportPhoto(photo, output, *describedEffect(table), options, {});
        } catch (const Error& e) {
            failure = e.what();
        }
    };
    std::string first, second;
    std::thread other([&] { run(second); });
    run(first);
    other.join();
    // Exactly one export failed, and since the other string is empty, the sum of both is that one
    // message.
    EXPECT_NE(first.empty(), second.empty()) << first << " / " << second;
    EXPECT_EQ(first + second, "Le fichier \"" + output + "\" existe déjà");
    EXPECT_EQ(readJpeg(fileBytes(output)).width, 96);
    // The loser leaves no temporary: only the photo and the single output remain.
    EXPECT_EQ(folderContent(), (std::vector<std::string>{"out.jpg", "photo.jpg"}));
}

// A write that fails part way (the file-size limit here, a full disk in
// life) leaves neither the output nor a temporary, in every format.
TEST_F(PhotoExport, FailedWriteLeavesNoFile)
{
    // A 300-by-200 photo in 4:4:4 gives outputs well above the 4096-byte limit set below.
    const std::string photo = folder.write("photo.jpg", encodeJpeg({300, 200, JpegKind::Rgb444, false, 100}));
    const auto before = folderContent();
    // SIGXFSZ is ignored so that going past the file-size limit makes the write fail instead of
    // ending the test process; the old handler is restored at the end.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    for (const char* name : {"out.jpg", "out.png", "out.tif", "overlapped.jpg"}) {
        SCOPED_TRACE(name);
        ExportOptions options;
        // "overlapped.jpg" runs the JPEG path with overlap; the other names run without it.
        options.overlap = name[0] == 'o' && name[1] == 'v';
        options.bandRows = 8;
        rlimit small = saved;
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string message;
        try {
            exportTo(photo, name, options);
        } catch (const Error& e) {
            message = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_NE(message.find("Impossible d'écrire le fichier"), std::string::npos) << message;
        // The message names the output file.
        EXPECT_NE(message.find(name), std::string::npos) << message;
        EXPECT_EQ(folderContent(), before);
    }
    std::signal(SIGXFSZ, previous);
}

// When the second thread cannot be had (a user's process limit reached), an
// overlapped export goes on alone: the same file, no abort, no temporary.
TEST_F(PhotoExport, OverlappedExportGoesOnAloneWithoutASecondThread)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({90, 70, JpegKind::Rgb420}));
    ExportOptions options;
    options.bandRows = 8;
    // The non-overlapped export is the reference bytes for the overlapped one.
    const auto expected = fileBytes(exportTo(photo, "alone.jpg", options));
    ::chmod(folder.top().c_str(), 0777); // the child runs as an unprivileged user
    const std::string outcome = test::inChildWithin(30, [&] {
        if (!test::becomeUnprivileged())
            return std::string("not unprivileged");
        // With RLIMIT_NPROC at 0 the unprivileged user cannot start another thread, so the
        // overlapped export has to work on a single thread.
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0)
            return std::string("no limit");
        ExportOptions overlapped = options;
        overlapped.overlap = true;
        exportTo(photo, "overlapped.jpg", overlapped);
        return std::string("written");
    });
    // The child must have returned normally with "written", neither failing to drop privileges nor
    // failing to set the limit.
    EXPECT_EQ(outcome, "returned written");
    // Working alone gives the same bytes as the non-overlapped export, and no temporary remains.
    EXPECT_EQ(fileBytes(folder.path("overlapped.jpg")), expected);
    EXPECT_EQ(folderContent(), (std::vector<std::string>{"alone.jpg", "overlapped.jpg", "photo.jpg"}));
}

TEST(ExportNames, NameAndFormatComeFromThePhotoTheEffectAndTheExtension)
{
    // The name is the photo's base name, a dash, the effect's base name without its last
    // extension, then the format's lower-case extension.
    EXPECT_EQ(exportName("/photos/IMG_1.JPG", "/effets/Chaud.cube", ExportFormat::Jpeg), "IMG_1-Chaud.jpg");
    // A dot in a directory name does not count, and "a.b.cube" loses only ".cube".
    EXPECT_EQ(exportName("vue.d/plage", "a.b.cube", ExportFormat::Png), "plage-a.b.png");
    // A name that only starts with a dot, like ".cache", is kept whole.
    EXPECT_EQ(exportName(".cache", "x.cube", ExportFormat::Tiff), ".cache-x.tif");
    EXPECT_EQ(exportFormatForName("a/B.TIFF"), ExportFormat::Tiff);
    EXPECT_EQ(exportFormatForName("b.jpeg"), ExportFormat::Jpeg);
    EXPECT_EQ(exportFormatForName("c.Png"), ExportFormat::Png);
    // Extensions are matched without regard to case; webp is not an export format, and a bare
    // "png" has no extension at all.
    EXPECT_EQ(exportFormatForName("d.webp"), std::nullopt);
    EXPECT_EQ(exportFormatForName("png"), std::nullopt);
}

} // namespace
} // namespace teintelle
