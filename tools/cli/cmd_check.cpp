// teintelle-cli check: for each .cube file, whether the window applies it,
// and every way in which its reading departs from what the file's author
// meant.
#include "cli/Arguments.h"
#include "cli/CliFiles.h"
#include "cli/Commands.h"

#include "common/Error.h"
#include "formats/EffectFormat.h"
#include "formats/EffectImport.h"
#include "lut/AuthorCube.h"
#include "lut/CubeCheck.h"
#include "lut/EffectRead.h"
#include "lut/FaithfulEffect.h"
#include "lut/RenderingDeparture.h"
#include "lut/LutTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace teintelle;

constexpr const char* kUsage = "usage: teintelle-cli check EFFECT.cube [EFFECT2.cube ...]\n";
constexpr const char* kHelp =
    "For each file: whether the window applies it, its size N as the program\n"
    "reads it, its number of data lines against N^3, and one line for each way\n"
    "in which the program's reading departs from what the file's author meant\n"
    "(a size line it does not read, a first data line it does not recognise,\n"
    "lines inside the data, tabs or several spaces between fields, values\n"
    "outside 0..1, an input domain or range other than 0..1, a 1D table, a\n"
    "size it cannot apply, fewer or more data lines than N^3).\n"
    "\n"
    "For a file that applies, one more line: how far the window's rendering\n"
    "departs from the author's (the faithful rendering of --faithful) on the\n"
    "17^3 grid of colours and every grey, in 8-bit levels, at most and on\n"
    "average. Beyond 8 levels the file is not said to apply as meant, even\n"
    "when its values are read as written, and the faithful rendering is named.\n"
    "A copy written by fix or import may carry its author's own tables after\n"
    "the window's (values beyond 0..1, a shaper, a domain, a table sampled to\n"
    "another size): one line says so, or why they are passed over (the table\n"
    "changed since, or they are cut short).\n"
    "\n"
    "A file in another effect format (a Hald image, .3dl, .csp, .spi3d,\n"
    ".spi1d: told by its content first, its extension second) is named\n"
    "with its format and sizes; the window does not apply it, and\n"
    "`teintelle-cli import` makes it an effect the window applies.\n"
    "\n"
    "Exit status: 0 every file applies as its author meant, 1 some file does\n"
    "not (or is missing), 64 usage error.\n";

void printCounts(const CubeCheck& check)
{
    // The declared size is added only when the file declares one (nonzero) and it differs from the
    // size the program reads. For example, a file declaring 33 that is read as 32 shows "taille 32
    // (le fichier déclare 33)".
    std::string line = "  taille " + std::to_string(check.taille);
    if (check.declaredTaille != 0 && check.declaredTaille != check.taille)
        line += " (le fichier déclare " + std::to_string(check.declaredTaille) + ")";
    line += " ; " + std::to_string(check.dataLines) + (check.dataLines == 1 ? " ligne" : " lignes") + " de données";
    const std::int32_t n = check.expectedSize();
    // The expected count appears only for a positive size within LutTable's memory limit. It is
    // computed in 64 bits because N³ outgrows 32 bits past N = 1290; 2000³, for instance, is 8 000
    // 000 000.
    if (n > 0 && LutTable::fitsInMemoryLimit(n)) {
        const std::uint64_t expected = std::uint64_t(n) * std::uint64_t(n) * std::uint64_t(n);
        line += " pour " + std::to_string(expected) + " attendues (" + std::to_string(n) + "³)";
    }
    std::printf("%s\n", line.c_str());
}

// The author's reading of the file, when it takes it.
std::optional<AuthorCube> authorReading(const std::string& path)
{
    try {
        // Any Error from the author's reading becomes nullopt. The caller then skips both the
        // carried-tables line and the rendering departure.
        return readAuthorCubeFile(path);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// How far the described rendering departs from the author's, when both
// renderings read the file.
std::optional<RenderingDeparture> renderingDeparture(const std::string& path, const AuthorCube& author)
{
    const EffectLoad described = readAppliedEffect(path, Rendering::Described);
    // When the window's own reading yields no effect, there is nothing to compare, so no departure
    // line is printed.
    if (!described.effect)
        return std::nullopt;
    try {
        return departureBetween(*described.effect, *faithfulEffect(author));
    } catch (const Error&) { // no memory for the faithful lattice
        return std::nullopt;
    }
}

// "2,7": one decimal, the French way.
std::string oneDecimal(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    std::string shown = text;
    // The point that snprintf writes is swapped for a comma, so 2.68 prints as "2,7".
    std::replace(shown.begin(), shown.end(), '.', ',');
    return shown;
}

void printDeparture(const RenderingDeparture& departure)
{
    // The plural is used only above one level, following the French rule, so both 0 and 1 take
    // "niveau".
    std::printf("  le rendu décrit s'écarte de celui de l'auteur de %d %s au plus, %s en moyenne\n",
                departure.largest, departure.largest > 1 ? "niveaux" : "niveau", oneDecimal(departure.mean).c_str());
    // The hint naming the faithful rendering appears only past kNotableDeparture. This is the same
    // threshold that stops report calling the file as meant.
    if (departure.largest > kNotableDeparture)
        std::printf("  rendu fidèle à l'auteur : teintelle-cli apply, export ou sheet avec --faithful, ou « Rendu"
                    " fidèle à l'auteur » (Ctrl+R) dans la fenêtre\n");
}

// What became of the author's tables a copy carries after the window's.
void printCarriedTables(const AuthorCube& cube)
{
    // CarriedTables::None prints nothing. Each other case prints one line: the tables taken with
    // their sizes, or why they are ignored.
    switch (cube.carried) {
    case CarriedTables::None:
        break;
    case CarriedTables::Taken:
        std::printf("  tables de l'auteur jointes (%s) : le rendu fidèle les lit à la place de la table\n",
                    effectSizes(cube).c_str());
        break;
    case CarriedTables::Stale:
        std::printf("  tables de l'auteur jointes ignorées : la table a changé depuis qu'elles ont été écrites\n");
        break;
    case CarriedTables::Unreadable:
        std::printf("  tables de l'auteur jointes ignorées : incomplètes ou abîmées\n");
        break;
    }
}

// A file in a format the window does not read: what it is, and the
// command that makes it an effect.
void reportOtherFormat(const std::string& path, EffectFormat format)
{
    // Each outcome prints its own message. A NotALook means the content is no effect table at all.
    // Any other Error still names the format and the import command, then gives the reason the
    // file is unreadable.
    try {
        const AuthorCube cube = readEffectAsAuthored(path, format);
        std::printf("%s : fichier %s ; la fenêtre ne l'applique pas, « teintelle-cli import » en fait un effet\n",
                    path.c_str(), effectFormatName(format));
        std::printf("  %s ; %s\n", effectDescription(format, cube).c_str(), effectSizes(cube).c_str());
    } catch (const NotALook& reason) {
        std::printf("%s : pas une table d'effet : %s\n", path.c_str(), reason.what());
    } catch (const Error& error) {
        std::printf("%s : fichier %s ; la fenêtre ne l'applique pas, « teintelle-cli import » en fait un effet\n",
                    path.c_str(), effectFormatName(format));
        std::printf("  - illisible comme effet : %s\n", error.what());
    }
}

// Prints the report of one file; true when it applies as its author meant:
// read as meant, and rendered within kNotableDeparture levels of the
// author's rendering.
bool report(const std::string& path)
{
    const EffectFormat format = recogniseEffectFile(path);
    // Unknown formats go on to the .cube check along with Cube. Any other recognised format is
    // only described.
    if (format != EffectFormat::Cube && format != EffectFormat::Unknown) {
        reportOtherFormat(path, format);
        // A file in another format never counts as applying as meant, even when it reads well.
        return false;
    }
    const CubeCheck check = checkCubeFile(path);
    // whatIsNotAFile can name what lies at the path instead. An empty answer is reported simply as
    // no file.
    if (!check.found) {
        const std::string what = cli::whatIsNotAFile(path);
        std::printf("%s : %s\n", path.c_str(), what.empty() ? "aucun fichier" : what.c_str());
        return false;
    }
    // The author's reading is attempted only for files the window applies. The departure is
    // measured only when that reading succeeded, so either line may be absent.
    const std::optional<AuthorCube> author = check.applies ? authorReading(path) : std::nullopt;
    const std::optional<RenderingDeparture> departure = author ? renderingDeparture(path, *author) : std::nullopt;
    const bool departsFar = departure && departure->largest > kNotableDeparture;
    // The verdicts are checked in this order: does not apply; applies but is read otherwise than
    // written; read as written yet rendered beyond kNotableDeparture levels from the author's
    // rendering; or applies as meant.
    if (!check.applies)
        std::printf("%s : ne s'applique pas : %s\n", path.c_str(), check.failure.c_str());
    else if (!check.departures.empty())
        std::printf("%s : s'applique, mais pas comme son auteur l'a voulu\n", path.c_str());
    else if (departsFar)
        std::printf("%s : s'applique, ses valeurs lues telles qu'elles sont écrites\n", path.c_str());
    else
        std::printf("%s : s'applique comme son auteur l'a voulu\n", path.c_str());
    printCounts(check);
    for (const auto& departure : check.departures)
        std::printf("  - %s\n", departure.text.c_str());
    if (author)
        printCarriedTables(*author);
    if (departure)
        printDeparture(*departure);
    // Both conditions must hold: asMeant covers the reading, and departsFar covers the rendering.
    // A departure that could not be measured does not count against the file.
    return check.asMeant() && !departsFar;
}

// Only mostWords is set, to any number, so check takes as many files as are given.
const cli::ArgumentRules kRules{
    .command = "check",
    .usage = kUsage,
    .help = kHelp,
    .mostWords = cli::kAnyNumber};

int runCheck(const std::vector<std::string>& args)
{
    cli::Arguments arguments;
    if (const auto status = cli::parseArguments(args, kRules, arguments))
        return *status;
    const std::vector<std::string>& files = arguments.words;
    bool allAsMeant = true;
    for (const auto& file : files)
        allAsMeant = report(file) && allAsMeant;
    // Standard output is flushed here, before the status is returned.
    std::fflush(stdout);
    return allAsMeant ? cli::kDone : cli::kNotAsMeant;
}

const bool registered =
    cli::registerCommand({"check", "tell whether .cube files apply as their authors meant", &runCheck});

} // namespace
