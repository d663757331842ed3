/*
 * Checks a PNG held in memory by reading it through libpng from signature to end chunk, keeping no
 * pixels, and returns the reason for the first fault or an empty string. libpng pulls bytes
 * through readBytes from the Reading cursor. Errors, including a short read, go to onError, which
 * keeps the message in that same Reading and longjmps back to readThrough's setjmp. Warnings are
 * dropped. pngFault makes the libpng structs, runs one readThrough and destroys them on every
 * path.
 */
#include "platform/PngCheck.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace teintelle {

namespace {

struct Reading {
    const std::uint8_t* bytes;
    std::size_t size;
    std::size_t next = 0;
    std::string fault;
};

void readBytes(png_structp png, png_bytep data, png_size_t count)
{
    auto& reading = *static_cast<Reading*>(png_get_io_ptr(png));
    // A short read fails rather than copying part: with size 10 and next 8, a request for 4 bytes
    // fails. next only grows after this check passes, so size - next never wraps.
    if (count > reading.size - reading.next)
        png_error(png, "Read Error");
    std::memcpy(data, reading.bytes + reading.next, count);
    reading.next += count;
}

void onError(png_structp png, png_const_charp message)
{
    static_cast<Reading*>(png_get_error_ptr(png))->fault = message;
    // The message is kept before the jump, because nothing after png_longjmp runs here.
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The rows are read into one row's buffer, pass after pass: libpng checks
// every chunk's CRC and the compressed data to the end of the picture.
// No C++ object lives in the frame that longjmp leaves.
bool readThrough(png_structp png, png_infop info, std::vector<png_byte>& row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    const png_uint_32 height = png_get_image_height(png, info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, row.data(), nullptr);
    png_read_end(png, nullptr);
    return true;
}

} // namespace

std::string pngFault(const std::uint8_t* bytes, std::size_t size)
{
    Reading reading{bytes, size, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, onError, onWarning);
    // Without a read struct there is no libpng reason to give, so the library's name stands as the
    // fault.
    if (png == nullptr)
        return "libpng";
    png_infop info = png_create_info_struct(png);
    png_set_read_fn(png, &reading, readBytes);
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_DEFAULT);
    std::vector<png_byte> row;
    const bool whole = info != nullptr && readThrough(png, info, row);
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    // Success is an empty string. A failure whose message was never kept, for example when no info
    // struct could be made, is reported as "Read Error".
    return whole ? std::string() : reading.fault.empty() ? std::string("Read Error") : reading.fault;
}

} // namespace teintelle
