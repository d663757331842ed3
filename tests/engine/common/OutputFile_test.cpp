#include "common/OutputFile.h"

#include "settings/SettingsTestFiles.h"
#include "common/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace teintelle;
using teintelle::testing::FileTest;
using teintelle::testing::namesIn;
using teintelle::testing::permissionsOf;
using teintelle::testing::readFile;
using teintelle::testing::runAsUnprivilegedUser;
using teintelle::testing::writeFile;

namespace {

class OutputFileTest : public FileTest {
protected:
    void write(OutputFile& out, const std::string& bytes) { out.write(bytes.data(), bytes.size()); }
};

// The name of the one temporary file in folder beside `name`, empty when
// there is none.
std::string temporaryBeside(const std::string& folder, const std::string& name)
{
    std::string found;
    for (const std::string& entry : namesIn(folder))
        if (entry.rfind("." + name + ".", 0) == 0 && entry.size() == name.size() + 13
            && entry.substr(entry.size() - 5) == ".part")
            found = entry;
    return found;
}

} // namespace

TEST_F(OutputFileTest, CommitPutsTheNewFileInPlaceWithTheOldMode)
{
    const std::string folder = makeFolder("out");
    const std::string path = folder + "/image.ppm";
    writeFile(path, "old bytes", 0640);
    {
        OutputFile out(path);
        write(out, "new ");
        write(out, "bytes, longer");
        // Until the commit the old file is whole, and the new bytes wait beside it.
        EXPECT_EQ(readFile(path), "old bytes");
        const std::string temporary = temporaryBeside(folder, "image.ppm");
        ASSERT_NE(temporary, "");
        EXPECT_EQ(permissionsOf(folder + "/" + temporary), 0600u) << "private until committed";
        out.commit();
    }
    EXPECT_EQ(readFile(path), "new bytes, longer");
    EXPECT_EQ(permissionsOf(path), 0640u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"image.ppm"});
}

TEST_F(OutputFileTest, ANewFileGetsTheModeOfAPlainCreation)
{
    const std::string folder = makeFolder("out");
    const mode_t previous = ::umask(027);
    {
        OutputFile out(folder + "/new.png");
        write(out, "png");
        out.commit();
    }
    ::umask(previous);
    EXPECT_EQ(readFile(folder + "/new.png"), "png");
    EXPECT_EQ(permissionsOf(folder + "/new.png"), 0640u);
}

TEST_F(OutputFileTest, WithoutCommitNothingChanges)
{
    const std::string folder = makeFolder("out");
    writeFile(folder + "/kept.ppm", "old bytes");
    {
        OutputFile replacing(folder + "/kept.ppm");
        write(replacing, "half of the new");
        OutputFile creating(folder + "/never.ppm");
        write(creating, "half of the new");
    }
    EXPECT_EQ(readFile(folder + "/kept.ppm"), "old bytes");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"kept.ppm"});
}

TEST_F(OutputFileTest, ALinkLeadsToTheFileItReplaces)
{
    const std::string folder = makeFolder("out");
    writeFile(folder + "/real.ppm", "old");
    ASSERT_EQ(::symlink("real.ppm", (folder + "/link.ppm").c_str()), 0);
    {
        OutputFile out(folder + "/link.ppm");
        write(out, "new");
        out.commit();
    }
    struct stat info {};
    ASSERT_EQ(::lstat((folder + "/link.ppm").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readFile(folder + "/real.ppm"), "new");
}

// A pipe (as /dev/stdout often is) has nothing to keep: it is written as it
// stands, and stays a pipe.
TEST_F(OutputFileTest, WhatIsNoFileIsWrittenDirectly)
{
    const std::string folder = makeFolder("out");
    const std::string fifo = folder + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    {
        OutputFile out(fifo);
        write(out, "through");
        out.commit();
    }
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    ::close(reader);
    EXPECT_EQ(std::string(got), "through");
    struct stat info {};
    ASSERT_EQ(::stat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"pipe"});
}

// Run as "nobody" when the tests run as root, so that permissions apply.
TEST_F(OutputFileTest, AFolderOrFileWeMayNotWriteIsRefusedAndLeftAlone)
{
    const std::string closed = makeFolder("closed");
    writeFile(closed + "/old.ppm", "old", 0666);
    ::chmod(closed.c_str(), 0555);
    const std::string open = makeFolder("open", 0777);
    writeFile(open + "/locked.ppm", "old", 0444);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {closed + "/old.ppm", "Permission denied"},
        {closed + "/new.ppm", "Permission denied"},
        {open + "/locked.ppm", "Permission denied"},
        {open + "/missing/new.ppm", "No such file or directory"},
        {open + "/", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto run = runAsUnprivilegedUser([&] {
            try {
                OutputFile out(c.path);
                out.write("new", 3);
                out.commit();
                return 0;
            } catch (const Error& error) {
                std::fputs(error.what(), stdout);
                std::fflush(stdout);
                return 1;
            }
        });
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.output, "Impossible d'écrire le fichier \"" + c.path + "\". " + c.reason);
    }
    EXPECT_EQ(readFile(closed + "/old.ppm"), "old");
    EXPECT_EQ(readFile(open + "/locked.ppm"), "old");
    EXPECT_EQ(namesIn(closed), std::vector<std::string>{"old.ppm"});
    EXPECT_EQ(namesIn(open), std::vector<std::string>{"locked.ppm"});
}

namespace {

void ageBy(const std::string& path, int seconds)
{
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

// What a signal handler calls before the process ends: every temporary in
// flight goes, and nothing else; a process interrupted by SIGTERM with the
// programs' handling leaves nothing and still ends by the signal.
TEST_F(OutputFileTest, TheSignalSafeRemovalTakesEveryTemporaryInFlight)
{
    const std::string folder = makeFolder("out");
    {
        OutputFile done(folder + "/done.jpg");
        write(done, "kept");
        done.commit();
    }
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        removeTemporariesWhenInterrupted();
        OutputFile out(folder + "/interrupted.jpg");
        out.write("x", 1);
        (void)!::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    char r = 0;
    ASSERT_EQ(::read(ready[0], &r, 1), 1);
    EXPECT_EQ(namesIn(folder).size(), 2u);
    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"done.jpg"});
    // Started under nohup: the hang-up stays ignored.
    const pid_t nohup = ::fork();
    if (nohup == 0) {
        std::signal(SIGHUP, SIG_IGN);
        removeTemporariesWhenInterrupted();
        std::raise(SIGHUP);
        ::_exit(0);
    }
    ::waitpid(nohup, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(ready[0]);
    ::close(ready[1]);

    // Called directly, in a child since no temporary is made after it: the
    // two in flight go, the committed file stays, a third cannot be made.
    const pid_t direct = ::fork();
    if (direct == 0) {
        OutputFile a(folder + "/a.jpg");
        OutputFile b(folder + "/b.png");
        write(a, "bytes");
        const bool bothThere = namesIn(folder).size() == 3u;
        removeOutputTemporaries();
        const bool bothGone = namesIn(folder) == std::vector<std::string>{"done.jpg"};
        bool refused = false;
        try {
            OutputFile late(folder + "/late.jpg");
        } catch (const WriteError&) {
            refused = true;
        }
        ::_exit(bothThere && bothGone && refused ? 0 : 1);
    }
    ::waitpid(direct, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(folder + "/done.jpg"), "kept");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"done.jpg"});
}

// The leftovers of a process that died while writing: the first commit into
// the folder removes the files of our naming unchanged for a minute, and
// leaves what is fresh, locked (a live writer's), a link, or named otherwise.
TEST_F(OutputFileTest, StaleTemporariesOfOurNamingGoAtTheFirstCommitIntoTheFolder)
{
    const std::string folder = makeFolder("out");
    const struct Case {
        const char* name;
        int age;
        bool removed;
    } cases[] = {
        {".IMG_1-Chaud.jpg.Ab3dE9.part", 120, true},
        {".x.png.zzzzzz.part", 61, true},
        {".fresh.jpg.Ab3dE9.part", 10, false},
        {".x.jpg.Ab3dE.part", 120, false},   // five letters
        {"x.jpg.Ab3dE9.part", 120, false},   // not hidden
        {".x.jpg.Ab3dE9.parts", 120, false}, // another ending
        {".x.jpg.Ab-dE9.part", 120, false},  // a letter of no temporary
    };
    for (const Case& c : cases) {
        writeFile(folder + "/" + c.name, "left");
        ageBy(folder + "/" + c.name, c.age);
    }
    // A link of our naming, old, to a file of ours: neither goes.
    writeFile(folder + "/target", "t");
    ASSERT_EQ(::symlink("target", (folder + "/.link.jpg.Ab3dE9.part").c_str()), 0);
    ageBy(folder + "/.link.jpg.Ab3dE9.part", 120);
    // An old one another program holds locked, and a live writer's own.
    writeFile(folder + "/.held.jpg.Ab3dE9.part", "held");
    ageBy(folder + "/.held.jpg.Ab3dE9.part", 120);
    const int held = ::open((folder + "/.held.jpg.Ab3dE9.part").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    OutputFile live(folder + "/live.jpg");
    const std::string liveTemporary = temporaryBeside(folder, "live.jpg");
    ASSERT_NE(liveTemporary, "");
    ageBy(folder + "/" + liveTemporary, 120);

    OutputFile out(folder + "/new.jpg");
    write(out, "new");
    out.commit();
    const std::vector<std::string> names = namesIn(folder);
    const auto has = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    for (const Case& c : cases)
        EXPECT_EQ(has(c.name), !c.removed) << c.name;
    EXPECT_TRUE(has(".link.jpg.Ab3dE9.part"));
    EXPECT_TRUE(has("target"));
    EXPECT_TRUE(has(".held.jpg.Ab3dE9.part"));
    EXPECT_TRUE(has(liveTemporary));
    EXPECT_TRUE(has("new.jpg"));
    ::close(held);
}

// Refusing an existing file: one there at the start, or one that appears
// before the commit (another run's), is kept byte for byte and the new bytes
// go; replacing, the commit renames over it.
TEST_F(OutputFileTest, RefusingKeepsAFileThatIsThereOrAppearsBeforeTheCommit)
{
    const std::string folder = makeFolder("out");
    writeFile(folder + "/there.jpg", "there");
    try {
        OutputFile refused(folder + "/there.jpg", ExistingFile::Refuse);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Le fichier \"" + folder + "/there.jpg\" existe déjà");
    }
    for (const ExistingFile existing : {ExistingFile::Refuse, ExistingFile::Replace}) {
        const std::string path = folder + "/late.jpg";
        ::unlink(path.c_str());
        OutputFile out(path, existing);
        write(out, "mine");
        writeFile(path, "other run's");
        if (existing == ExistingFile::Refuse) {
            try {
                out.commit();
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "Le fichier \"" + path + "\" existe déjà");
            }
            EXPECT_EQ(readFile(path), "other run's");
        } else {
            out.commit();
            EXPECT_EQ(readFile(path), "mine");
        }
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{"late.jpg", "there.jpg"}));
}
