/*
 * Runs a pool of threads that take thumbnail indices from the owner's wanted list and hand each
 * finished Thumbnail to the callback. restart() installs a new generation of paths, pixels and
 * rendering, with every index Idle. want() replaces the list and rewinds its cursor. A worker
 * marks an index Taken under mutex_, makes the thumbnail without the lock, and delivers it tagged
 * with the generation it was taken in.
 */
#include "gallery/ThumbnailWorkers.h"

#include <algorithm>
#include <system_error>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace teintelle {

ThumbnailWorkers::ThumbnailWorkers(unsigned threads, Delivery deliver)
    : threadsWanted_(threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      deliver_(std::move(deliver))
{
}

ThumbnailWorkers::~ThumbnailWorkers() { stop(); }

void ThumbnailWorkers::startThreads()
{
    for (unsigned t = unsigned(threads_.size()); t < threadsWanted_; ++t) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // The pool keeps the threads already started.
            break; // fewer workers: the thumbnails come slower
        }
    }
}

std::uint64_t ThumbnailWorkers::restart(std::vector<std::string> paths, std::shared_ptr<const TBitmap32> shown,
                                        Rendering rendering)
{
    std::uint64_t generation = 0;
    {
        const std::lock_guard lock(mutex_);
        // After stop() no new set is installed; the current generation is returned unchanged.
        if (stopping_)
            return generation_;
        generation = ++generation_;
        states_.assign(paths.size(), State::Idle);
        // A new shared vector, so a worker still holding the previous one keeps valid paths.
        paths_ = std::make_shared<const std::vector<std::string>>(std::move(paths));
        shown_ = std::move(shown);
        rendering_ = rendering;
        wanted_.clear();
        nextWanted_ = 0;
    }
    if (threads_.empty())
        startThreads();
    return generation;
}

void ThumbnailWorkers::want(std::vector<std::size_t> order)
{
    const std::lock_guard lock(mutex_);
    wanted_ = std::move(order);
    nextWanted_ = 0;
    // restart() does not notify; workers wake only when want() gives them a list.
    changed_.notify_all();
}

void ThumbnailWorkers::forget(std::size_t index)
{
    const std::lock_guard lock(mutex_);
    if (index < states_.size())
        states_[index] = State::Idle;
}

void ThumbnailWorkers::stop()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

void ThumbnailWorkers::work()
{
    // Behind the window's own thread: a key or a paint there never waits for
    // a thumbnail. (Linux gives each thread its own nice value.)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNiceness);
    pthread_setname_np(pthread_self(), kThreadName); // seen in top -H, gdb, /proc
    for (;;) {
        std::uint64_t generation = 0;
        std::size_t index = 0;
        std::shared_ptr<const std::vector<std::string>> paths;
        std::shared_ptr<const TBitmap32> shown;
        Rendering rendering = Rendering::Described;
        {
            std::unique_lock lock(mutex_);
            const auto takeNext = [&] {
                while (nextWanted_ < wanted_.size()) {
                    const std::size_t candidate = wanted_[nextWanted_++];
                    // Entries out of range, already Taken or with an empty path are consumed and
                    // skipped until want() rewinds the cursor.
                    if (candidate < states_.size() && states_[candidate] == State::Idle
                        && !(*paths_)[candidate].empty()) {
                        states_[candidate] = State::Taken;
                        index = candidate;
                        return true;
                    }
                }
                return false;
            };
            changed_.wait(lock, [&] { return stopping_ || takeNext(); });
            if (stopping_)
                return;
            // Copied under the lock, so a restart during the work cannot change what this
            // thumbnail uses.
            generation = generation_;
            paths = paths_;
            shown = shown_;
            rendering = rendering_;
        }
        Thumbnail thumbnail;
        makeThumbnail((*paths)[index], *shown, rendering, thumbnail);
        {
            // Delivered under no lock, but never once stop() has begun: stop
            // waits for this worker, which checks first.
            const std::lock_guard lock(mutex_);
            // Checked again after the slow work: stop() may have begun meanwhile, and it joins
            // this thread before returning.
            if (stopping_)
                return;
        }
        deliver_(generation, index, thumbnail);
    }
}

} // namespace teintelle
