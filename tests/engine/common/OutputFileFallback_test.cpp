// The commit that never replaces a file, on file systems without the rename
// flag for it (some network and older local file systems), and without hard
// links either (FAT): this program's renameat2 and linkat fail as theirs do.
#include "common/OutputFile.h"

#include "common/Error.h"
#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace teintelle;

namespace {

enum class Volume { Native, NoRenameFlag, NoHardLinks };
Volume volume = Volume::Native;

} // namespace

// The engine's calls land here rather than in the C library.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept
{
    if (volume != Volume::Native && flags != 0) {
        errno = EINVAL;
        return -1;
    }
    return int(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    if (volume == Volume::NoHardLinks) {
        errno = EPERM;
        return -1;
    }
    return int(::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

namespace {

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

void put(OutputFile& out, const std::string& bytes) { out.write(bytes.data(), bytes.size()); }

} // namespace

TEST(OutputFileFallback, ANameIsTakenOnlyWhenFreeOnEveryKindOfVolume)
{
    for (const Volume kind : {Volume::Native, Volume::NoRenameFlag, Volume::NoHardLinks}) {
        SCOPED_TRACE(int(kind));
        const test::TempFolder folder;
        volume = kind;

        // A free name: the file takes it, and no temporary is left.
        OutputFile fresh(folder.path("new.jpg"), ExistingFile::Refuse);
        put(fresh, "mine");
        fresh.commit();
        EXPECT_EQ(contents(folder.path("new.jpg")), "mine");

        // Another run's file appearing before the commit is kept, and the
        // refused one's temporary goes with it.
        {
            OutputFile late(folder.path("late.jpg"), ExistingFile::Refuse);
            put(late, "mine");
            folder.write("late.jpg", "other run's");
            try {
                late.commit();
                ADD_FAILURE() << "no error";
            } catch (const WriteError& error) {
                EXPECT_EQ(std::string(error.what()), "Le fichier \"" + folder.path("late.jpg") + "\" existe déjà");
            }
        }
        EXPECT_EQ(contents(folder.path("late.jpg")), "other run's");
        volume = Volume::Native;
        EXPECT_EQ(namesIn(folder.top()), (std::set<std::string>{"late.jpg", "new.jpg"}));
    }
}
