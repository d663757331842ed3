#pragma once
// The pieces of the export: readers that give a photo's rows band after
// band, writers that take them, and the metadata carried from one to the
// other. Rows are surface pixels (TColor32: blue, green, red, alpha in
// memory); alpha is never written.

#include "common/OutputFile.h"
#include "export/PhotoExport.h"
#include "imaging/TBitmap32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace teintelle {

struct PhotoMetadata {
    std::vector<std::uint8_t> exif; // the TIFF-structured block, without "Exif\0\0"
    std::string xmp;                // the XMP packet
    std::vector<std::uint8_t> iptc; // a JPEG's APP13 segment as it stands ("Photoshop 3.0\0"...)
    std::vector<std::uint8_t> icc;  // the ICC profile, whole
    // A JPEG's JFIF density: unit 0 (a ratio only), 1 (dots per inch) or 2
    // (per centimetre), and the two densities; absent without a JFIF segment.
    struct Density {
        int unit = 0;
        int x = 1;
        int y = 1;
    };
    std::optional<Density> density;
    // The EXIF orientation (1 to 8), 0 when the EXIF gives none.
    int orientation = 0;
};

// How a JPEG source sampled its chroma, for an output that keeps it: the
// luma's factors when the chroma is 1 x 1; 1 x 1 (4:4:4) otherwise.
struct ChromaSampling {
    int horizontal = 1;
    int vertical = 1;
};

// Threads: a reader is opened, asked for its size, metadata and sampling, and
// destroyed on the exporting thread. read() is called by one thread at a
// time, in order, but not always by the one that opened it: the overlapped
// export calls it from its decoding thread while the exporting thread writes
// the bands before (the two never touch the reader at once; the metadata
// stays unchanged once the reader is open, so the writer may read it
// meanwhile). A JPEG reader asks its watch's cancel from whichever thread
// calls it.
class BandReader {
public:
    virtual ~BandReader() = default;
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    const PhotoMetadata& metadata() const { return metadata_; }
    const ChromaSampling& sampling() const { return sampling_; }
    // Fills the next `rows` rows (width() pixels each, no gap). Throws Error.
    virtual void read(TColor32* pixels, std::int32_t rows) = 0;

protected:
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PhotoMetadata metadata_;
    ChromaSampling sampling_;
};

// Threads: a writer is made, given every band, finished and destroyed on the
// exporting thread alone, overlapped or not.
class BandWriter {
public:
    virtual ~BandWriter() = default;
    // Takes the next `rows` rows. Throws Error.
    virtual void write(const TColor32* pixels, std::int32_t rows) = 0;
    // After the last row: the encoder's end. Throws Error.
    virtual void finish() = 0;
};

// What a reader asks and tells while the decoder works.
struct ReaderWatch {
    // Asked between the decoder's scans and passes and at each call for
    // rows; true stops the reader with ExportCancelled.
    std::function<bool()> cancelled;
    // Told the decoder's own fraction of its work while it opens the photo
    // (a progressive JPEG's scans are all read then).
    std::function<void(double)> decoding;
    // What the decoder may hold (ExportOptions::memoryBudget).
    std::size_t memoryBudget = kDefaultExportMemoryBudget;
};

// A JPEG at full size (ExportJpeg.cpp). The file and the watch must outlive
// the reader.
std::unique_ptr<BandReader> openJpegReader(std::FILE* file, const ReaderWatch& watch);

struct WriterSetup {
    std::string path; // the output as the caller named it, for messages
    std::int32_t width = 0;
    std::int32_t height = 0;
    int quality = 95;
    ChromaSampling sampling;
    const PhotoMetadata* metadata = nullptr;
};

std::unique_ptr<BandWriter> openJpegWriter(OutputFile& out, const WriterSetup& setup);
// ExportPngTiff.cpp
std::unique_ptr<BandWriter> openPngWriter(OutputFile& out, const WriterSetup& setup);
std::unique_ptr<BandWriter> openTiffWriter(OutputFile& out, const WriterSetup& setup);

// The EXIF, XMP and ICC profile of a photo the engine does not decode itself,
// read by Exiv2 (ExportMetadata.cpp); empty parts for what is absent or
// cannot be read: metadata never makes an export fail.
PhotoMetadata readMetadata(const std::string& path);

// Makes the photo's metadata true of the export (ExportMetadata.cpp): the
// EXIF orientation noted for the writers that carry it apart; a pointer to
// an extended XMP packet (xmpNote:HasExtendedXMP) dropped, since no output
// carries the extension; the EXIF thumbnail, which shows the photo before
// the effect, replaced by `regrade` of it (a JPEG of the same size), or
// removed with its tags when there is none to be had (not a JPEG, an EXIF
// grown beyond one JPEG segment, an empty answer).
using ThumbnailRegrade = std::function<std::vector<std::uint8_t>(const std::uint8_t* jpeg, std::size_t size)>;
void fitMetadataToExport(PhotoMetadata& metadata, const ThumbnailRegrade& regrade);

// A surface as a baseline JPEG in memory, 4:2:0 at that quality
// (ExportJpeg.cpp); empty when the library fails.
std::vector<std::uint8_t> encodeJpegInMemory(const TBitmap32& surface, int quality);

// The EXIF and IPTC of the photo into a TIFF already written at path, by
// Exiv2, which rewrites the file whole. The photo's EXIF tags of layout
// (kept by the TIFF's own) and its thumbnail are left out. Throws Error
// "Impossible d'écrire le fichier "<shown>". <reason>" when the file could
// not be rewritten; metadata that cannot be read is left out.
void addTiffMetadata(const std::string& path, const std::string& shown, const PhotoMetadata& metadata);

} // namespace teintelle
