#include "export/PhotoExport.h"

#include "common/Error.h"
#include "common/OutputFile.h"
#include "export/ExportCodecs.h"
#include "imaging/BmpDirect.h"
#include "imaging/JpegDecoder.h"
#include "imaging/PhotoFile.h"
#include "imaging/PhotoLoading.h"
#include "lut/AppliedEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace teintelle {

namespace {

// Rows that fit the caches of both cores on the widest photos (a band of
// 6000 pixels is 1.5 MiB in and as much out), and are few enough that the
// memory of a baseline export stays flat whatever the photo's height.
constexpr std::int32_t kBandRows = 64;
// An EXIF thumbnail fits one JPEG segment of 64 KiB: no real one comes near
// this, and a forged one must not make the export decode a large picture.
constexpr std::size_t kLargestThumbnailPixels = std::size_t(1) << 20;

// A whole decoded picture, handed out band by band.
class SurfaceReader final : public BandReader {
public:
    explicit SurfaceReader(PhotoMetadata metadata) { metadata_ = std::move(metadata); }
    TBitmap32& surface() { return surface_; }
    void sized()
    {
        width_ = surface_.Width();
        height_ = surface_.Height();
    }
    void read(TColor32* pixels, std::int32_t rows) override
    {
        const std::size_t count = std::size_t(rows) * std::size_t(width_);
        std::memcpy(pixels, surface_.Bits() + next_, count * sizeof(TColor32));
        next_ += count;
    }

private:
    TBitmap32 surface_;
    std::size_t next_ = 0;
};

// The reader of the photo, as the one rule for the export chooses it.
std::unique_ptr<BandReader> openReader(const std::string& photo, PhotoFileHandle& file, const PhotoDecoders& decoders,
                                       const ReaderWatch& watch)
{
    file = openPhotoFile(photo);
    std::uint8_t header[kBmpHeaderSize] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file.get());
    const PhotoKind kind = classifyPhoto(header, got, photo, PhotoReading::Export);
    if (kind.reader == PhotoReader::Jpeg) {
        std::rewind(file.get());
        return openJpegReader(file.get(), watch);
    }
    if (kind.reader == PhotoReader::DirectBmp) {
        auto reader = std::make_unique<SurfaceReader>(PhotoMetadata{});
        readDirectBmp(file.get(), header, reader->surface());
        reader->sized();
        return reader;
    }
    file.reset(); // the platform's decoders open the file themselves
    const PictureDecoder& decoder = platformDecoderFor(decoders, kind, PhotoReading::Export);
    auto reader = std::make_unique<SurfaceReader>(readMetadata(photo));
    Assign(reader->surface(), decoder(photo));
    reader->sized();
    return reader;
}

std::unique_ptr<BandWriter> openWriter(OutputFile& out, ExportFormat format, const WriterSetup& setup)
{
    switch (format) {
    case ExportFormat::Png:
        return openPngWriter(out, setup);
    case ExportFormat::Tiff:
        return openTiffWriter(out, setup);
    case ExportFormat::Jpeg:
        break;
    }
    return openJpegWriter(out, setup);
}

// o + (g - o) x S rounded half up, for every difference g - o from -255 to 255.
class Strength {
public:
    explicit Strength(double s)
    {
        for (std::size_t i = 0; i < steps_.size(); ++i) {
            const int difference = int(i) - 255;
            steps_[i] = std::int16_t(std::floor(double(difference) * s + 0.5));
        }
    }
    void blend(const TColor32* original, TColor32* graded, std::size_t count) const
    {
        for (std::size_t i = 0; i < count; ++i) {
            const TColor32 o = original[i], g = graded[i];
            TColor32 out = o & 0xFF000000u;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int oc = int((o >> shift) & 0xFF), gc = int((g >> shift) & 0xFF);
                const int step = gc - oc + 255; // 0 to 510
                out |= TColor32(oc + steps_[std::size_t(step)]) << shift;
            }
            graded[i] = out;
        }
    }

private:
    std::array<std::int16_t, 511> steps_{};
};

struct Band {
    std::vector<TColor32> original, graded;
    const TColor32* result = nullptr;
    std::int32_t rows = 0;
    std::size_t mapped = 0; // pixels mapped by the decoding side
};

// Bands made on a second thread and written on this one, a few ahead. A
// failure on either side stops both; the first one is rethrown here. False,
// with nothing done, when the second thread cannot be had (a process limit,
// no memory for its stack): the caller then goes on alone.
template <typename Produce, typename Consume>
bool runOverlapped(std::int32_t height, std::int32_t band, Produce& produce, Consume& consume)
{
    constexpr std::size_t kSlots = 3;
    std::array<Band, kSlots> slots;
    std::mutex lock;
    std::condition_variable changed;
    std::size_t made = 0, written = 0; // bands, counted from the first
    bool stop = false;
    std::exception_ptr producerFailure;
    const std::size_t total = std::size_t((height + band - 1) / band);

    std::thread producer;
    try {
        producer = std::thread([&] {
            try {
                for (std::size_t i = 0; i < total; ++i) {
                    {
                        std::unique_lock<std::mutex> hold(lock);
                        changed.wait(hold, [&] { return stop || i - written < kSlots; });
                        if (stop)
                            return;
                    }
                    produce(slots[i % kSlots], std::int32_t(i) * band);
                    const std::lock_guard<std::mutex> hold(lock);
                    ++made;
                    changed.notify_all();
                }
            } catch (...) {
                const std::lock_guard<std::mutex> hold(lock);
                producerFailure = std::current_exception();
                stop = true;
                changed.notify_all();
            }
        });
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto finish = [&] {
        {
            const std::lock_guard<std::mutex> hold(lock);
            stop = true;
            changed.notify_all();
        }
        producer.join();
    };
    try {
        for (std::size_t i = 0; i < total; ++i) {
            {
                std::unique_lock<std::mutex> hold(lock);
                changed.wait(hold, [&] { return producerFailure != nullptr || made > i; });
                if (made <= i)
                    break;
            }
            consume(slots[i % kSlots], std::int32_t(i) * band);
            const std::lock_guard<std::mutex> hold(lock);
            ++written;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (producerFailure)
        std::rethrow_exception(producerFailure);
    return true;
}

void checkOutput(const std::string& photo, const std::string& output, bool overwrite)
{
    struct stat out {};
    if (::stat(output.c_str(), &out) != 0)
        return;
    struct stat in {};
    if (::stat(photo.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw WriteError("La photo ne peut pas être écrite sur elle-même (\"" + output + "\")");
    if (!overwrite)
        throw WriteError(alreadyExistsMessage(output));
}

void checkOptions(const ExportOptions& options)
{
    if (!(options.strength >= 0.0 && options.strength <= 1.0))
        throw Error("Intensité hors de 0 à 1");
    if (options.quality < 1 || options.quality > 100)
        throw Error("Qualité JPEG hors de 1 à 100");
}

// The caller's progress, kept going forward: the decoder's own fraction
// while it opens the photo, then the rows over what is left.
class Progress {
public:
    explicit Progress(const std::function<void(double)>& tell) : tell_(tell) {}
    void decoding(double fraction) { report(std::min(fraction, 1.0)); }
    void opened() { opened_ = last_; }
    void rows(std::int32_t done, std::int32_t height)
    {
        report(done >= height ? 1.0 : opened_ + (1.0 - opened_) * double(done) / double(height));
    }

private:
    void report(double fraction)
    {
        if (!tell_ || !(fraction > last_))
            return;
        last_ = fraction;
        tell_(fraction);
    }
    const std::function<void(double)>& tell_;
    double last_ = 0.0;
    double opened_ = 0.0;
};

void stopIfCancelled(const ExportOptions& options)
{
    if (options.cancelled && options.cancelled())
        throw ExportCancelled();
}

// Everything an export needs before its first row: the options and the
// output checked, the photo's reader open, the temporary and its writer made.
struct PreparedExport {
    PhotoFileHandle file;
    std::unique_ptr<BandReader> reader;
    PhotoMetadata metadata; // the photo's, made true of the export
    std::unique_ptr<OutputFile> out;
    std::unique_ptr<BandWriter> writer;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The photo's EXIF thumbnail as the export shows it: decoded, graded as
// every pixel of the export, encoded again at the export's quality; empty
// when it cannot be decoded.
std::vector<std::uint8_t> gradedThumbnail(const std::uint8_t* jpeg, std::size_t size, const AppliedEffect& effect,
                                          const ExportOptions& options)
{
    try {
        TBitmap32 thumbnail;
        JpegDecoder decoder(JpegDecoder::Scale::Full);
        decoder.readHeader(jpeg, size);
        const std::size_t count = std::size_t(decoder.outputWidth()) * std::size_t(decoder.outputHeight());
        if (count == 0 || count > kLargestThumbnailPixels)
            return {};
        decoder.decodeInto(thumbnail);
        if (options.strength > 0.0) {
            const std::vector<TColor32> original(thumbnail.Bits(), thumbnail.Bits() + count);
            effect.map(original.data(), thumbnail.Bits(), count);
            if (options.strength < 1.0)
                Strength(options.strength).blend(original.data(), thumbnail.Bits(), count);
        }
        return encodeJpegInMemory(thumbnail, options.quality);
    } catch (const std::exception&) {
        return {};
    }
}

PreparedExport prepare(const std::string& photo, const std::string& output, const AppliedEffect& effect,
                       const ExportOptions& options, const PhotoDecoders& decoders, const ReaderWatch& watch)
{
    checkOptions(options);
    checkOutput(photo, output, options.overwrite);
    stopIfCancelled(options);
    PreparedExport prepared;
    prepared.reader = openReader(photo, prepared.file, decoders, watch);
    prepared.width = prepared.reader->width();
    prepared.height = prepared.reader->height();
    if (prepared.width <= 0 || prepared.height <= 0)
        throw Error("La photo \"" + photo + "\" est vide");
    prepared.out =
        std::make_unique<OutputFile>(output, options.overwrite ? ExistingFile::Replace : ExistingFile::Refuse);
    WriterSetup setup;
    setup.path = output;
    setup.width = prepared.width;
    setup.height = prepared.height;
    setup.quality = options.quality;
    setup.sampling = prepared.reader->sampling();
    prepared.metadata = prepared.reader->metadata();
    fitMetadataToExport(prepared.metadata, [&](const std::uint8_t* jpeg, std::size_t size) {
        return gradedThumbnail(jpeg, size, effect, options);
    });
    setup.metadata = &prepared.metadata;
    prepared.writer = openWriter(*prepared.out, options.format, setup);
    return prepared;
}

// The rows from the reader, through the effect and the strength, to the
// writer, band after band; then the writer's end and the file in place.
void stream(PreparedExport& prepared, const AppliedEffect& effect, const ExportOptions& options, Progress& progress)
{
    const std::int32_t width = prepared.width, height = prepared.height;
    BandReader& reader = *prepared.reader;
    BandWriter& writer = *prepared.writer;
    const Strength strength(options.strength);
    const bool grade = options.strength > 0.0, blend = grade && options.strength < 1.0;
    const std::int32_t band = options.bandRows > 0 ? options.bandRows : kBandRows;
    const std::size_t bandPixels = std::size_t(width) * std::size_t(std::min(band, height));

    // Maps the band's pixels from `from` to `to`, then blends them.
    const auto map = [&](Band& b, std::size_t from, std::size_t to) {
        if (!grade || from >= to)
            return;
        effect.map(b.original.data() + from, b.graded.data() + from, to - from);
        if (blend)
            strength.blend(b.original.data() + from, b.graded.data() + from, to - from);
    };
    // Overlapped, the decoding thread maps the first part of each band and
    // the encoding thread the rest, so that both have as much to do: on a
    // 24 MP photo decoding takes about 0.20 s, encoding 0.17 s and mapping
    // 0.19 s of one core (no AVX-512), so the decoder maps two fifths.
    const double decoderShare = options.overlap ? 0.4 : 1.0;
    // One band from the photo, mapped: the graded pixels, or the original
    // ones at strength 0.
    const auto produce = [&](Band& b, std::int32_t y) {
        stopIfCancelled(options);
        b.rows = std::min(band, height - y);
        const std::size_t count = std::size_t(b.rows) * std::size_t(width);
        b.original.resize(bandPixels);
        reader.read(b.original.data(), b.rows);
        if (grade)
            b.graded.resize(bandPixels);
        b.mapped = std::size_t(double(count) * decoderShare);
        map(b, 0, b.mapped);
        b.result = grade ? b.graded.data() : b.original.data();
    };
    const auto consume = [&](Band& b, std::int32_t y) {
        stopIfCancelled(options);
        map(b, b.mapped, std::size_t(b.rows) * std::size_t(width));
        writer.write(b.result, b.rows);
        progress.rows(y + b.rows, height);
    };
    if (!options.overlap || !runOverlapped(height, band, produce, consume)) {
        Band b;
        for (std::int32_t y = 0; y < height; y += b.rows) {
            produce(b, y);
            consume(b, y);
        }
    }
    stopIfCancelled(options);
    writer.finish();
    prepared.out->commit();
}

void run(const std::string& photo, const std::string& output, const AppliedEffect& effect, const ExportOptions& options,
         const PhotoDecoders& decoders)
{
    Progress progress(options.progress);
    ReaderWatch watch;
    watch.cancelled = options.cancelled;
    watch.memoryBudget = options.memoryBudget;
    watch.decoding = [&progress](double fraction) { progress.decoding(fraction); };
    PreparedExport prepared = prepare(photo, output, effect, options, decoders, watch);
    progress.opened();
    stream(prepared, effect, options, progress);
}

} // namespace

std::optional<ExportFormat> exportFormatForName(const std::string& path)
{
    const std::string extension = lowerCaseExtension(path);
    if (isJpegExtension(extension))
        return ExportFormat::Jpeg;
    if (extension == "png")
        return ExportFormat::Png;
    if (extension == "tif" || extension == "tiff")
        return ExportFormat::Tiff;
    return std::nullopt;
}

const char* exportExtension(ExportFormat format)
{
    switch (format) {
    case ExportFormat::Png:
        return "png";
    case ExportFormat::Tiff:
        return "tif";
    case ExportFormat::Jpeg:
        break;
    }
    return "jpg";
}

std::string exportName(const std::string& photo, const std::string& effect, ExportFormat format)
{
    const auto stem = [](const std::string& path) {
        const std::size_t slash = path.find_last_of('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::size_t dot = name.find_last_of('.');
        return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    };
    return stem(photo) + "-" + stem(effect) + "." + exportExtension(format);
}

void exportPhoto(const std::string& photo, const std::string& output, const AppliedEffect& effect,
                 const ExportOptions& options, const PhotoDecoders& decoders)
{
    try {
        run(photo, output, effect, options, decoders);
    } catch (const std::bad_alloc&) {
        throw Error(kOutOfMemory);
    }
}

} // namespace teintelle
