// teintelle-cli export, run as a separate process.
#include "cli/PhotoCli.h"

#include "common/Error.h"
#include "export/ExportFixtures.h"
#include "export/PhotoExport.h"
#include "lut/AppliedEffect.h"
#include "lut/EffectRead.h"

#include <gtest/gtest.h>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace teintelle;
using namespace teintelle::clitest;
using namespace teintelle::fixtures;

namespace {

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadTestEffect(table, taille);
        // The same effect as a file for the command: written by the engine's
        // own reader from the fixture text, so read back identically.
        std::string text = "LUT_3D_SIZE 17\n";
        for (std::uint64_t n = 0; n < table.entryCount(); ++n) {
            const TLutValeur& e = table.inFileOrder(n);
            char line[64];
            std::snprintf(line, sizeof line, "%.6f %.6f %.6f\n", (e.r + 0.5) / 255.0, (e.v + 0.5) / 255.0,
                          (e.b + 0.5) / 255.0);
            text += line;
        }
        effect = folder.write("Chaud.cube", std::vector<std::uint8_t>(text.begin(), text.end()));
        // The expectations use the table as the command reads it.
        ASSERT_EQ(loadCubeFile(effect, table, taille), CubeStatus::Loaded);
    }

    CliRun exportCli(std::vector<std::string> args)
    {
        args.insert(args.begin(), "export");
        return runCli(folder.top(), args);
    }

    // The engine's export of the same photo with the same options, for comparison.
    std::vector<std::uint8_t> engineExport(const std::string& photo, ExportOptions options, const std::string& name)
    {
        const std::string out = folder.path("engine-" + name);
        options.format = exportFormatForName(name).value();
        exportPhoto(photo, out, *describedEffect(table), options, {});
        auto bytes = fileBytes(out);
        std::filesystem::remove(out);
        return bytes;
    }

    std::vector<std::uint32_t> graded(const std::vector<std::uint32_t>& pixels, int width, int height) const
    {
        return gradedPixels(pixels, width, height, table, taille);
    }

    TempFolder folder;
    LutTable table;
    std::int32_t taille = 0;
    std::string effect;
};

} // namespace

TEST_F(ExportCommand, OnePhotoToAFileIsTheEnginesExport)
{
    const std::string photo = folder.write("IMG 1.jpg", encodeJpeg({120, 80, JpegKind::Rgb420}));
    struct Case {
        std::vector<std::string> options;
        ExportOptions same;
        const char* name;
    };
    ExportOptions half;
    half.strength = 0.5;
    half.quality = 80;
    const Case cases[] = {
        {{}, {}, "out.jpg"},
        {{"--strength", "0.5", "--quality", "80"}, half, "half.jpg"},
        {{"--format", "png"}, {}, "named.tif"},
        {{}, {}, "out.TIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{effect, photo, "-o", c.name};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliRun run = exportCli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        const bool png = !c.options.empty() && c.options[0] == "--format";
        EXPECT_EQ(fileBytes(folder.path(c.name)), engineExport(photo, c.same, png ? "x.png" : c.name));
    }
}

// Into a folder on two threads: each photo under its own name, a photo that
// fails named with its reason while the others are written; a second photo
// of the same name is not written over the first, and an output not written
// makes the status 73 even beside a photo that could not be read.
TEST_F(ExportCommand, ManyPhotosIntoAFolderGoOnPastAFailure)
{
    std::filesystem::create_directory(folder.path("out"));
    std::filesystem::create_directory(folder.path("b"));
    std::vector<std::string> photos;
    photos.reserve(5);
    for (int i = 0; i < 5; ++i)
        photos.push_back(folder.write("p" + std::to_string(i) + ".jpg", encodeJpeg({40 + 8 * i, 30, JpegKind::Rgb420})));
    const std::string broken = folder.write("broken.jpg", std::vector<std::uint8_t>(300, 'x'));
    const std::string twin = folder.write("b/p0.jpg", encodeJpeg({16, 16, JpegKind::Rgb420}));
    std::vector<std::string> args{effect, photos[0], photos[1], broken, photos[2], photos[3], photos[4], twin,
                                  "-o", "out", "--jobs", "2", "--format", "png"};
    const CliRun run = exportCli(args);
    EXPECT_EQ(run.status, 73);
    EXPECT_NE(run.err.find("« " + broken + " » : Erreur JPEG #"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("« " + twin + " » : même nom de sortie que « " + photos[0] + " »"), std::string::npos)
        << run.err;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "p" + std::to_string(i) + "-Chaud.png";
        const ReadBack decoded = readJpeg(fileBytes(photos[std::size_t(i)]));
        EXPECT_EQ(readPng(folder.path("out/" + name)).pixels, graded(decoded.pixels, decoded.width, decoded.height))
            << name;
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path("out")))
        ++files;
    EXPECT_EQ(files, 5u); // nothing for the broken photo, no temporary
}

// A pipe named as a photo of the platform's formats: nothing waits for a
// writer that never comes, the photo fails with its reason.
TEST_F(ExportCommand, APipeNamedAsAPhotoFailsWithoutWaiting)
{
    const std::string tube = folder.path("tube.png");
    ASSERT_EQ(::mkfifo(tube.c_str(), 0644), 0);
    const CliRun run = runCli(folder.top(), {"export", effect, tube, "-o", "out.png"}, {}, {"timeout", "20"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("« " + tube + " » : Erreur de lecture du flux"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder.path("out.png")));
}

TEST_F(ExportCommand, ExistingFilesAreKeptUnlessForced)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({64, 48, JpegKind::Rgb444}));
    folder.write("out.jpg", {'o', 'l', 'd'});
    CliRun run = exportCli({effect, photo, "-o", "out.jpg"});
    EXPECT_EQ(run.status, 73);
    EXPECT_NE(run.err.find("existe déjà"), std::string::npos) << run.err;
    EXPECT_EQ(fileBytes(folder.path("out.jpg")), std::vector<std::uint8_t>({'o', 'l', 'd'}));
    run = exportCli({effect, photo, "-o", "out.jpg", "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileBytes(folder.path("out.jpg")), engineExport(photo, {}, "out.jpg"));
    run = exportCli({effect, photo, "-o", photo, "--force"});
    EXPECT_EQ(run.status, 73);
    EXPECT_NE(run.err.find("elle-même"), std::string::npos) << run.err;
}

TEST_F(ExportCommand, AnUnreadableEffectWritesNothing)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({64, 48, JpegKind::Rgb420}));
    folder.write("empty.cube", {'#', '\n'});
    const std::string negative = "LUT_3D_SIZE -2\n0.0 0.0 0.0\n";
    folder.write("negative.cube", std::vector<std::uint8_t>(negative.begin(), negative.end()));
    std::filesystem::create_directory(folder.path("folder.cube"));
    ASSERT_EQ(::mkfifo(folder.path("tube.cube").c_str(), 0644), 0);
    // The statuses of apply and table for the same effects; what stands at
    // the path when it is not a file.
    const struct {
        const char* cube;
        int status;
        const char* said;
    } cases[] = {
        {"empty.cube", 2, "Index de liste hors limites (1)"},
        {"negative.cube", 2, "Erreur de vérification d'étendue"},
        {"absent.cube", 3, "aucun fichier « absent.cube »"},
        {"folder.cube", 3, "« folder.cube » est un dossier"},
        {"tube.cube", 3, "« tube.cube » est un tube (FIFO)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cube);
        const CliRun run = exportCli({c.cube, photo, "-o", "out.jpg"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder.path("out.jpg")));
    }
}

// No output of a run may be one of its inputs: an output named as another
// photo of the batch, or as the effect, is refused before anything is
// written, even with --force.
TEST_F(ExportCommand, AnOutputThatIsAnInputOfTheRunIsRefusedBeforeWriting)
{
    const std::string a = folder.write("a.jpg", encodeJpeg({64, 48, JpegKind::Rgb444}));
    std::filesystem::create_directory(folder.path("out"));
    const std::string graded = folder.write("out/a-" + std::filesystem::path(effect).stem().string() + ".jpg",
                                            encodeJpeg({32, 24, JpegKind::Rgb420}));
    const std::vector<std::uint8_t> before = fileBytes(graded);
    const CliRun batch = exportCli({effect, a, graded, "-o", folder.path("out"), "--force"});
    EXPECT_EQ(batch.status, 73);
    EXPECT_NE(batch.err.find("est aussi une entrée de cette commande"), std::string::npos) << batch.err;
    EXPECT_EQ(fileBytes(graded), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path("out")),
                            std::filesystem::directory_iterator()),
              1);

    const std::vector<std::uint8_t> effectBytes = fileBytes(effect);
    const CliRun overEffect = exportCli({effect, a, "-o", effect, "--format", "jpg", "--force"});
    EXPECT_EQ(overEffect.status, 73);
    EXPECT_EQ(fileBytes(effect), effectBytes);
}

// Interrupted by SIGINT or SIGTERM in the middle of a batch, the command
// removes the temporaries it was writing and ends by the signal, as the shell
// expects (130, 143): no ".NAME.XXXXXX.part" is left in the folder.
TEST_F(ExportCommand, AnInterruptedBatchLeavesNoTemporary)
{
    std::vector<std::string> args{effect};
    const std::vector<std::uint8_t> photo = encodeJpeg({1600, 1200, JpegKind::Rgb444});
    for (int i = 0; i < 40; ++i)
        args.push_back(folder.write("p" + std::to_string(i) + ".jpg", photo));
    const std::string out = folder.path("out");
    std::filesystem::create_directory(out);
    args.insert(args.end(), {"-o", out, "--jobs", "2", "--format", "png"});
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out))
            count += entry.path().extension() == ".part";
        return count;
    };
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        const pid_t child = ::fork();
        if (child == 0) {
            std::freopen("/dev/null", "w", stderr);
            std::vector<std::string> words{TEINTELLE_CLI_PATH, "export"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (auto& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Interrupted while a photo is being written.
        for (int wait = 0; wait < 2000 && temporaries() == 0; ++wait)
            ::usleep(5000);
        ASSERT_GT(temporaries(), 0);
        ::kill(child, signal);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(temporaries(), 0);
    }
}

// Under a process limit that leaves no thread to start, the photos are
// exported on the command's own thread instead of ending it with an
// uncaught error and a temporary left behind.
TEST_F(ExportCommand, NoThreadToBeHadStillExports)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run the case as an unprivileged user";
    const std::string a = folder.write("a.jpg", encodeJpeg({320, 240, JpegKind::Rgb420}));
    const std::string b = folder.write("b.jpg", encodeJpeg({240, 320, JpegKind::Rgb444}));
    const std::string out = folder.path("out");
    std::filesystem::create_directory(out);
    ::chmod(out.c_str(), 0777);
    // LeakSanitizer's check at exit needs a thread of its own: off in that build.
    const CliRun run = runCli(folder.top(), {"export", effect, a, b, "-o", out, "--jobs", "2"}, {"ASAN_OPTIONS=detect_leaks=0"},
                              {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", "prlimit",
                               "--nproc=1", "--"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(fileBytes(out + "/a-Chaud.jpg"), engineExport(a, {}, "a-Chaud.jpg"));
    EXPECT_EQ(fileBytes(out + "/b-Chaud.jpg"), engineExport(b, {}, "b-Chaud.jpg"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 2);
}

TEST_F(ExportCommand, UsageErrors)
{
    const std::string photo = folder.write("photo.jpg", encodeJpeg({64, 48, JpegKind::Rgb420}));
    const std::vector<std::vector<std::string>> cases = {
        {effect, photo},
        {effect, "-o", "a.jpg"},
        {effect, photo, "-o", "a.jpg", "--strength", "1.5"},
        {effect, photo, "-o", "a.jpg", "--strength", "x"},
        {effect, photo, "-o", "a.jpg", "--quality", "0"},
        {effect, photo, "-o", "a.jpg", "--jobs", "0"},
        {effect, photo, "-o", "a.jpg", "--format", "gif"},
        {effect, photo, "-o", "a.gif"},
        {effect, photo, photo, "-o", "a.jpg"},
    };
    for (const auto& args : cases) {
        const CliRun run = exportCli(args);
        EXPECT_EQ(run.status, 64) << args.back();
        EXPECT_NE(run.err.find("usage: teintelle-cli export"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(folder.path("a.jpg")));
    }
    const CliRun help = exportCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Example:"), std::string::npos);
}

#if defined(TEINTELLE_CLI_HAS_QT_GUI)
// Formats the engine leaves to the platform's readers, read on several threads.
TEST_F(ExportCommand, PlatformFormatsAreRead)
{
    std::filesystem::create_directory(folder.path("out"));
    const std::string bmp = folder.write("b24.bmp", bmp24(33, 21));
    std::vector<std::uint32_t> bmpPixels;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 33; ++x)
            bmpPixels.push_back(bmpPixel(x, y) | 0xFF000000u);
    // A PNG made by the engine from a 32-bit BMP it reads itself.
    const std::string direct = folder.write("direct.bmp", bmp32(25, 19, false));
    ExportOptions keep;
    keep.strength = 0;
    keep.format = ExportFormat::Png;
    exportPhoto(direct, folder.path("p.png"), *describedEffect(table), keep, {});
    const ReadBack png = readPng(folder.path("p.png"));

    const CliRun run = exportCli({effect, bmp, folder.path("p.png"), "-o", "out", "--format", "png", "--jobs", "2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readPng(folder.path("out/b24-Chaud.png")).pixels, graded(bmpPixels, 33, 21));
    EXPECT_EQ(readPng(folder.path("out/p-Chaud.png")).pixels, graded(png.pixels, 25, 19));
}

// A damaged PNG or TIFF is one line of ours on standard error: none of the
// decoding libraries' or Qt's own lines around it.
TEST_F(ExportCommand, ADamagedPictureIsOneLineOfOurs)
{
    const std::string direct = folder.write("direct.bmp", bmp32(64, 48, false));
    ExportOptions keep;
    keep.strength = 0;
    for (const auto format : {ExportFormat::Png, ExportFormat::Tiff}) {
        keep.format = format;
        const std::string whole = folder.path(std::string("whole.") + exportExtension(format));
        exportPhoto(direct, whole, *describedEffect(table), keep, {});
        std::vector<std::uint8_t> bytes = fileBytes(whole);
        bytes.resize(bytes.size() / 2);
        const std::string cut = folder.write(std::string("cut.") + exportExtension(format), bytes);
        const CliRun run = exportCli({effect, cut, "-o", "out.jpg", "--force"});
        SCOPED_TRACE(cut);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.err.rfind("teintelle-cli export: « " + cut + " » : ", 0), 0u) << run.err;
    }
}
#endif

// --faithful: every pixel of the full-size photo through the faithful
// rendering of the same file, which departs from the window's.
TEST_F(ExportCommand, FaithfulExportsThroughTheAuthorsRendering)
{
    const std::string photo = folder.write("p.jpg", encodeJpeg({48, 32, JpegKind::Rgb420}));
    ASSERT_EQ(exportCli({effect, photo, "-o", "fidele.png", "--faithful"}).status, 0);
    ASSERT_EQ(exportCli({effect, photo, "-o", "decrit.png"}).status, 0);
    const ReadBack decoded = readJpeg(fileBytes(photo));
    const EffectLoad faithful = readAppliedEffect(effect, Rendering::Faithful);
    ASSERT_TRUE(faithful.effect);
    std::vector<std::uint32_t> expected(decoded.pixels.size());
    faithful.effect->map(decoded.pixels.data(), expected.data(), expected.size());
    for (auto& pixel : expected)
        pixel |= 0xFF000000u;
    EXPECT_EQ(readPng(folder.path("fidele.png")).pixels, expected);
    EXPECT_NE(readPng(folder.path("decrit.png")).pixels, expected);
}
