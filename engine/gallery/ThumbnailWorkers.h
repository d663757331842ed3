#pragma once
// Threads that make thumbnails in the order their owner wants them, for an
// owner that must never wait on them (the window's gallery): the owner says
// which thumbnails it wants, nearest first, and changes its mind at will;
// each thumbnail comes back through a callback on the worker's thread.

#include "gallery/Thumbnail.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace teintelle {

class ThumbnailWorkers {
public:
    // The workers' nice value: the owner's thread runs first.
    static constexpr int kNiceness = 10;
    // The workers' thread name.
    static constexpr const char* kThreadName = "vignettes";

    // Called on a worker's thread for each thumbnail made, with the
    // generation it was asked in; it may take the thumbnail's picture, and
    // must not call back into the workers.
    using Delivery = std::function<void(std::uint64_t generation, std::size_t index, Thumbnail& thumbnail)>;

    // threads: how many workers (0: one per core); they start at the first
    // restart().
    ThumbnailWorkers(unsigned threads, Delivery deliver);
    ~ThumbnailWorkers();
    ThumbnailWorkers(const ThumbnailWorkers&) = delete;
    ThumbnailWorkers& operator=(const ThumbnailWorkers&) = delete;

    // A new set of thumbnails: the effect of each index (an empty path for
    // none: such an index is never made), the pixels to apply them to and
    // the rendering. Nothing is wanted until want(); thumbnails of the
    // previous set still being made are delivered with its generation.
    // Returns the new generation.
    std::uint64_t restart(std::vector<std::string> paths, std::shared_ptr<const TBitmap32> shown, Rendering rendering);

    // The thumbnails to make, in this order, replacing the former list; an
    // index already made or being made in this generation is skipped, unless
    // forget() was called for it since.
    void want(std::vector<std::size_t> order);

    // The thumbnail of the index may be wanted again (its owner dropped it).
    void forget(std::size_t index);

    // Stops every worker and waits for them: a worker that is reading a
    // table finishes that one first. Nothing is delivered after it returns.
    void stop();

    // Workers running (0 before the first restart and after stop()).
    std::size_t threadCount() const { return threads_.size(); }

private:
    enum class State : unsigned char { Idle, Taken };

    void work();
    void startThreads();

    const unsigned threadsWanted_;
    const Delivery deliver_;
    std::vector<std::thread> threads_;

    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const std::vector<std::string>> paths_;
    std::shared_ptr<const TBitmap32> shown_;
    Rendering rendering_ = Rendering::Described;
    std::vector<State> states_;
    std::vector<std::size_t> wanted_;
    std::size_t nextWanted_ = 0;
};

} // namespace teintelle
