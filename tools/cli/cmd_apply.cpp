// teintelle-cli apply: an effect applied to a photo exactly as the window
// does it on a fresh start: the effect read first, the photo decoded at a
// quarter of its size into the small view, the table applied from it.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/PhotoOutput.h"

#include "common/Error.h"
#include "imaging/PhotoLoading.h"
#include "lut/EffectRead.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace teintelle;
using namespace teintelle::cli;

constexpr const char* kUsage = "usage: teintelle-cli apply EFFECT.cube PHOTO -o OUT [--faithful]\n";
constexpr const char* kHelp =
    "Reads the effect, decodes the photo at a quarter of its size as the small\n"
    "view holds it, applies the effect to it as the window does, and writes the\n"
    "result: a binary PPM (P6, maxval 255, alpha dropped), or a PNG when OUT's\n"
    "name ends in .png.\n"
    "\n"
    "--faithful applies the effect as its author made it instead (the faithful\n"
    "rendering): the file read as grading programs read it (a 1D table, a\n"
    "shaper, a domain, tabs), each pixel interpolated in double precision\n"
    "inside a tetrahedron of its cell and rounded to the nearest level. A file\n"
    "that reading refuses is a structure error, its message naming the line.\n"
    "\n"
    "When the effect cannot be read, nothing is written and the status is the\n"
    "one `teintelle-cli table` gives: 1 structure error (its message on\n"
    "standard error), 2 error (its message), 3 no file at EFFECT.cube.\n"
    "When the quarter-size decode fails, the effect is applied to what the\n"
    "small view then holds, as the window does when it is selected: OUT\n"
    "receives the empty PPM \"P6 0 0 255\" (no PNG file) when nothing was\n"
    "decoded, the effect applied to white at the quarter size when the decode\n"
    "failed after the header; the status is 4.\n"
    "\n"
    "Exit status: 0 written, 1 to 3 as above, 2 also when applying raised an\n"
    "error, 3 also when PHOTO names no file, 4 the quarter-size decode failed,\n"
    "64 usage error, 73 OUT could not be written (a file already there is\n"
    "then left as it was).\n";

const ArgumentRules kRules{
    .command = "apply",
    .usage = kUsage,
    .help = kHelp,
    .flags = {"--faithful"},
    .valued = {"-o"},
    .required = {"-o"},
    .fewestWords = 2,
    .mostWords = 2};


int runApply(const std::vector<std::string>& args)
{
    // parseArguments returns a status only when parsing ends the command. kRules needs exactly two
    // words and a -o value, so when nothing is returned, words[0], words[1] and value("-o") below
    // all exist.
    Arguments arguments;
    if (const auto status = parseArguments(args, kRules, arguments))
        return *status;
    const std::string& effect = arguments.words[0];
    const std::string& photo = arguments.words[1];
    const std::string& out = arguments.value("-o");

    // --faithful selects Rendering::Faithful, and Rendering::Described is used otherwise. The
    // effect is read before PHOTO is checked, so an unreadable effect returns its own status even
    // when the photo is missing.
    const EffectLoad load =
        readAppliedEffect(effect, arguments.has("--faithful") ? Rendering::Faithful : Rendering::Described);
    // reportEffectRead runs whatever the outcome, before the loaded check. effectStatus then turns
    // a failed outcome into the exit status shared with the table command.
    reportEffectRead("apply", effect, load.read);
    if (!load.read.loaded())
        return effectStatus(load.read.outcome);

    if (!namesRegularFile(photo)) {
        std::fprintf(stderr, "teintelle-cli apply: aucun fichier « %s »\n", photo.c_str());
        return kMissing;
    }
    TBitmap32 source; // the small view's surface
    // A failed decode leaves the small view holding nothing or white, and the
    // window applies a selected effect to that all the same.
    const bool decoded = ChargePhotoReduite(photo, source) == 4;
    // Only a return value of 4 from ChargePhotoReduite counts as decoded. On any other value,
    // source keeps whatever the decode left in it, and the message below does not stop the
    // command.
    if (!decoded)
        std::fprintf(stderr, "teintelle-cli apply: « %s » ne se décode pas en JPEG au quart de sa taille\n",
                     photo.c_str());

    TBitmap32 processed; // ImageTraitee
    try {
        // The effect is applied even to an empty or white source. An Error it raises ends the
        // command with kRaised before anything is written.
        load.effect->apply(source, processed);
    } catch (const Error& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return kRaised;
    }
    const int written = writePictureOf("apply", processed, out);
    // A failed write keeps its own status. Only a successful write after a failed decode becomes
    // kNotDecoded: a failed decode with kDone returns 4, and a failed decode with a failed write
    // returns the write's status.
    return written == kDone && !decoded ? kNotDecoded : written;
}

const bool registered =
    registerCommand({"apply", "apply an effect to a photo's quarter picture as the window does", &runApply});

} // namespace
