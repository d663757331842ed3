/*
 * Reads and writes the user's key=value preference file. The constructor loads it through
 * readSmallFile and parsePreferences, and text and flag read only the map held in memory. set
 * validates the pair and records its key as set this run. It then reads the file again, lays every
 * key set this run over it and replaces it through OutputFile. The key and value checks keep every
 * written line readable back as the same pair.
 */
#include "settings/Preferences.h"

#include "common/InputFile.h"
#include "common/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <exception>

#include <sys/stat.h>

namespace teintelle {

namespace {

bool isKeyCharacter(char c)
{
    // The key set has no '=', so the first '=' on a line always ends the key.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

// A null or relative value, an empty one included, counts as no folder.
bool isAbsoluteFolder(const char* path) { return path != nullptr && path[0] == '/'; }

// The file's bytes, or nothing when it is missing, not a regular file,
// unreadable or larger than the bound.
std::optional<std::string> readSmallFile(const std::string& path)
{
    const FileDescriptor file = openInputFile(path);
    off_t size = 0;
    if (!file.isOpen() || !isRegularFile(file.get(), &size) || size < 0 ||
        std::size_t(size) > Preferences::kLargestFile)
        return std::nullopt;
    // The buffer is one byte longer than the bound, so a file that grew past the bound after
    // isRegularFile measured it fills that extra byte and is refused below.
    std::string bytes(Preferences::kLargestFile + 1, '\0');
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so reading goes on until it returns 0 (end of
    // file) or fails.
    while (got < bytes.size()) {
        const ssize_t n = readInputFile(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += std::size_t(n);
    }
    if (got > Preferences::kLargestFile) // grew since it was measured
        return std::nullopt;
    bytes.resize(got);
    return bytes;
}

// Makes the folders above path that are missing, private to the user, as
// configuration folders are. A failure shows at the write that follows.
void makeParentFolders(const std::string& path)
{
    // The search starts at index 1 so the leading '/' makes no empty folder.
    // "/h/.config/a/preferences" gives "/h", "/h/.config" and "/h/.config/a", never the file
    // itself. mkdir's result is ignored, so folders that already exist pass silently.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0700);
}

} // namespace

bool isPreferenceKey(std::string_view key)
{
    if (key.empty() || key.size() > Preferences::kLongestKey)
        return false;
    for (const char c : key)
        if (!isKeyCharacter(c))
            return false;
    return true;
}

bool isPreferenceValue(std::string_view value)
{
    // The explicit length 3 keeps the NUL in the set; the literal alone would end before it.
    return value.size() <= Preferences::kLongestValue && value.find_first_of(std::string_view("\n\r\0", 3)) ==
                                                             std::string_view::npos;
}

PreferenceValues parsePreferences(std::string_view text)
{
    PreferenceValues values;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no '\n' is still read, and the loop ends once nothing is left.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c". A line starting
        // with '#' is dropped because '#' is no key character.
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // insert_or_assign lets a later line of the same key replace an earlier one.
        if (isPreferenceKey(key) && isPreferenceValue(value))
            values.insert_or_assign(std::string(key), std::string(value));
    }
    return values;
}

std::string formatPreferences(const PreferenceValues& values)
{
    std::string text;
    // The map is ordered, so keys come out sorted and the same values always give the same text.
    for (const auto& [key, value] : values)
        text.append(key).append(1, '=').append(value).append(1, '\n');
    return text;
}

Preferences::Preferences(std::string filePath) : path_(std::move(filePath))
{
    if (path_.empty())
        return;
    if (const auto bytes = readSmallFile(path_))
        values_ = parsePreferences(*bytes);
}

std::string Preferences::filePathFor(const char* xdgConfigHome, const char* home)
{
    std::string folder;
    if (isAbsoluteFolder(xdgConfigHome))
        folder = xdgConfigHome;
    else if (isAbsoluteFolder(home))
        folder = std::string(home) + "/.config";
    else
        return {};
    // folder starts with '/', so it is never empty here. "/x/" stays "/x/" and "/x" becomes "/x/",
    // before "teintelle/preferences" is appended.
    if (folder.back() != '/')
        folder += '/';
    return folder + "teintelle/preferences";
}

std::string Preferences::userFilePath() { return filePathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")); }

std::optional<std::string> Preferences::text(std::string_view key) const
{
    // The std::less<> comparator lets find take the string_view without building a std::string.
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

bool Preferences::flag(std::string_view key, bool fallback) const
{
    const auto value = text(key);
    // A missing key gives nullopt, which equals neither "1" nor "0", so it reads as the fallback.
    if (value == "1")
        return true;
    if (value == "0")
        return false;
    return fallback;
}

bool Preferences::set(const std::string& key, const std::string& value)
{
    if (!isPreferenceKey(key) || !isPreferenceValue(value))
        return false;
    // The map is updated before any file work, so the value is kept for the run even when writing
    // fails below.
    values_.insert_or_assign(key, value);
    setThisRun_.insert(key);
    if (path_.empty())
        return false;
    try {
        // What the file holds now, from this run or another, under the other keys.
        PreferenceValues merged;
        // A missing or unreadable file leaves merged empty, and the write then holds only the keys
        // set this run.
        if (const auto bytes = readSmallFile(path_))
            merged = parsePreferences(*bytes);
        // Only keys set this run override the file. Every other key takes whatever the file holds
        // now, including values another process wrote after the constructor read it.
        for (const std::string& ours : setThisRun_)
            merged.insert_or_assign(ours, values_.at(ours));
        const std::string text = formatPreferences(merged);
        // The size is checked before any folder is made, so oversized content leaves the disk
        // untouched.
        if (text.size() > kLargestFile)
            return false;
        makeParentFolders(path_);
        OutputFile out(path_);
        out.write(text.data(), text.size());
        out.commit();
        // After a successful write, the map takes the merged content, so reads also see keys the
        // file gained from elsewhere.
        values_ = std::move(merged);
        return true;
    } catch (const std::exception&) {
        // Any std::exception while reading, formatting or writing ends here. The new value stays
        // in values_ from the assignment above.
        return false; // kept for the run
    }
}

} // namespace teintelle
