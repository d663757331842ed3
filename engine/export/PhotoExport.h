#pragma once
// The export: a photo at its full size with an effect applied, written as a
// file to keep. The window and teintelle-cli both call it; it runs on any
// thread, several at once, each export on its own photo.

#include "common/Error.h"
#include "imaging/DecodedPicture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace teintelle {

class AppliedEffect;

// What an export stopped by its caller says.
inline constexpr const char* kExportCancelled = "Enregistrement annulé";

// Thrown when ExportOptions::cancelled said so: the export stopped and left
// nothing behind.
class ExportCancelled : public Error {
public:
    ExportCancelled() : Error(kExportCancelled) {}
};

enum class ExportFormat { Jpeg, Png, Tiff };

// 1 GiB: two exports at once stay well within a machine of 4 GiB; a 24 MP
// progressive photo in 4:4:4 needs 144 MiB, a 100 MP one 600 MiB.
inline constexpr std::size_t kDefaultExportMemoryBudget = std::size_t(1) << 30;

// The format an output name asks for by its extension (jpg, jpeg, png, tif,
// tiff in any letter case), or nothing.
std::optional<ExportFormat> exportFormatForName(const std::string& path);
// The usual extension of a format, without the dot: "jpg", "png", "tif".
const char* exportExtension(ExportFormat format);

struct ExportOptions {
    ExportFormat format = ExportFormat::Jpeg;
    // Each channel becomes o + (g - o) x strength for the original o and the
    // graded g, rounded half up: 0 keeps the original, 1 the graded.
    double strength = 1.0;
    int quality = 95; // JPEG, 1 to 100
    // An existing file at the output is replaced only when this is set.
    // Without it, of two exports writing one new file at once, the second
    // to finish fails with "Le fichier "<output>" existe déjà".
    bool overwrite = false;
    // Rows decoded, mapped and encoded at a time; 0 for the usual band.
    std::int32_t bandRows = 0;
    // Decodes and maps the next bands on a second thread while this one
    // encodes: for an export with a core to spare (one photo at a time). The
    // file is the same either way.
    bool overlap = false;
    // The most the decoder may hold for the photo: a progressive JPEG's
    // whole-picture coefficient buffer (2 bytes a coefficient, 64 for each
    // 8 x 8 block of each component: 1.5 x 2 bytes a pixel in 4:2:0, 6 in
    // 4:4:4) beyond it is refused with "Mémoire insuffisante" before it is
    // allocated. A caller running several exports at once divides its total.
    std::size_t memoryBudget = kDefaultExportMemoryBudget;
    // Told how far the export has gone, from 0 to 1, never going back, from
    // the exporting thread: through the decoder's reading of a progressive
    // JPEG's scans (before any row can be had), then row by row.
    std::function<void(double fraction)> progress;
    // Asked between bands and, in a JPEG, between the decoder's scans and
    // passes and at each call for rows: once it says true the export stops
    // within a band, removes its temporary and throws ExportCancelled. Asked
    // from the exporting thread and, overlapped, from the decoding one too:
    // it must be safe to call from both at once (an atomic flag's load).
    std::function<bool()> cancelled;
};

// Exports the photo through the effect to output: every pixel goes through
// effect.map (the described effect maps exactly as AppliqueLut maps the
// full-size picture). The effect is shared, never changed.
//
// Inputs: JPEG by its content, whatever its name: decoded at full size with
// the accurate integer transform, fancy upsampling and no quantising; a
// baseline JPEG streams in bands of rows (decoded, mapped and encoded), a
// progressive one needs the library's whole-picture coefficient buffer. A
// 32-bit uncompressed BMP is read directly; other formats (by their name's
// extension, a BMP by its content) through `decoders`, as whole pictures:
// BMP other than 32-bit uncompressed, icons, TIFF, metafiles, PNG and WebP,
// each decoder called from the exporting thread.
// Outputs: JPEG (the source's chroma subsampling when it has one, 4:4:4
// otherwise), PNG or 8-bit TIFF, RGB. Every output keeps the photo's EXIF,
// XMP, IPTC, ICC profile and JFIF density (a TIFF's EXIF and IPTC added by
// Exiv2 to the written file, which it rewrites whole; its orientation in its
// own tag too; a PNG's IPTC as a raw-profile text). The EXIF thumbnail is
// the photo's graded (none in TIFF); a pointer to an extended XMP packet,
// never carried, is dropped.
//
// The file is written to a temporary beside it and takes its name only once
// complete: whatever fails, no part of it is left behind. Throws Error with
// the user's message: the photo's own decoding errors, "Le fichier
// "<output>" existe déjà" (without overwrite), "La photo ne peut pas être
// écrite sur elle-même", the writing errors of OutputFile, "Mémoire
// insuffisante", and ExportCancelled.
void exportPhoto(const std::string& photo, const std::string& output, const AppliedEffect& effect,
                 const ExportOptions& options, const PhotoDecoders& decoders);

// The name an export of photo gets in a folder: the photo's name without its
// extension, "-" and the effect's name without its extension, then the
// format's extension ("IMG_1.jpg" and "Chaud.cube" give "IMG_1-Chaud.jpg").
std::string exportName(const std::string& photo, const std::string& effect, ExportFormat format);

} // namespace teintelle
