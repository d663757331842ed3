/*
 * Reads effect files for format probing and import. openRegular opens the file through
 * openInputFile, turns a failed open into its errno message, and turns a non-regular file into the
 * EISDIR message. readUpTo then gathers 64 KiB reads: either just the first count bytes, or
 * everything up to kLargestEffectFile for a whole file.
 */
#include "formats/EffectBytes.h"

#include "common/Error.h"
#include "common/InputFile.h"
#include "formats/FormatMessages.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

namespace teintelle {

namespace {

FileDescriptor openRegular(const std::string& path)
{
    FileDescriptor file = openInputFile(path);
    if (!file.isOpen())
        throw Error(openFailureMessage(path, errno));
    if (!isRegularFile(file.get()))
        throw Error(openFailureMessage(path, EISDIR));
    return file;
}

std::string readUpTo(int fd, std::size_t count, bool refuseBeyond)
{
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < count || refuseBeyond) {
        const std::size_t want = refuseBeyond ? sizeof buffer : std::min(sizeof buffer, count - bytes.size());
        const ssize_t got = readInputFile(fd, buffer, want);
        if (got < 0)
            throw Error(kReadError);
        if (got == 0)
            break;
        // The whole file is refused as soon as the running total passes count, and the message
        // gives the limit in MiB: 256 for kLargestEffectFile.
        if (refuseBeyond && bytes.size() + std::size_t(got) > count) {
            char text[128];
            std::snprintf(text, sizeof text, formatmsg::kTooLarge, unsigned(count >> 20));
            throw Error(text);
        }
        bytes.append(buffer, std::size_t(got));
    }
    return bytes;
}

} // namespace

std::string readFileHead(const std::string& path, std::size_t count)
{
    const FileDescriptor file = openRegular(path);
    return readUpTo(file.get(), count, false);
}

std::string readWholeFile(const std::string& path)
{
    const FileDescriptor file = openRegular(path);
    return readUpTo(file.get(), kLargestEffectFile, true);
}

} // namespace teintelle
