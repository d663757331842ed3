#pragma once
// Bytes between the engine's vectors and Qt's arrays, for the tests of the
// Qt-backed code.

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace teintelle::testing {

inline QByteArray asByteArray(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

inline std::vector<std::uint8_t> asBytes(const QByteArray& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

} // namespace teintelle::testing
