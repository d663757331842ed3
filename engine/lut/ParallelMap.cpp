#include "lut/ParallelMap.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace teintelle {

namespace {

// Below this many pixels per thread, starting a thread costs more than it saves.
constexpr std::size_t kMinPixelsPerThread = 1 << 16;

} // namespace

unsigned usefulThreads(unsigned requested, std::size_t pixels)
{
    const unsigned threads = requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t useful = std::max<std::size_t>(1, pixels / kMinPixelsPerThread);
    return unsigned(std::min<std::size_t>(threads, useful));
}

void mapInParallel(std::size_t pixels, unsigned threads, const std::function<void(std::size_t, std::size_t)>& block)
{
    threads = std::max(1u, threads);
    const auto range = [&](unsigned index) { block(pixels * index / threads, pixels * (index + 1) / threads); };
    std::vector<std::thread> workers;
    workers.reserve(threads);
    unsigned next = 1;
    try {
        for (; next < threads; ++next)
            workers.emplace_back(range, next);
    } catch (const std::system_error&) {
        // No more threads to be had: the calling thread does the rest.
    }
    range(0);
    for (unsigned index = next; index < threads; ++index)
        range(index);
    for (auto& worker : workers)
        worker.join();
}

} // namespace teintelle
