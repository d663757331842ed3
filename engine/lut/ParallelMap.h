#pragma once
// The pixels of a picture split into blocks over threads: each block on its
// own thread, the calling thread taking the first and, when no thread can be
// had, the rest.

#include <cstddef>
#include <functional>

namespace teintelle {

// How many threads are worth starting for `pixels` pixels: at most `requested`
// (0: one per core), and none that would get fewer than a minimum of pixels.
unsigned usefulThreads(unsigned requested, std::size_t pixels);

// Calls block(begin, end), which must not throw, for `threads` consecutive ranges covering
// 0..pixels, and returns when every call has. A range whose thread cannot be
// started runs on the calling thread.
void mapInParallel(std::size_t pixels, unsigned threads, const std::function<void(std::size_t, std::size_t)>& block);

} // namespace teintelle
