// The metadata of the photos that libjpeg does not read (TIFF, PNG, WebP...),
// through Exiv2. A JPEG's own segments are kept by the JPEG reader itself.
#include "export/ExportCodecs.h"

#include "common/Error.h"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace teintelle {

namespace {

// Tags of a TIFF's first directory that describe its own pixel layout or
// carry what is kept apart (profile, XMP, IPTC): wrong in any other file.
constexpr const char* kLayoutTags[] = {
    "Exif.Image.NewSubfileType",
    "Exif.Image.SubfileType",
    "Exif.Image.ImageWidth",
    "Exif.Image.ImageLength",
    "Exif.Image.BitsPerSample",
    "Exif.Image.Compression",
    "Exif.Image.PhotometricInterpretation",
    "Exif.Image.FillOrder",
    "Exif.Image.StripOffsets",
    "Exif.Image.SamplesPerPixel",
    "Exif.Image.RowsPerStrip",
    "Exif.Image.StripByteCounts",
    "Exif.Image.PlanarConfiguration",
    "Exif.Image.Predictor",
    "Exif.Image.TileWidth",
    "Exif.Image.TileLength",
    "Exif.Image.TileOffsets",
    "Exif.Image.TileByteCounts",
    "Exif.Image.ExtraSamples",
    "Exif.Image.SampleFormat",
    "Exif.Image.InterColorProfile",
    "Exif.Image.XMLPacket",
    "Exif.Image.IPTCNAA",
    "Exif.Image.ImageResources",
    "Exif.Image.JPEGTables",
};

// Exiv2's XMP toolkit is set up once per process and its parsers share
// state: one reading at a time.
std::mutex& exiv2Lock()
{
    static std::mutex lock;
    return lock;
}

void prepareExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        // The namespace of the pointer to an extended packet, unknown to Exiv2.
        Exiv2::XmpProperties::registerNs("http://ns.adobe.com/xmp/note/", "xmpNote");
    });
}

void eraseKeys(Exiv2::ExifData& exif, const char* const* keys, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = exif.findKey(Exiv2::ExifKey(keys[i]));
        if (found != exif.end())
            exif.erase(found);
    }
}

void keepExif(Exiv2::Image& image, PhotoMetadata& metadata)
{
    Exiv2::ExifData exif = image.exifData();
    eraseKeys(exif, kLayoutTags, std::size(kLayoutTags));
    if (exif.empty())
        return;
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, image.byteOrder() == Exiv2::bigEndian ? Exiv2::bigEndian : Exiv2::littleEndian,
                              exif);
    metadata.exif.assign(blob.begin(), blob.end());
}

void keepIptc(Exiv2::Image& image, PhotoMetadata& metadata)
{
    if (image.iptcData().empty())
        return;
    const Exiv2::DataBuf irb = Exiv2::Photoshop::setIptcIrb(nullptr, 0, image.iptcData());
    if (irb.size_ <= 0)
        return;
    static constexpr char kHeader[] = "Photoshop 3.0"; // and its NUL
    metadata.iptc.assign(kHeader, kHeader + sizeof kHeader);
    metadata.iptc.insert(metadata.iptc.end(), irb.pData_, irb.pData_ + irb.size_);
}

// The packet as the file holds it: a TIFF keeps it in a tag of its own.
void keepXmp(Exiv2::Image& image, PhotoMetadata& metadata)
{
    metadata.xmp = image.xmpPacket();
    if (!metadata.xmp.empty())
        return;
    const auto tag = image.exifData().findKey(Exiv2::ExifKey("Exif.Image.XMLPacket"));
    if (tag != image.exifData().end()) {
        std::vector<Exiv2::byte> bytes(std::size_t(tag->size()));
        tag->copy(bytes.data(), Exiv2::invalidByteOrder);
        metadata.xmp.assign(bytes.begin(), bytes.end());
    } else if (!image.xmpData().empty()) {
        Exiv2::XmpParser::encode(metadata.xmp, image.xmpData());
    }
}

// The photo's EXIF as Exiv2 reads it; empty when it cannot be.
Exiv2::ExifData decodeExif(const std::vector<std::uint8_t>& blob)
{
    Exiv2::ExifData exif;
    if (!blob.empty())
        Exiv2::ExifParser::decode(exif, blob.data(), std::uint32_t(blob.size()));
    return exif;
}

Exiv2::IptcData decodeIptc(const std::vector<std::uint8_t>& segment)
{
    Exiv2::IptcData iptc;
    static constexpr std::size_t kHeader = sizeof "Photoshop 3.0"; // with its NUL
    if (segment.size() <= kHeader)
        return iptc;
    const Exiv2::byte* irb = segment.data() + kHeader;
    const Exiv2::byte* end = segment.data() + segment.size();
    const Exiv2::byte* record = nullptr;
    std::uint32_t headerSize = 0, size = 0;
    // IPTC may be split over several resource blocks: joined, as Exiv2's own
    // JPEG reader joins them.
    std::vector<Exiv2::byte> joined;
    while (irb < end && Exiv2::Photoshop::locateIptcIrb(irb, long(end - irb), &record, &headerSize, &size) == 0) {
        joined.insert(joined.end(), record + headerSize, record + headerSize + size);
        irb = record + headerSize + size + (size & 1);
    }
    if (!joined.empty())
        Exiv2::IptcParser::decode(iptc, joined.data(), std::uint32_t(joined.size()));
    return iptc;
}

// The EXIF with a thumbnail of the export in place of the photo's, or none.
// The EXIF's thumbnail graded by `regrade` (or dropped), and the
// orientation it gives. Exiv2 is used under `exiv2`, which is let go while
// the thumbnail is decoded, graded and encoded again: other exports go on.
void regradeThumbnail(PhotoMetadata& metadata, const ThumbnailRegrade& regrade, std::unique_lock<std::mutex>& exiv2)
{
    Exiv2::ExifData exif = decodeExif(metadata.exif);
    const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (orientation != exif.end() && orientation->count() > 0) {
        const long value = orientation->toLong();
        metadata.orientation = value >= 1 && value <= 8 ? int(value) : 0;
    }
    const Exiv2::ExifThumbC current(exif);
    const Exiv2::DataBuf old = current.copy();
    if (old.size_ <= 0 && exif.findKey(Exiv2::ExifKey("Exif.Thumbnail.Compression")) == exif.end())
        return; // no thumbnail: the block stays byte for byte
    const bool jpeg = std::string(current.mimeType()) == "image/jpeg";
    std::vector<std::uint8_t> graded;
    if (jpeg && old.size_ > 0 && regrade) {
        exiv2.unlock();
        graded = regrade(old.pData_, std::size_t(old.size_));
        exiv2.lock();
    }
    Exiv2::ExifThumb thumbnail(exif);
    const Exiv2::ByteOrder order =
        metadata.exif.size() >= 2 && metadata.exif[0] == 'M' ? Exiv2::bigEndian : Exiv2::littleEndian;
    Exiv2::Blob blob;
    if (!graded.empty()) {
        thumbnail.setJpegThumbnail(graded.data(), long(graded.size()));
        Exiv2::ExifParser::encode(blob, order, exif);
    }
    // A JPEG's EXIF segment holds 65,533 bytes, "Exif\0\0" included.
    if (graded.empty() || blob.size() > 65527) {
        thumbnail.erase();
        blob.clear();
        Exiv2::ExifParser::encode(blob, order, exif);
    }
    metadata.exif.assign(blob.begin(), blob.end());
}

} // namespace

void fitMetadataToExport(PhotoMetadata& metadata, const ThumbnailRegrade& regrade)
{
    try {
        std::unique_lock<std::mutex> hold(exiv2Lock());
        prepareExiv2();
        if (metadata.xmp.find("HasExtendedXMP") != std::string::npos) {
            Exiv2::XmpData xmp;
            if (Exiv2::XmpParser::decode(xmp, metadata.xmp) == 0) {
                const auto pointer = xmp.findKey(Exiv2::XmpKey("Xmp.xmpNote.HasExtendedXMP"));
                if (pointer != xmp.end())
                    xmp.erase(pointer);
                std::string packet;
                if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) == 0)
                    metadata.xmp = packet;
            }
        }
        regradeThumbnail(metadata, regrade, hold);
    } catch (...) {
        // Metadata that cannot be read stays as it came.
    }
}

void addTiffMetadata(const std::string& path, const std::string& shown, const PhotoMetadata& metadata)
{
    const std::lock_guard<std::mutex> hold(exiv2Lock());
    prepareExiv2();
    // Exiv2 0.27 hands the image out in a std::auto_ptr, deprecated in C++11:
    // the pointer is moved into a unique_ptr at once.
    std::unique_ptr<Exiv2::Image> image;
    try {
        Exiv2::ExifData exif = decodeExif(metadata.exif);
        eraseKeys(exif, kLayoutTags, sizeof kLayoutTags / sizeof *kLayoutTags);
        for (auto i = exif.begin(); i != exif.end();)
            i = i->groupName() == "Thumbnail" ? exif.erase(i) : std::next(i);
        const Exiv2::IptcData iptc = decodeIptc(metadata.iptc);
        if (exif.empty() && iptc.empty())
            return;
        image.reset(Exiv2::ImageFactory::open(path).release());
        image->readMetadata();
        for (const Exiv2::Exifdatum& datum : exif)
            image->exifData()[datum.key()] = datum.value();
        if (!iptc.empty())
            image->setIptcData(iptc);
    } catch (...) {
        return; // the photo's metadata could not be read: left out
    }
    try {
        image->writeMetadata();
    } catch (const Exiv2::AnyError& error) {
        throw WriteError(writeErrorMessage(shown, error.what()));
    }
}

PhotoMetadata readMetadata(const std::string& path)
{
    PhotoMetadata metadata;
    try {
        const std::lock_guard<std::mutex> hold(exiv2Lock());
        prepareExiv2();
        auto image = Exiv2::ImageFactory::open(path);
        if (image.get() == nullptr)
            return metadata;
        image->readMetadata();
        keepExif(*image, metadata);
        keepXmp(*image, metadata);
        keepIptc(*image, metadata);
        const Exiv2::DataBuf* icc = image->iccProfile();
        if (icc != nullptr && icc->size_ > 0)
            metadata.icc.assign(icc->pData_, icc->pData_ + icc->size_);
    } catch (...) {
        // A photo whose metadata Exiv2 cannot read is exported without it.
        return PhotoMetadata{};
    }
    return metadata;
}

} // namespace teintelle
