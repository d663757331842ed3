#pragma once
// The bytes of an effect file, read as every input is (not blocking, a
// regular file only).

#include <cstddef>
#include <string>

namespace teintelle {

// The largest effect file read whole: a 129-edge .3dl or .spi3d is about
// 60 MB.
constexpr std::size_t kLargestEffectFile = std::size_t(256) << 20;

// The first `count` bytes of the file (fewer when it is shorter). Throws
// Error when it cannot be opened or read.
std::string readFileHead(const std::string& path, std::size_t count);

// The whole file, refused beyond kLargestEffectFile.
std::string readWholeFile(const std::string& path);

} // namespace teintelle
