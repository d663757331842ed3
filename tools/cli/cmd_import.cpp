// teintelle-cli import: effect files in the formats other programs write
// (Hald images, .3dl, .csp, .spi3d, .spi1d, .cube), single files or whole
// folders, made into .cube copies the window reads as their authors meant.
#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/ImportSources.h"

#include "common/Error.h"
#include "common/OutputFile.h"
#include "formats/EffectFormat.h"
#include "formats/EffectImport.h"
#include "formats/HaldImage.h"
#include "lut/AuthorCube.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace teintelle;

constexpr const char* kUsage = "usage: teintelle-cli import SOURCE [SOURCE2 ...] -o DEST [--size N] [--force]\n";
constexpr const char* kHelp =
    "usage: teintelle-cli import SOURCE [SOURCE2 ...] -o DEST [--size N] [--force]\n"
    "\n"
    "Makes each effect file of the SOURCEs a .cube copy in the folder DEST\n"
    "(made if absent) that the window reads as the file's author meant it.\n"
    "A SOURCE is a file, or a folder walked with all its sub-folders (a\n"
    "folder is entered once, whatever links lead back to it). The format is\n"
    "told by the file's content first, its extension second: Hald images\n"
    "(PNG or TIFF of L^3 x L^3 pixels, L from 2 to 16; 8 or 16 bits, RGB,\n"
                              "RGBA, grey or palette), .3dl, .csp, .spi3d, .spi1d (as OpenColorIO\n"
                              "reads them), and .cube (as fix reads it).\n"
                              "\n"
                              "A file named as a SOURCE goes to DEST/<its name>.cube; the files found\n"
                              "in a folder go to DEST/<their path in it>.cube, sub-folders kept. A 3D\n"
                              "table alone keeps its lattice up to 65 per side; a larger one, and an\n"
                              "effect with a shaper or an input domain, is sampled at 65 per side, or\n"
                              "N with --size (2 to 256). A file that is no effect (a text, a photo\n"
                              "whose sides are no Hald image's) is passed over with one line saying\n"
                              "so. An existing file is replaced only with --force, never by half a\n"
                              "file.\n"
                              "\n"
                              "Standard output: one line per copy written, one per file passed over.\n"
                              "Standard error: one line per effect that could not be read or written,\n"
                              "with the reason; the progress, on a terminal, for long runs.\n"
                              "\n"
                              "Exit status: 0 every effect written, 1 some effect not (unreadable, a\n"
                              "file already there, a source missing), 64 usage error, 73 some copy\n"
                              "could not be written (the disk, the rights).\n";

const cli::ArgumentRules kRules{"import", kUsage, kHelp, {"--force"}, {"-o", "--size"}, {"-o"}, 1, SIZE_MAX};

bool isFolder(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string joined(const std::string& folder, const std::string& relative)
{
    return folder + (folder.back() == '/' ? "" : "/") + relative;
}

// Makes the folder and the folders above it that are missing.
bool makeFolder(const std::string& path, std::string& failure)
{
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (!folder.empty() && ::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            failure = "impossible de créer le dossier « " + folder + " ». " + std::strerror(errno);
            return false;
        }
        if (!folder.empty() && !isFolder(folder)) {
            failure = "« " + folder + " » existe et n'est pas un dossier";
            return false;
        }
        if (slash == std::string::npos)
            return true;
    }
}

// One line on standard error, redrawn, when standard error is a terminal
// and the run is long enough to want it.
class Progress {
public:
    explicit Progress(std::size_t total) : total_(total), shown_(total >= 20 && ::isatty(STDERR_FILENO) == 1) {}
    ~Progress() { clear(); }
    void at(std::size_t done)
    {
        if (!shown_)
            return;
        std::fflush(stdout);
        std::fprintf(stderr, "\rimport : %zu / %zu fichiers", done, total_);
        std::fflush(stderr);
        drawn_ = true;
    }
    // Clears the line before another line is printed.
    void clear()
    {
        if (drawn_)
            std::fprintf(stderr, "\r\033[K");
        drawn_ = false;
    }

private:
    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
};

enum class Outcome { Written, PassedOver, NotWritten, CannotWrite };

class Importer {
public:
    Importer(std::string dest, int size, bool force) : dest_(std::move(dest)), size_(size), force_(force) {}

    Outcome import(const cli::ImportItem& item)
    {
        const std::string out = joined(dest_, item.relative);
        const EffectFormat format = recogniseEffectFile(item.source);
        AuthorCube cube;
        try {
            cube = readEffectAsAuthored(item.source, format);
        } catch (const NotALook& reason) {
            std::printf("%s : ignoré : %s\n", item.source.c_str(), reason.what());
            return Outcome::PassedOver;
        } catch (const Error& error) {
            return fail(item.source, error.what());
        }
        if (written_.count(out) != 0)
            return fail(item.source, "« " + out + " » vient d'être écrit pour un autre fichier du même nom");
        struct stat status {};
        if (::stat(out.c_str(), &status) == 0 && !force_)
            return fail(item.source, "« " + out + " » existe déjà (--force pour le remplacer)");
        std::string failure;
        const auto slash = item.relative.find_last_of('/');
        if (slash != std::string::npos && !makeFolder(joined(dest_, item.relative.substr(0, slash)), failure)) {
            fail(item.source, failure);
            return Outcome::CannotWrite;
        }
        const int size = importSize(cube, size_);
        try {
            OutputFile file(out);
            cube.writeWindowCopy(size, [&file](std::string_view piece) { file.write(piece.data(), piece.size()); });
            file.commit();
        } catch (const Error& error) {
            fail(item.source, error.what());
            return Outcome::CannotWrite;
        }
        written_.insert(out);
        std::printf("%s -> %s : %s, taille %d%s\n", item.source.c_str(), out.c_str(),
                    effectDescription(format, cube).c_str(), size, described(cube, size).c_str());
        return Outcome::Written;
    }

private:
    static std::string described(const AuthorCube& cube, int size)
    {
        if (!cube.cube.present())
            return " (table 1D de " + std::to_string(cube.shaper.size) + " entrées échantillonnée)";
        if (cube.cube.size != size)
            return " (table de taille " + std::to_string(cube.cube.size) + " échantillonnée)";
        if (!cube.windowReadsAsIs(size))
            return " (table 1D d'entrée ou domaine intégrés)";
        return "";
    }

    static Outcome fail(const std::string& source, const std::string& reason)
    {
        std::fflush(stdout);
        std::fprintf(stderr, "teintelle-cli import: %s : %s\n", source.c_str(), reason.c_str());
        return Outcome::NotWritten;
    }

    std::string dest_;
    int size_;
    bool force_;
    std::set<std::string> written_;
};

int runImport(const std::vector<std::string>& args)
{
    cli::Arguments arguments;
    if (const auto status = cli::parseArguments(args, kRules, arguments))
        return *status;
    int size = 0;
    if (arguments.has("--size") && !cli::parseInteger(arguments.value("--size"), 2, kWindowMax3D, size))
        return cli::usageError(kRules, "--size attend un nombre entier de 2 à 256");
    const std::string& dest = arguments.value("-o");
    if (dest.empty())
        return cli::usageError(kRules, "-o doit nommer un dossier");
    struct stat status {};
    if (::stat(dest.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
        return cli::usageError(kRules, "-o doit nommer un dossier");
    std::string failure;
    if (!isFolder(dest) && !makeFolder(dest, failure)) {
        std::fprintf(stderr, "teintelle-cli import: %s\n", failure.c_str());
        return cli::kCannotWrite;
    }

    const cli::ImportWalk walk = cli::walkImportSources(arguments.words, dest);
    bool allWritten = true, cannotWrite = false;
    for (const std::string& missing : walk.missing) {
        std::fprintf(stderr, "teintelle-cli import: %s : aucun fichier ni dossier\n", missing.c_str());
        allWritten = false;
    }
    for (const std::string& unopened : walk.unopened) {
        std::fprintf(stderr, "teintelle-cli import: dossier illisible : %s\n", unopened.c_str());
        allWritten = false;
    }
    if (walk.limitReached) {
        std::fprintf(stderr, "teintelle-cli import: plus de %zu fichiers et dossiers : la recherche s'arrête là\n",
                     cli::kImportWalkLimit);
        allWritten = false;
    }
    Importer importer(dest, size, arguments.has("--force"));
    Progress progress(walk.items.size());
    for (std::size_t i = 0; i < walk.items.size(); ++i) {
        progress.clear();
        const Outcome outcome = importer.import(walk.items[i]);
        progress.at(i + 1);
        allWritten = allWritten && (outcome == Outcome::Written || outcome == Outcome::PassedOver);
        cannotWrite = cannotWrite || outcome == Outcome::CannotWrite;
    }
    std::fflush(stdout);
    return cannotWrite ? cli::kCannotWrite : allWritten ? cli::kDone : 1;
}

const bool registered = cli::registerCommand(
    {"import", "make .cube copies of effects in other formats (Hald images, .3dl, .csp, .spi3d, .spi1d), folders too",
     &runImport});

} // namespace
