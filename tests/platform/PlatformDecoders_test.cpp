// The platform's decoders of the full-size path (Qt image readers, metafiles
// through SVG), reached through LoadFromFile as the window reaches them.
#include "platform/PlatformDecoders.h"

#include "common/Error.h"
#include "common/LeasedFile.h"
#include "imaging/PhotoLoading.h"
#include "platform/MetafileFixtures.h"
#include "imaging/PhotoFixtures.h"
#include "platform/QtBytes.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace teintelle;
using namespace teintelle::fixtures;
using teintelle::testing::asByteArray;
using teintelle::testing::asBytes;

namespace {

// Encodes through an in-memory QBuffer, so no file is involved. qFatal stops the whole run when Qt
// has no writer for the format, instead of handing a test empty bytes it would then blame on the
// decoder.
std::vector<std::uint8_t> encoded(const QImage& image, const char* format)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image))
        qFatal("cannot write %s: %s", format, qPrintable(writer.errorString()));
    return std::vector<std::uint8_t>(data.begin(), data.end());
}

QImage pattern(int width, int height, bool withAlpha)
{
    // ARGB32 keeps the alpha from bmpPixel, so "ico" and "tiff" can be written with or without
    // translucency from the same pixels.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            QRgb p = bmpPixel(x, y);
            // Without alpha, every pixel is forced opaque. rasterFormats then expects the colours
            // unchanged for these rows.
            if (!withAlpha)
                p |= 0xFF000000u;
            image.setPixel(x, y, p);
        }
    return image;
}

// A 32-bit BMP with a version 5 header and an alpha mask: not one the
// engine reads directly (compression 3), so the platform decodes it.
std::vector<std::uint8_t> bmp32WithAlphaMask(int width, int height)
{
    // 14 bytes of file header plus the 124-byte version 5 info header. Pixel data is appended
    // right after, which is why the data offset below is also 138.
    std::vector<std::uint8_t> b(14 + 124, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 14 + 124);
    put32(b, 14, 124);
    put32(b, 18, std::uint32_t(width));
    // Negative height means rows are stored top-down, so pixel (x, y) sits at row y of the
    // appended data.
    put32(b, 22, std::uint32_t(-height)); // top row first
    put16(b, 26, 1);
    put16(b, 28, 32);
    put32(b, 30, 3);
    // The four masks place red, green, blue and alpha in one little-endian word. Each pixel is
    // therefore bmpPixel's value written low byte first.
    put32(b, 54, 0x00FF0000u);
    put32(b, 58, 0x0000FF00u);
    put32(b, 62, 0x000000FFu);
    put32(b, 66, 0xFF000000u);
    put32(b, 70, 0x73524742u); // 'sRGB'
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int k = 0; k < 4; ++k)
                b.push_back(std::uint8_t(bmpPixel(x, y) >> (8 * k)));
    // The total size is written last because it is known only once every pixel has been pushed.
    put32(b, 2, std::uint32_t(b.size()));
    return b;
}

// An uncompressed BMP of 8 or 1 bits per pixel, stored top row first: the
// reader's picture is narrower than the surface. Each pixel's palette index
// and that entry's colour are the two functions below.
int paletteIndex(int x, int y, int bitCount) { return bitCount == 1 ? (x ^ y) & 1 : (x * 7 + y * 13) % 251; }

// Red is i, green is 255 - i and blue is i / 2, always opaque; for example, i = 10 gives
// 0xFF0AF505. The palette written to the file sets its fourth byte to 0, so the opaque alpha here
// is the loader's, not the file's.
TColor32 paletteColour(int i)
{
    return 0xFF000000u | (std::uint32_t(i) << 16) | (std::uint32_t(255 - i) << 8) | std::uint32_t(i / 2);
}

std::vector<std::uint8_t> paletteBmp(int width, int height, int bitCount)
{
    // 256 entries at 8 bits and 2 at 1 bit. The palette is as large as the bit count allows, and
    // that count is also written as the number of colours used.
    const int colours = 1 << bitCount;
    auto b = bmpHeader(width, -height, bitCount);
    // Pixel data starts after the 54-byte headers and 4 bytes per palette entry: 1078 for 8 bits
    // and 62 for 1 bit.
    put32(b, 10, std::uint32_t(54 + 4 * colours));
    put32(b, 46, std::uint32_t(colours));
    for (int i = 0; i < colours; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(k == 3 ? 0 : std::uint8_t(paletteColour(i) >> (8 * k)));
    // Each row is rounded up to whole 32-bit words. With 7 pixels at 8 bits, 56 bits become 8
    // bytes; with 9 pixels at 1 bit, 9 bits become 4 bytes. The zero-filled row leaves the padding
    // at 0.
    const int rowBytes = (width * bitCount + 31) / 32 * 4;
    for (int y = 0; y < height; ++y) {
        std::vector<std::uint8_t> row(std::size_t(rowBytes), 0);
        for (int x = 0; x < width; ++x) {
            if (bitCount == 8)
                row[std::size_t(x)] = std::uint8_t(paletteIndex(x, y, 8));
            else
                row[std::size_t(x / 8)] |= std::uint8_t(paletteIndex(x, y, 1) << (7 - x % 8));
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    put32(b, 2, std::uint32_t(b.size()));
    return b;
}

// An 8-bit run-length BMP of side x side pixels whose data ends at once:
// about a kilobyte for a picture as large as a surface.
std::vector<std::uint8_t> emptyRle8Bmp(std::int32_t side)
{
    // The positive height makes this picture bottom-up, unlike the other bitmaps here.
    auto b = bmpHeader(side, side, 8, 1);
    // The data starts after the 54 header bytes and a 256-entry, 1024-byte palette.
    put32(b, 10, 54 + 1024);
    put32(b, 46, 256); // colours used
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 4; ++k)
            b.push_back(std::uint8_t(k == 3 ? 0 : i));
    b.push_back(0); // end of bitmap
    b.push_back(1);
    // The image size is just the two bytes of the end-of-bitmap escape. The whole file is 54 +
    // 1024 + 2 = 1080 bytes, whatever the side.
    put32(b, 34, 2);
    put32(b, 2, std::uint32_t(b.size()));
    return b;
}

// A black RGB TIFF of side x side pixels in deflate strips of 64 rows.
std::vector<std::uint8_t> blackDeflateTiff(std::uint32_t side)
{
    constexpr std::uint32_t kRows = 64;
    // Strips are rounded up. For side 11585, (11585 + 63) / 64 = 182 strips, and the last holds
    // 11585 - 181 × 64 = 1 row; side 11586 leaves 2 rows in it.
    const std::uint32_t strips = (side + kRows - 1) / kRows;
    auto deflated = [&](std::uint32_t rows) {
        // qCompress gives a zlib stream after a 4-byte length.
        const QByteArray z = qCompress(QByteArray(qsizetype(side) * 3 * rows, '\0'), 9);
        return std::vector<std::uint8_t>(z.begin() + 4, z.end());
    };
    // All rows are black, so every full strip compresses to the same bytes. One copy is written
    // strips - 1 times, and only the shorter last strip differs.
    const auto full = deflated(kRows);
    const auto last = deflated(side - (strips - 1) * kRows);
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const std::uint32_t entries = 11;
    // Data placed after the directory: 8 header bytes, a 2-byte entry count, 12 bytes per entry
    // and a 4-byte next-directory offset, so 146 for 11 entries. Next come three 16-bit bit depths
    // (6 bytes), then the strip offsets, then the byte counts, then the strips.
    const std::uint32_t bitsAt = 8 + 2 + entries * 12 + 4;
    const std::uint32_t offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * strips, dataAt = countsAt + 4 * strips;
    const Entry ifd[entries] = {{256, 4, 1, side},     {257, 4, 1, side},  {258, 3, 3, bitsAt},
                                {259, 3, 1, 8},        {262, 3, 1, 2},     {273, 4, strips, offsetsAt},
                                {277, 3, 1, 3},        {278, 4, 1, kRows}, {279, 4, strips, countsAt},
                                {284, 3, 1, 1},        {339, 3, 1, 1}};
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    auto add16 = [&](std::uint32_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); };
    auto add32 = [&](std::uint32_t v) { add16(v & 0xFFFF), add16(v >> 16); };
    add16(entries);
    for (const Entry& e : ifd) {
        add16(e.tag), add16(e.type), add32(e.count);
        // A single 16-bit value sits in the low half of the entry's value field. Counts above one,
        // and 32-bit values, are used as given.
        add32(e.type == 3 && e.count == 1 ? e.value & 0xFFFF : e.value);
    }
    add32(0);
    add16(8), add16(8), add16(8);
    // Offsets run on from dataAt, each one full strip's size past the last. Only the final strip
    // is shorter, so no offset depends on its size.
    for (std::uint32_t i = 0, at = dataAt; i < strips; at += std::uint32_t(full.size()), ++i)
        add32(at);
    for (std::uint32_t i = 0; i < strips; ++i)
        add32(std::uint32_t(i + 1 < strips ? full.size() : last.size()));
    for (std::uint32_t i = 0; i < strips; ++i) {
        const auto& strip = i + 1 < strips ? full : last;
        b.insert(b.end(), strip.begin(), strip.end());
    }
    return b;
}

// The set under test, as the window holds it.
const PhotoDecoders& platform()
{
    // A function-local static is built once, even with threads racing to call it first. Every
    // test, and each thread in the concurrency tests, shares this one set.
    static const PhotoDecoders decoders = platformPhotoDecoders();
    return decoders;
}

#if !defined(__SANITIZE_ADDRESS__)
// LoadFromFile in a child process held to `limit` bytes of address space:
// the error it ended with, "" for none, or what else became of it.
QString loadUnderAddressLimit(const std::string& path, rlim_t limit, QSize& size)
{
    // The lambda's string comes back with a "returned " prefix when the child returned normally.
    // Any other outcome text is passed up unchanged, so the comparison in the test names what went
    // wrong.
    const std::string outcome = test::inChildWithin(120, [&] { // a child stuck for want of memory ends too
        // Both the soft and the hard limit are set, so the child cannot raise its own limit again.
        const rlimit cap{limit, limit};
        ::setrlimit(RLIMIT_AS, &cap);
        TBitmap32 surface;
        try {
            LoadFromFile(path, surface, platform());
            // On success, the size travels back as "width height" and is parsed again below.
            return std::to_string(surface.Width()) + " " + std::to_string(surface.Height());
        } catch (const Error& e) {
            return std::string("error ") + e.what();
        }
    });
    const std::string returned = "returned ";
    // rfind at position 0 is a prefix test: it matches only when the text starts with "returned ".
    if (outcome.rfind(returned, 0) != 0)
        return QString::fromStdString(outcome);
    const QByteArray text = QByteArray::fromStdString(outcome.substr(returned.size()));
    if (text.startsWith("error "))
        return QString::fromUtf8(text.mid(6));
    const auto sides = text.split(' ');
    if (sides.size() != 2)
        return "no outcome";
    // The size is written only on success, so callers read it only when the returned error is
    // empty.
    size = QSize(sides[0].toInt(), sides[1].toInt());
    return {};
}
#endif

// An empty string means success. Only Error is caught, so any other exception escapes and fails
// the test instead of being mistaken for a load error.
QString loadError(const std::string& path, TBitmap32& surface)
{
    try {
        LoadFromFile(path, surface, platform());
    } catch (const Error& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

// Qt Test runs each slot ending in _data first to add rows, then runs the slot of the same name
// once per row, reading the columns with QFETCH.
class PlatformDecodersTest : public QObject {
    Q_OBJECT

private slots:
    void rasterFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("keepsAlpha");
        QTest::addColumn<bool>("overWhite");
        QTest::addColumn<bool>("translucent");
        auto row = [](const char* tag, const char* name, const std::vector<std::uint8_t>& b, bool keeps, bool white,
                      bool translucent = false) {
            QTest::newRow(tag) << QString(name) << asByteArray(b) << keeps << white << translucent;
        };
        // BMP: opaque unless 32 bits per pixel; found by content whatever the name.
        row("bmp 24-bit", "p.bmp", bmp24(7, 5), false, false);
        // The same bytes as the row above under a JPEG name must load the same picture, so the
        // content decides the decoder, not the extension.
        row("bmp 24-bit named .jpg", "p.jpg", bmp24(7, 5), false, false);
        row("bmp 32-bit with alpha mask", "p.bmp", bmp32WithAlphaMask(7, 5), true, false, true);
        // Icons keep their alpha.
        row("ico", "p.ico", encoded(pattern(16, 16, true), "ico"), true, false, true);
        // TIFF: composited over white, then opaque.
        row("tiff", "p.tif", encoded(pattern(7, 5, false), "tiff"), false, true);
        // The upper-case extension must still load as a TIFF.
        row("tiff with alpha", "p.TIFF", encoded(pattern(7, 5, true), "tiff"), false, true, true);
    }

    void rasterFormats()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, keepsAlpha);
        QFETCH(bool, overWhite);
        QFETCH(bool, translucent);
        TempFolder folder;
        const std::string path = folder.write(name.toStdString(), asBytes(bytes));
        TBitmap32 surface;
        QCOMPARE(loadError(path, surface), QString());
        QVERIFY(surface.Width() > 0);
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x) {
                // The alpha the file carries: bmpPixel's own alpha for translucent rows, and
                // opaque (255) for the others.
                const unsigned a = translucent ? bmpPixel(x, y) >> 24 : 255;
                const TColor32 stored = (bmpPixel(x, y) & 0x00FFFFFFu) | (a << 24);
                TColor32 expected;
                if (keepsAlpha) {
                    expected = stored;
                } else if (overWhite) {
                    auto mix = [&](int shift) {
                        // Composites one channel over white and rounds to nearest by adding 127
                        // before dividing. For example, channel 0 at alpha 128 gives (0 + 255 ×
                        // 127 + 127) / 255 = 127.
                        return ((((stored >> shift) & 255) * a + 255 * (255 - a) + 127) / 255) << shift;
                    };
                    expected = 0xFF000000u | mix(16) | mix(8) | mix(0);
                } else {
                    expected = stored | 0xFF000000u;
                }
                const TColor32 got = surface.pixel(x, y);
                if (keepsAlpha && a < 255) {
                    // Translucent colours pass through premultiplied forms
                    // on their way: exact alpha, colours within the loss.
                    QCOMPARE(got >> 24, a);
                    // A colour stored premultiplied by a small alpha loses precision when divided
                    // back. At alpha 128 the tolerance is 2, at alpha 17 it is 16, and at alpha 0
                    // any colour passes.
                    const int tolerance = a == 0 ? 255 : 255 / int(a) + 1;
                    for (int shift : {0, 8, 16})
                        QVERIFY(std::abs(int((got >> shift) & 255) - int((expected >> shift) & 255)) <= tolerance);
                } else {
                    QCOMPARE(got, expected);
                }
            }
    }

    void narrowBitmapsBecomeTheirColours_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("bitCount");
        // Rows padded to whole words, in one band or in several.
        QTest::newRow("8-bit small") << 7 << 5 << 8;
        // 301 pixels at 8 bits pad each row to 304 bytes, and 500 rows exceed a single band.
        QTest::newRow("8-bit, several bands") << 301 << 500 << 8;
        QTest::newRow("1-bit small") << 9 << 3 << 1;
        QTest::newRow("1-bit, several bands") << 333 << 401 << 1;
    }

    void narrowBitmapsBecomeTheirColours()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, bitCount);
        TempFolder folder;
        TBitmap32 surface;
        QCOMPARE(loadError(folder.write("p.bmp", paletteBmp(width, height, bitCount)), surface), QString());
        QCOMPARE(surface.Width(), width);
        QCOMPARE(surface.Height(), height);
        // Mismatches are counted rather than compared one by one, so a failure reports how many
        // pixels differ.
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                wrong += surface.pixel(x, y) != paletteColour(paletteIndex(x, y, bitCount));
        QCOMPARE(wrong, 0);
    }

    void iconWithoutAlphaIsRedoneAsAMetafile()
    {
        TempFolder folder;
        QImage clear(8, 8, QImage::Format_ARGB32);
        // Every pixel is fully transparent, so no pixel of the icon carries any alpha.
        clear.fill(0x00336699u);
        const std::string path = folder.write("clear.ico", encoded(clear, "ico"));
        TBitmap32 surface;
        QCOMPARE(loadError(path, surface), QString());
        QCOMPARE(surface.Width(), 8);
        // All 8 × 8 pixels are read straight from Bits(), and each must be white with alpha 0.
        for (int i = 0; i < 64; ++i)
            QCOMPARE(surface.Bits()[i], 0x00FFFFFFu); // white where transparent, alpha 0
    }

    void metafiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        const auto wmf = blueRectangleWmf();
        const auto emf = blueRectangleEmf();
        QTest::newRow("wmf") << "m.wmf" << asByteArray(wmf);
        QTest::newRow("emf") << "m.EMF" << asByteArray(emf);
    }

    void metafiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        TempFolder folder;
        const std::string path = folder.write(name.toStdString(), asBytes(bytes));
        TBitmap32 surface;
        QCOMPARE(loadError(path, surface), QString());
        // The size comes from the fixtures' declared 100 × 50 picture, in both formats.
        QCOMPARE(surface.Width(), 100);
        QCOMPARE(surface.Height(), 50);
        // (35, 25) lies inside the rectangle from (10, 10) to (60, 40). The other two points lie
        // outside it, at a corner and at the far side.
        QCOMPARE(surface.pixel(35, 25), 0xFF0000FFu); // inside the rectangle: blue, opaque
        QCOMPARE(surface.pixel(2, 2), 0x00FFFFFFu);   // outside: white, transparent
        QCOMPARE(surface.pixel(90, 45), 0x00FFFFFFu);
    }

    // The export reads with the same set from its own threads, while the
    // window may load a metafile: every load gives the picture a lone load gives.
    void metafilesLoadOnSeveralThreadsAtOnce()
    {
        TempFolder folder;
        // 64 × 48 differs from the default size, so the reference pictures here cannot be confused
        // with the 100 × 50 ones.
        const std::string paths[] = {folder.write("m.wmf", blueRectangleWmf(64, 48)),
                                     folder.write("m.emf", blueRectangleEmf(64, 48))};
        std::vector<std::vector<TColor32>> alone;
        for (const std::string& path : paths) {
            TBitmap32 surface;
            QCOMPARE(loadError(path, surface), QString());
            // Each format is loaded once alone, and its 64 × 48 pixels are kept as the picture
            // every threaded load must match.
            alone.emplace_back(surface.Bits(), surface.Bits() + std::size_t(64) * 48);
        }
        constexpr int kThreads = 4, kLoads = 40;
        std::atomic<int> differing{0};
        std::vector<std::thread> threads;
        threads.reserve(kThreads);
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLoads; ++i) {
                    // Adding t makes neighbouring threads load different formats at the same
                    // moment, and each thread alternates between the two.
                    const std::size_t which = std::size_t(t + i) % 2;
                    TBitmap32 surface;
                    // A load counts as the same only if it raises no error, has width 64, and
                    // matches the lone load pixel for pixel.
                    const bool same = loadError(paths[which], surface).isEmpty() && surface.Width() == 64
                                      && std::equal(alone[which].begin(), alone[which].end(), surface.Bits());
                    // The counter is atomic because all four threads add to it at once.
                    differing += same ? 0 : 1;
                }
            });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(differing.load(), 0);
    }

    // Decoders under the metafile lock exclude each other, and so do the
    // drawings of their pictures: two stand-ins, each noting how many calls
    // are inside the lock at once, called from several threads.
    void metafileLockLetsOneDecoderOrDrawingRunAtATime()
    {
        std::atomic<int> inside{0}, overlaps{0};
        // The 1 ms sleep keeps each call inside long enough that two unserialised calls would
        // almost surely meet and raise overlaps.
        const auto occupy = [&] {
            if (++inside > 1)
                ++overlaps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            --inside;
        };
        const auto standIn = [&](const std::string&) {
            occupy();
            DecodedPicture picture;
            // The drawing occupies the same counter, so a decode overlapping a drawing fails the
            // test too.
            picture.render = [&](TBitmap32&, std::int32_t) { occupy(); };
            return picture;
        };
        const PictureDecoder first = oneAtATime(standIn), second = oneAtATime(standIn);
        std::vector<std::thread> threads;
        threads.reserve(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                TBitmap32 canvas;
                for (int i = 0; i < 10; ++i)
                    ((t + i) % 2 ? first : second)("m.wmf").render(canvas, 0);
            });
        for (auto& thread : threads)
            thread.join();
        QCOMPARE(overlaps.load(), 0);
    }

    void decoderErrors_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("tiff") << "x.tif" << "Impossible de décoder l'image (";
        QTest::newRow("icon") << "x.ico" << "Impossible de décoder l'image (";
        QTest::newRow("wmf") << "x.wmf" << "Métafichier non valide";
        QTest::newRow("emf") << "x.emf" << "Métafichier non valide";
        QTest::newRow("bmp") << "x.bmp" << "Impossible de décoder l'image (";
    }

    void decoderErrors()
    {
        QFETCH(QString, name);
        QFETCH(QString, prefix);
        TempFolder folder;
        std::vector<std::uint8_t> junk(300);
        // A fixed sequence, so every run feeds the same nonsense to each decoder.
        for (std::size_t i = 0; i < junk.size(); ++i)
            junk[i] = std::uint8_t(i * 37 + 11);
        if (name == "x.bmp") { // a BMP header over nonsense
            // The .bmp row gets a real header first, so the error comes from decoding the data
            // rather than from recognising the file.
            const auto header = bmpHeader(10, 10, 8, 7);
            std::copy(header.begin(), header.end(), junk.begin());
        }
        TBitmap32 surface;
        const QString error = loadError(folder.write(name.toStdString(), junk), surface);
        QVERIFY2(error.startsWith(prefix), qPrintable(error));
    }

    void aFileNamedBmpThatIsNoBmpGivesTheReaderError()
    {
        TempFolder folder;
        TBitmap32 surface;
        // PNG bytes under a .bmp name must give the image reader's error, not a bitmap error.
        const QString error = loadError(folder.write("photo.bmp", encoded(pattern(64, 64, true), "png")), surface);
        QVERIFY2(error.startsWith("Impossible de décoder l'image ("), qPrintable(error));
    }

    void tinyFilesOfHugePictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        auto row = [](const char* tag, const char* name, const std::vector<std::uint8_t>& b, const char* error) {
            QTest::newRow(tag) << QString(name) << asByteArray(b) << QString(error);
        };
        // 11585 x 11585 is the largest square a surface holds; one more
        // column and row is beyond it.
        row("wmf", "m.wmf", blueRectangleWmf(11585, 11585), "");
        row("emf", "m.emf", blueRectangleEmf(11585, 11585), "");
        row("rle8 bmp", "p.bmp", emptyRle8Bmp(11585), "");
        row("deflate tiff", "p.tif", blackDeflateTiff(11585), "");
        row("wmf beyond", "m.wmf", blueRectangleWmf(11586, 11586), "Can't allocate the DIB handle");
        row("emf beyond", "m.emf", blueRectangleEmf(11586, 11586), "Can't allocate the DIB handle");
        row("rle8 bmp beyond", "p.bmp", emptyRle8Bmp(11586), "Can't allocate the DIB handle");
        row("deflate tiff beyond", "p.tif", blackDeflateTiff(11586), "Can't allocate the DIB handle");
    }

    void tinyFilesOfHugePictures()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than the limit");
#else
        // A surface of 11585 x 11585 takes 512 MiB; under 1 GiB of address
        // space no picture of the decoder's own may come on top of it.
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        TempFolder folder;
        const std::string path = folder.write(name.toStdString(), asBytes(bytes));
        QSize size;
        // 1 << 30 is 1 GiB. The error text is compared exactly, and an empty one means the child
        // loaded the picture.
        QCOMPARE(loadUnderAddressLimit(path, rlim_t(1) << 30, size), error);
        if (error.isEmpty())
            QCOMPARE(size, QSize(11585, 11585));
#endif
    }

    void aMetafileClaimingAHugeRecordStaysSmall()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer reserves more address space than the limit");
#else
        // The header's largest record, in 16-bit words, is what the library
        // allocates before it reads any record: 4 GiB asked by 120 bytes.
        std::vector<std::uint8_t> bytes = blueRectangleWmf();
        // The offset is 22 bytes of placeable header (ten words and the checksum) plus 12 bytes of
        // standard header before the largest-record field: type, header size, version, total size
        // and object count.
        constexpr std::size_t kLargestRecord = 22 + 12;
        for (std::size_t i = 0; i < 4; ++i)
            bytes[kLargestRecord + i] = i < 3 ? 0xFF : 0x7F;
        TempFolder folder;
        QSize size;
        QCOMPARE(loadUnderAddressLimit(folder.write("m.wmf", bytes), rlim_t(1) << 30, size), QString());
        QCOMPARE(size, QSize(100, 50));
#endif
    }

    void hugeBmpGivesTheSurfaceMemoryError()
    {
        TempFolder folder;
        // A header alone declaring 60000 × 60000 pixels would need 60000² × 4 bytes, about 14.4
        // GB, for the surface. The load must fail on that allocation before any pixel data is
        // needed.
        auto header = bmpHeader(60000, 60000, 24);
        TBitmap32 surface;
        QCOMPARE(loadError(folder.write("huge.bmp", header), surface), QString("Can't allocate the DIB handle"));
        // After the failed allocation the surface must be left empty, not half-sized.
        QVERIFY(surface.Empty());
    }
};

// QTEST_MAIN supplies main. It runs every private slot of the class in turn, each _data slot
// feeding its namesake row by row.
QTEST_MAIN(PlatformDecodersTest)
#include "PlatformDecoders_test.moc"
