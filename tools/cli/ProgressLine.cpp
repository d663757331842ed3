/*
 * Prints progress on standard error, but only after a second of work. On a terminal the line is
 * rewritten in place, and the class tracks whether that line must be erased before other output.
 */
#include "cli/ProgressLine.h"

#include <cstdio>

#include <unistd.h>

namespace teintelle::cli {

ProgressLine::ProgressLine(const char* command)
    : command_(command), start_(std::chrono::steady_clock::now()), terminal_(::isatty(2) != 0)
{
}

void ProgressLine::show(const std::string& text)
{
    // Before the first second nothing is printed. After it, every call prints, with no throttling
    // here.
    if (std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1))
        return;
    if (terminal_) {
        // "\r" returns to the start of the line and ESC[K erases to its end. No newline is
        // written, so the next call overwrites this text.
        std::fprintf(stderr, "\r\033[Kteintelle-cli %s : %s", command_.c_str(), text.c_str());
        onLine_ = true;
    } else {
        std::fprintf(stderr, "teintelle-cli %s : %s\n", command_.c_str(), text.c_str());
    }
}

const char* ProgressLine::clearing()
{
    if (!onLine_)
        return "";
    onLine_ = false;
    return "\r\033[K";
}

void ProgressLine::finish() { std::fputs(clearing(), stderr); }

} // namespace teintelle::cli
