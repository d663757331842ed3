// The user's preferences file: where it lives, what survives damage, and
// that no state of the file or its folder makes a call fail.
#include "settings/Preferences.h"

#include "common/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>

using namespace teintelle;

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

} // namespace

TEST(Preferences, FilePathFromTheEnvironment)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/x/conf", "/home/lea", "/x/conf/teintelle/preferences"},
        {"/x/conf/", "/home/lea", "/x/conf/teintelle/preferences"},
        {nullptr, "/home/lea", "/home/lea/.config/teintelle/preferences"},
        {"", "/home/lea", "/home/lea/.config/teintelle/preferences"},
        {"relative/conf", "/home/lea", "/home/lea/.config/teintelle/preferences"},
        {nullptr, nullptr, ""},
        {"", "relative", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Preferences::filePathFor(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

TEST(Preferences, StoredValuesComeBackInTheNextRunWithTheOthersKept)
{
    test::TempFolder folder;
    const std::string path = folder.path("conf/teintelle/preferences"); // folders made on writing
    {
        Preferences preferences(path);
        EXPECT_FALSE(preferences.text("export.folder"));
        EXPECT_TRUE(preferences.flag("rendering.faithful", true));
        EXPECT_TRUE(preferences.set("export.folder", "/home/léa/Photos = été"));
        EXPECT_TRUE(preferences.setFlag("rendering.faithful", false));
    }
    // Another window or run stores under its own key meanwhile.
    writeAll(path, readAll(path) + "gallery.geometry=10 20 300 200\n");
    Preferences next(path);
    EXPECT_EQ(next.text("export.folder"), "/home/léa/Photos = été");
    EXPECT_FALSE(next.flag("rendering.faithful", true));
    EXPECT_TRUE(next.setFlag("rendering.faithful", true));
    EXPECT_EQ(readAll(path), "export.folder=/home/léa/Photos = été\n"
                             "gallery.geometry=10 20 300 200\n"
                             "rendering.faithful=1\n");
    EXPECT_EQ(namesIn(folder.path("conf/teintelle")), std::vector<std::string>{"preferences"}); // no temporary left
}

TEST(Preferences, DamagedFilesKeepOnlyTheirSoundLines)
{
    struct Case {
        const char* what;
        std::string bytes;
        const char* folder; // expected text of export.folder, or null
    };
    const Case cases[] = {
        {"binary", std::string("\0\xff\xfe=\x01\n\x89PNG", 10), nullptr},
        {"sound line among broken ones", "# comment\nno equals sign\n=empty key\nbad key=1\nexport.folder=/a\r\n",
         "/a"},
        {"later line wins", "export.folder=/a\nexport.folder=/b\n", "/b"},
        {"key too long", std::string(Preferences::kLongestKey + 1, 'k') + "=1\nexport.folder=/c", "/c"},
        {"value too long", "export.folder=/" + std::string(Preferences::kLongestValue, 'v') + "\n", nullptr},
        {"larger than the bound", "export.folder=/d\n" + std::string(Preferences::kLargestFile, '#'), nullptr},
    };
    for (const Case& c : cases) {
        test::TempFolder folder;
        const std::string path = folder.path("preferences");
        writeAll(path, c.bytes);
        Preferences preferences(path);
        const auto value = preferences.text("export.folder");
        if (c.folder == nullptr)
            EXPECT_FALSE(value) << c.what;
        else
            EXPECT_EQ(value, c.folder) << c.what;
        // The next write replaces the damage with the sound lines.
        EXPECT_TRUE(preferences.setFlag("rendering.faithful", true)) << c.what;
        EXPECT_EQ(Preferences(path).flag("rendering.faithful", false), true) << c.what;
    }
}

TEST(Preferences, NothingStopsTheProgramWhenTheFileCannotBeWritten)
{
    test::TempFolder folder;
    // A folder where the file should be; a file where its folder should be.
    ::mkdir(folder.path("preferences").c_str(), 0755);
    writeAll(folder.path("blocked"), "not a folder");
    for (const std::string& path : {folder.path("preferences"), folder.path("blocked/teintelle/preferences")}) {
        Preferences preferences(path);
        EXPECT_FALSE(preferences.setFlag("rendering.faithful", true)) << path;
        EXPECT_TRUE(preferences.flag("rendering.faithful", false)) << path; // kept for the run
    }
    // Values the file cannot hold are refused, in memory too.
    Preferences memory;
    EXPECT_FALSE(memory.set("export.folder", "/a\nb=c"));
    EXPECT_FALSE(memory.set("bad key", "1"));
    EXPECT_FALSE(memory.text("export.folder"));
    EXPECT_FALSE(memory.set("export.folder", "/a")); // nowhere to write
    EXPECT_EQ(memory.text("export.folder"), "/a");

    // A file that would grow past its bound is not written: the one there
    // stays as it was, and the value is kept for the run.
    const std::string bounded = folder.path("bounded");
    Preferences many(bounded);
    const std::string long4k(Preferences::kLongestValue, 'x');
    int written = 0;
    while (many.set("k" + std::to_string(written), long4k))
        ++written;
    EXPECT_EQ(written, int(Preferences::kLargestFile / (Preferences::kLongestValue + 4)));
    const std::string before = readAll(bounded);
    EXPECT_LE(before.size(), Preferences::kLargestFile);
    EXPECT_EQ(many.text("k" + std::to_string(written)), long4k);
    EXPECT_EQ(readAll(bounded), before);
}
