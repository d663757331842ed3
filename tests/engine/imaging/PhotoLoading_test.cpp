/*
 * Checks that a photo file is loaded into a TBitmap32: the direct 32-bit BMP path with both row
 * orders, short data and hostile header sizes, the choice between the JPEG reader and a
 * PhotoDecoders set's platform decoder, open errors, non-blocking opens, and the classifyPhoto
 * rule the readers share. Each test writes fixture bytes into a TempFolder, calls LoadFromFile
 * with a decoder set, and then checks either the surface's size and pixels or the Error text that
 * loadError captures. Loads that must run as another user, or against a leased file, run in a
 * child under a ten-second limit, and the child's outcome text starts with "returned ".
 */
#include "imaging/PhotoLoading.h"

#include "common/Error.h"
#include "common/LeasedFile.h"
#include "imaging/BmpDirect.h"
#include "imaging/DecodedPicture.h"
#include "imaging/PhotoFile.h"
#include "imaging/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace teintelle;
using namespace teintelle::fixtures;

namespace {

// Runs one load with an empty decoder set and returns the Error's message, or "" when the load
// succeeds. The surface keeps whatever the load left in it, so a caller can still check its size
// after a failure. Only teintelle's Error is caught, so any other exception fails the test.
std::string loadError(const std::string& path, TBitmap32& surface)
{
    try {
        LoadFromFile(path, surface, PhotoDecoders{});
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// A set of decoders whose one platform decoder is a stand-in that notes the
// path it was asked for.
class FakeDecoder {
public:
    // Puts a lambda into the set's slot for `format` that records the path and returns a fixed 2×1
    // picture tagged `pictureFormat`. Tagging it Tiff or Bitmap changes how the loader converts
    // the same two pixels (see EachLoadReadsWithTheSetItIsGiven).
    FakeDecoder(PictureFormat format, PictureFormat pictureFormat)
    {
        *decoders.platformDecoder(format) = [this, pictureFormat](const std::string& path) {
            seen = path;
            DecodedPicture picture;
            picture.format = pictureFormat;
            picture.width = 2;
            picture.height = 1;
            picture.pixels = {0x10203040u, 0x80FF0000u};
            return picture;
        };
    }
    // The lambda captures `this`, so a copy would hold a decoder that writes `seen` in the
    // original object; copying is therefore refused.
    FakeDecoder(const FakeDecoder&) = delete;
    FakeDecoder& operator=(const FakeDecoder&) = delete;

    // The set that is handed to LoadFromFile; only the slot filled in the constructor has a
    // decoder.
    PhotoDecoders decoders;
    // Stays empty until the decoder is called, so an empty value shows that this set was never
    // asked.
    std::string seen;
};

} // namespace

// Each row order is loaded from its own file, and the same bmpPixel(x, y) is expected in both
// cases: the loader undoes the file's row order, so y = 0 is always the top row.
TEST(LoadFromFile, ReadsA32BitBmpInBothRowOrdersWithItsAlpha)
{
    TempFolder folder;
    for (const bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        // Any extension: a BMP is recognised by its first bytes.
        const std::string path = folder.write("p.data", bmp32(5, 3, bottomUp));
        TBitmap32 surface;
        // An empty set is enough here, because the direct BMP path needs no platform decoder.
        LoadFromFile(path, surface, PhotoDecoders{});
        ASSERT_EQ(surface.Width(), 5);
        ASSERT_EQ(surface.Height(), 3);
        // Every pixel is compared, alpha included, so a lost alpha byte or a swapped row would
        // show.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(surface.pixel(x, y), bmpPixel(x, y)) << x << "," << y;
    }
}

// The first part shows the pixels are read even though the header's pixel-data offset points past
// the file; the second part shows that a height of 0 loads without error.
TEST(LoadFromFile, ZeroHeightIsTopDownAndThePixelOffsetIsIgnored)
{
    TempFolder folder;
    // A 4×2 top-down image whose data would be lost if the loader followed the offset written
    // below.
    auto bytes = bmp32(4, 2, false);
    put32(bytes, 10, 1000); // a pixel-data offset that would lie past the end
    TBitmap32 surface;
    LoadFromFile(folder.write("p.bmp", bytes), surface, PhotoDecoders{});
    ASSERT_EQ(surface.Width(), 4);
    EXPECT_EQ(surface.pixel(3, 1), bmpPixel(3, 1));

    // A header for a 7×0 image: Width() still reports 7 while Empty() is true, so Empty() here
    // means there are no pixels, not that both sides are zero.
    auto flat = bmpHeader(7, 0, 32);
    LoadFromFile(folder.write("flat.bmp", flat), surface, PhotoDecoders{});
    EXPECT_EQ(surface.Width(), 7);
    EXPECT_TRUE(surface.Empty());
}

// The file stops partway through the pixels, and a read error is expected. The surface must keep
// the header's 4×4 size, hold every whole pixel that was read, and show zero for the rest.
TEST(LoadFromFile, ShortBmpDataKeepsTheNewSizeWithUnreadPixelsZero)
{
    TempFolder folder;
    struct Case {
        bool bottomUp;
        long bytes; // pixel bytes present
    } cases[] = {{true, 4 * 4 * 2 + 6}, {false, 4 * 4 * 2 + 6}, {false, 0}, {true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + (c.bottomUp ? " bottom-up" : " top-down"));
        TBitmap32 surface;
        surface.SetSize(4, 4);
        // The stale 0xDEADBEEF fill shows that unread pixels are zeroed by the load rather than
        // kept from before, because a same-size SetSize would leave them untouched.
        std::fill(surface.Bits(), surface.Bits() + 16, 0xDEADBEEFu); // same size: kept by SetSize
        int notifications = 0;
        // At least one change notification must still fire when the load ends in an error.
        surface.setChangeHandler([&] { ++notifications; });
        EXPECT_EQ(loadError(folder.write("short.bmp", bmp32(4, 4, c.bottomUp, c.bytes)), surface),
                  "Erreur de lecture du flux");
        ASSERT_EQ(surface.Width(), 4);
        ASSERT_EQ(surface.Height(), 4);
        EXPECT_GE(notifications, 1);
        // Only whole 4-byte pixels count; a partial one stays 0. For example, 38 bytes give 9
        // pixels, and 3 bytes give none.
        const long wholePixels = c.bytes / 4;
        for (int i = 0; i < 16; ++i) {
            // Pixel i is the i-th pixel in the file. In a bottom-up file the first row read is y =
            // 3, so with 38 bytes the pixels at y = 3 and y = 2 and pixel (0, 1) are read, and the
            // rest are 0.
            const int y = c.bottomUp ? 3 - i / 4 : i / 4;
            const int x = i % 4;
            EXPECT_EQ(surface.pixel(x, y), i < wholePixels ? bmpPixel(x, y) : 0u) << x << "," << y;
        }
    }
}

// Each file is a bare header. Sizes that cannot be allocated raise "Can't allocate the DIB handle"
// and leave the surface 0×0. A negative width raises no error and gives 0×3. A 1×100000 strip is
// allocated and then fails on the missing data.
TEST(LoadFromFile, HostileBmpSizes)
{
    TempFolder folder;
    struct Case {
        const char* name;
        std::int32_t width, height;
        const char* error;
        int w, h;
    } cases[] = {
        {"both sides at their maximum", 0x7FFFFFFF, 0x7FFFFFFF, "Can't allocate the DIB handle", 0, 0},
        {"most negative height", 1, INT32_MIN, "Can't allocate the DIB handle", 0, 0},
        {"product overflowing 32 bits", 65536, 65537, "Can't allocate the DIB handle", 0, 0},
        {"negative width", -5, 3, "", 0, 3},
        {"strip 1 x 100000 with no data", 1, 100000, "Erreur de lecture du flux", 1, 100000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 surface;
        EXPECT_EQ(loadError(folder.write("h.bmp", bmpHeader(c.width, c.height, 32)), surface), c.error);
        EXPECT_EQ(surface.Width(), c.w);
        EXPECT_EQ(surface.Height(), c.h);
    }
    // The same strip with its data loads fully. Since it is bottom-up, pixel (0, 99999) comes from
    // the first bytes of the file.
    TBitmap32 strip;
    LoadFromFile(folder.write("strip.bmp", bmp32(1, 100000, true)), strip, PhotoDecoders{});
    EXPECT_EQ(strip.pixel(0, 99999), bmpPixel(0, 99999));
}

// Truncated headers of 0, 2 and 53 bytes are all reported as the stream read error, not as an
// unknown format.
TEST(LoadFromFile, FilesShorterThanTheHeaderAreAReadError)
{
    TempFolder folder;
    for (const std::size_t size : {0, 2, 53}) {
        auto bytes = bmp32(2, 2, true);
        bytes.resize(size);
        TBitmap32 surface;
        EXPECT_EQ(loadError(folder.write("s.bmp", bytes), surface), "Erreur de lecture du flux") << size;
    }
    TBitmap32 surface;
    // A folder opens here, and the failure is the read error, not an open error; the .cube reader,
    // by contrast, reports "Is a directory" when it opens.
    EXPECT_EQ(loadError(folder.top(), surface), "Erreur de lecture du flux") << "a folder";
}

// Only jpg and jpeg, in any case, reach the JPEG reader. The message quotes the extension as it
// was written; a name with no extension, or ending in a dot, gives "(.)"; a dot in a folder name
// does not count; and only the last extension is used.
TEST(LoadFromFile, ExtensionsAreComparedWithoutCaseAndReportedInTheirOwn)
{
    TempFolder folder;
    const auto jpeg = encodeJpeg({20, 12});
    // This lets "with.dot/noextension" be written, to show that the dot in the folder name is not
    // read as an extension.
    std::filesystem::create_directory(folder.path("with.dot"));
    struct Case {
        const char* name;
        const char* error; // empty: decoded
    } cases[] = {
        {"a.jpg", ""},
        {"b.JPG", ""},
        {"c.JpEg", ""},
        {"d.jpe", "Extension de fichier image inconnue (.jpe)"},
        {"e.JFIF", "Extension de fichier image inconnue (.JFIF)"},
        {"f.Png", "Extension de fichier image inconnue (.Png)"},
        {"noextension", "Extension de fichier image inconnue (.)"},
        {"with.dot/noextension", "Extension de fichier image inconnue (.)"},
        {"g.jpg.gif", "Extension de fichier image inconnue (.gif)"},
        {"h.", "Extension de fichier image inconnue (.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap32 surface;
        EXPECT_EQ(loadError(folder.write(c.name, jpeg), surface), c.error);
        // After any error the surface must be left empty, not partly loaded.
        if (*c.error == '\0')
            EXPECT_EQ(surface.Width(), 20);
        else
            EXPECT_TRUE(surface.Empty());
    }
}

// Content named .jpg goes to the JPEG reader whatever it holds. The reader's own error, with its
// number, comes back as the message.
TEST(LoadFromFile, NonJpegContentNamedJpgGivesTheDecoderError)
{
    TempFolder folder;
    std::vector<std::uint8_t> text(200, 'x');
    TBitmap32 surface;
    const std::string error = loadError(folder.write("fake.jpg", text), surface);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the number after "#"
    // is not checked.
    EXPECT_EQ(error.rfind("Erreur JPEG #", 0), 0u) << error;
    EXPECT_TRUE(surface.Empty());
}

// Each case must reach the decoder of its format. A 24-bit BMP named .ico still reaches the Bitmap
// decoder, because its first bytes decide, while 'z' bytes reach a decoder chosen by their
// extension alone.
TEST(LoadFromFile, OtherFormatsGoToThePlatformDecoderOfTheSet)
{
    TempFolder folder;
    const std::vector<std::uint8_t> content(100, 'z');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        PictureFormat format;
    } cases[] = {
        {"a.bmp", bmp24(3, 3), PictureFormat::Bitmap},
        {"bmp named .ico", bmp24(3, 3), PictureFormat::Bitmap}, // content decides
        {"b.BMP", content, PictureFormat::Bitmap},
        {"c.ico", content, PictureFormat::Icon},
        {"d.TIF", content, PictureFormat::Tiff},
        {"e.tiff", content, PictureFormat::Tiff},
        {"f.wmf", content, PictureFormat::WindowsMetafile},
        {"g.Emf", content, PictureFormat::EnhancedMetafile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The named case is written as x.ico, so that its extension and its content disagree.
        const std::string path = folder.write(std::string(c.name) == "bmp named .ico" ? "x.ico" : c.name, c.bytes);
        TBitmap32 surface;
        {
            // The fake decoder set lives only for this one load; the load that follows uses
            // loadError's empty set.
            FakeDecoder fake(c.format, PictureFormat::Bitmap);
            LoadFromFile(path, surface, fake.decoders);
            EXPECT_EQ(fake.seen, path);
        }
        ASSERT_EQ(surface.Width(), 2);
        // The fake's first pixel is 0x10203040; a Bitmap-tagged picture keeps its colour and gets
        // alpha 0xFF.
        EXPECT_EQ(surface.pixel(0, 0), 0xFF203040u) << "a platform bitmap is made opaque";
        // Without a decoder the format is known but cannot be read here.
        const std::string error = loadError(path, surface);
        EXPECT_EQ(error.rfind("Aucun décodeur d'image installé pour l'extension .", 0), 0u) << error;
    }
}

TEST(LoadFromFile, EachLoadReadsWithTheSetItIsGiven)
{
    // Two sets side by side: neither load sees the other set's decoder, and
    // a set made later changes nothing for a load with an earlier one.
    TempFolder folder;
    const std::string path = folder.write("p.tif", std::vector<std::uint8_t>(100, 'z'));
    // Both sets have a decoder for Tiff: the first tags its picture Tiff and the second tags it
    // Bitmap, so the pixel read back shows which set did the load.
    FakeDecoder first(PictureFormat::Tiff, PictureFormat::Tiff);
    FakeDecoder second(PictureFormat::Tiff, PictureFormat::Bitmap);
    TBitmap32 surface;
    LoadFromFile(path, surface, first.decoders);
    EXPECT_EQ(first.seen, path);
    EXPECT_EQ(second.seen, "");
    // Compositing 0x10203040 over white with alpha 16: red is 32·16/255 + 255·239/255 ≈ 2 + 239 =
    // 241 (0xF1), and green and blue likewise give 0xF2 and 0xF3.
    EXPECT_EQ(surface.pixel(0, 0), 0xFFF1F2F3u) << "composited over white as a TIFF";
    LoadFromFile(path, surface, second.decoders);
    EXPECT_EQ(second.seen, path);
    EXPECT_EQ(surface.pixel(0, 0), 0xFF203040u) << "copied as a bitmap";
    // loadError passes an empty set, so the earlier sets left no decoder in any shared place.
    const std::string error = loadError(path, surface);
    EXPECT_EQ(error, "Aucun décodeur d'image installé pour l'extension .tif");
}

TEST(LoadFromFile, TheExportsOwnFormatsStayUnknownWithTheirDecodersInTheSet)
{
    // The set carries the export's PNG and WebP decoders too; the full-size
    // path never asks them.
    TempFolder folder;
    // A set whose PNG and WebP slots count their calls; the count must stay at 0.
    PhotoDecoders decoders;
    int calls = 0;
    decoders.png = decoders.webp = [&calls](const std::string&) {
        ++calls;
        return DecodedPicture{};
    };
    for (const char* name : {"a.png", "b.WebP", "c.PNG"}) {
        SCOPED_TRACE(name);
        TBitmap32 surface;
        try {
            LoadFromFile(folder.write(name, encodeJpeg({8, 8})), surface, decoders);
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            // The expected text is built from photoExtension(name), so "WebP" and "PNG" are quoted
            // exactly as they were written.
            EXPECT_EQ(std::string(e.what()), "Extension de fichier image inconnue (." + photoExtension(name) + ")");
        }
        EXPECT_TRUE(surface.Empty());
    }
    EXPECT_EQ(calls, 0);
}

// An open failure quotes the full path and appends the system's reason for that errno.
TEST(LoadFromFile, AFileThatCannotBeOpenedNamesItselfAndTheReason)
{
    TempFolder folder;
    const std::string missing = folder.path("absent.jpg");
    TBitmap32 surface;
    EXPECT_EQ(loadError(missing, surface),
              "Impossible d'ouvrir le fichier \"" + missing + "\". No such file or directory");

    // A file its reader may not open: checked as an unprivileged user, since
    // root opens anything.
    const std::string locked = folder.write("locked.jpg", encodeJpeg({8, 8}));
    ::chmod(locked.c_str(), 0);
    ::chmod(folder.top().c_str(), 0755);
    const std::string expected = "Impossible d'ouvrir le fichier \"" + locked + "\". Permission denied";
    // The check runs in a child process under a ten-second limit. If the child cannot drop its
    // privileges, it returns a different text, and the test fails rather than passing as root.
    const std::string message = test::inChildWithin(10, [&] {
        if (!test::becomeUnprivileged())
            return std::string("could not become an unprivileged user");
        TBitmap32 s;
        return loadError(locked, s);
    });
    EXPECT_EQ(message, "returned " + expected);
}

// Nothing about a photo file may make the load wait: not the open (another
// program's lease on the file), not a read (a file that looks regular but
// gives its bytes only as they come, as /proc/kmsg does, which only root can
// read: the descriptor is checked to stay non-blocking instead).
TEST(LoadFromFile, NoPhotoFileMakesTheLoadWait)
{
    TempFolder folder;
    const std::string path = folder.write("leased.jpg", encodeJpeg({8, 8}));
    {
        // While the lease is held, opening the file must fail at once with EAGAIN's text rather
        // than block; the child's time limit turns a hang into a failure.
        const test::LeasedFile lease(path);
        ASSERT_TRUE(lease.held());
        EXPECT_EQ(test::inChildWithin(10, [&] {
                      TBitmap32 surface;
                      return loadError(path, surface);
                  }),
                  "returned Impossible d'ouvrir le fichier \"" + path + "\". Resource temporarily unavailable");
        // The reduced load reports 1 for the same leased file, and it does so within the limit
        // too.
        EXPECT_EQ(test::inChildWithin(10, [&] {
                      TBitmap32 surface;
                      return std::to_string(ChargePhotoReduite(path, surface));
                  }),
                  "returned 1");
    }
    // A file that opens normally must come back with O_NONBLOCK set, so no later read on it can
    // block.
    const PhotoFileHandle file = openPhotoFile(folder.write("plain.jpg", encodeJpeg({8, 8})));
    EXPECT_NE(::fcntl(::fileno(file.get()), F_GETFL) & O_NONBLOCK, 0);
}

// Only the final path component is searched, and the text after its last dot is returned. A
// leading dot counts as well, so ".hidden" gives "hidden", and a trailing dot gives "".
TEST(photoExtension, IsTheTextAfterTheLastDotOfTheName)
{
    EXPECT_EQ(photoExtension("/a/b.c/photo.JPG"), "JPG");
    EXPECT_EQ(photoExtension("/a/b.c/photo"), "");
    EXPECT_EQ(photoExtension("photo.tar.gz"), "gz");
    EXPECT_EQ(photoExtension(".hidden"), "hidden");
    EXPECT_EQ(photoExtension("/a/trailing."), "");
}

namespace teintelle {
namespace {

// The one rule that picks a photo's reader, for both readings: the first
// bytes, then the name; where the two readings part (a JPEG's content, a
// file named .jpg holding a BMP, PNG and WebP), each keeps its own way.
TEST(ClassifyPhoto, FirstBytesThenExtensionForEachReading)
{
    // Only the first four bytes of this content and its length matter to the classifier here.
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};
    const std::vector<std::uint8_t> text(60, 'x');
    const std::vector<std::uint8_t> direct = bmp32(2, 2, true), other = bmp24(2, 2);
    // The first 20 bytes of a 32-bit BMP: enough to be recognised as a BMP, but not enough to be
    // read directly, so both readings send it to the platform decoder with extension "bmp".
    const std::vector<std::uint8_t> shortBmp(direct.begin(), direct.begin() + 20);
    using R = PhotoReader;
    const struct Case {
        std::vector<std::uint8_t> bytes;
        const char* name;
        R fullSize;
        R exported;
        // Only checked when the reader is Platform or Unknown. For BMP content it is "bmp"
        // whatever the name says, and otherwise it is the name's extension as written.
        const char* extension; // Platform and Unknown
    } cases[] = {
        {jpeg, "a.jpg", R::Jpeg, R::Jpeg, ""},
        {jpeg, "a.JPEG", R::Jpeg, R::Jpeg, ""},
        {jpeg, "a.tif", R::Platform, R::Jpeg, "tif"},
        {jpeg, "a.png", R::Unknown, R::Jpeg, "png"},
        {text, "a.jpg", R::Jpeg, R::Jpeg, ""},
        {direct, "a.jpg", R::DirectBmp, R::Jpeg, ""},
        {direct, "a.data", R::DirectBmp, R::DirectBmp, ""},
        {other, "a.ico", R::Platform, R::Platform, "bmp"},
        {shortBmp, "a.png", R::Platform, R::Platform, "bmp"},
        {text, "a.Ico", R::Platform, R::Platform, "Ico"},
        {text, "a.TIFF", R::Platform, R::Platform, "TIFF"},
        {text, "a.wmf", R::Platform, R::Platform, "wmf"},
        {text, "a.PNG", R::Unknown, R::Platform, "PNG"},
        {text, "a.webp", R::Unknown, R::Platform, "webp"},
        {text, "a.txt", R::Unknown, R::Unknown, "txt"},
        {text, "dossier.d/sans", R::Unknown, R::Unknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + (" " + std::to_string(c.bytes.size())));
        // The classifier is given at most kBmpHeaderSize bytes, as when it reads the start of a
        // file; shorter content is passed whole.
        const std::size_t size = std::min(c.bytes.size(), kBmpHeaderSize);
        const PhotoKind full = classifyPhoto(c.bytes.data(), size, c.name, PhotoReading::FullSize);
        const PhotoKind exported = classifyPhoto(c.bytes.data(), size, c.name, PhotoReading::Export);
        EXPECT_EQ(full.reader, c.fullSize);
        EXPECT_EQ(exported.reader, c.exported);
        for (const PhotoKind& kind : {full, exported}) {
            if (kind.reader == R::Platform || kind.reader == R::Unknown) {
                EXPECT_EQ(kind.extension, c.extension);
            }
        }
    }
    // A file that cannot be opened is classed Unknown rather than raising an error.
    EXPECT_EQ(classifyPhotoFile("/nonexistent/a.png", PhotoReading::Export).reader, R::Unknown);
}

} // namespace
} // namespace teintelle
