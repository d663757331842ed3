#pragma once
// The user's own preferences (the rendering chosen, the folder the last
// export went to, a window's size and place): a short "key=value" text file
// in the user's configuration folder, kept apart from "Teintelle.ini".
//
// Nothing about that file may stop the program: a missing, unreadable,
// damaged or oversized file reads as the defaults (the lines that make sense
// are kept), and a file that cannot be written keeps the new values for the
// run only. The file is replaced whole through a temporary and a rename, so
// a failed write leaves the previous one as it was.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace teintelle {

using PreferenceValues = std::map<std::string, std::string, std::less<>>;

class Preferences {
public:
    // A larger file is not read, and a content that would exceed it is not
    // written: a few dozen short lines are all the program ever keeps.
    static constexpr std::size_t kLargestFile = std::size_t{64} * 1024;
    static constexpr std::size_t kLongestKey = 64;
    static constexpr std::size_t kLongestValue = 4096;

    // Kept in memory only: nothing is read or written.
    Preferences() = default;
    // Bound to the file at filePath, which is read at once; an empty path
    // keeps them in memory only.
    explicit Preferences(std::string filePath);

    // "<XDG_CONFIG_HOME>/teintelle/preferences", or
    // "<HOME>/.config/teintelle/preferences" when XDG_CONFIG_HOME is unset,
    // empty or relative; empty when neither gives an absolute folder.
    static std::string filePathFor(const char* xdgConfigHome, const char* home);
    // The same from this process's environment.
    static std::string userFilePath();

    const std::string& filePath() const { return path_; }

    std::optional<std::string> text(std::string_view key) const;
    // "1" and "0"; anything else reads as the fallback.
    bool flag(std::string_view key, bool fallback) const;

    // Stores the value and writes the file at once, after reading it again
    // so that what another window or run stored under other keys stays.
    // A key or value the file cannot hold is refused. Returns whether the
    // file now holds the value; the value is kept for the run either way
    // (unless refused).
    bool set(const std::string& key, const std::string& value);
    bool setFlag(const std::string& key, bool on) { return set(key, on ? "1" : "0"); }

private:
    std::string path_;
    PreferenceValues values_;
    std::set<std::string, std::less<>> setThisRun_; // they win over the file's

};

// A key is 1 to kLongestKey characters among letters, digits, ".", "_" and
// "-"; a value at most kLongestValue bytes with no line break and no NUL.
bool isPreferenceKey(std::string_view key);
bool isPreferenceValue(std::string_view value);

// The text of the file, one "key=value" line each; lines that are not (an
// invalid key or value, no "=", a comment starting with "#") are skipped and
// a later line wins over an earlier one of the same key.
PreferenceValues parsePreferences(std::string_view text);
std::string formatPreferences(const PreferenceValues& values);

} // namespace teintelle
