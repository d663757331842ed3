#pragma once
// The progress of a long command on standard error: rewritten in place on a
// terminal, one line at a time otherwise, shown only once the work has
// lasted a second. Called from one thread.

#include <chrono>
#include <string>

namespace teintelle::cli {

class ProgressLine {
public:
    explicit ProgressLine(const char* command);

    // Shows "teintelle-cli COMMAND : TEXT" when the work has lasted a second.
    void show(const std::string& text);

    // What to print before a message of ours on standard error, so that it
    // does not stand after the progress on the same line.
    const char* clearing();

    // Erases the progress from the terminal when it was shown there.
    void finish();

    bool terminal() const { return terminal_; }

private:
    const std::string command_;
    const std::chrono::steady_clock::time_point start_;
    const bool terminal_;
    bool onLine_ = false; // the progress stands on the terminal's current line
};

} // namespace teintelle::cli
