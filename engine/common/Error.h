#pragma once

#include <stdexcept>
#include <string>

namespace teintelle {

// The one exception type of the program. Its message is the user-facing
// text, in UTF-8, exactly as the error box shows it (before the box adds
// its final "." where the rule asks for one).
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// An output that could not be written: the disk, the rights, or a name that
// is taken. Callers that report reading and writing apart tell it this way.
class WriteError : public Error {
public:
    using Error::Error;
};

// The message of every failure for want of memory.
inline constexpr const char* kOutOfMemory = "Mémoire insuffisante";

} // namespace teintelle
