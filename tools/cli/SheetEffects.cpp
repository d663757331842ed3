/*
 * Reads and applies a folder's effects on worker threads while the caller decodes the photo. Each
 * worker takes the next index from an atomic counter and reads that effect. Before publish(), read
 * effects are parked in waiting_ within kWaitingBudget; past it, workers block until pixels arrive
 * or a stop is ordered. After publish(), workers apply effects and drain the parked ones. finish()
 * waits for done_ to reach the effect count, reporting progress, then joins the threads. Each
 * index writes only its own entry of cells_.
 */
#include "cli/SheetEffects.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace teintelle::cli {

namespace {

// The bytes an effect holds while it waits for the photo: its table's copy.
std::uint64_t effectBytes(const AppliedEffect* effect) { return effect == nullptr ? 0 : effect->heldBytes(); }

} // namespace

SheetRenderer::SheetRenderer(const std::vector<SheetEffect>& effects, Rendering rendering)
    : effects_(effects), rendering_(rendering), cells_(effects.size())
{
    // hardware_concurrency may return 0, so the count is clamped to at least one thread and at
    // most one per effect; with no effects one thread still starts.
    const unsigned threads = unsigned(
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, std::max<std::size_t>(effects.size(), 1)));
    for (unsigned t = 0; t < threads; ++t)
        workers_.emplace_back([this] { work(); });
}

// With nothing published this stops the workers. Otherwise it waits for every cell before joining.
SheetRenderer::~SheetRenderer() { finish(nullptr); }

void SheetRenderer::publish(const TBitmap32& shown)
{
    const std::lock_guard lock(mutex_);
    shown_ = &shown;
    changed_.notify_all();
}

std::vector<SheetCell>& SheetRenderer::finish(const std::function<void(std::size_t done)>& progress)
{
    {
        std::unique_lock lock(mutex_);
        // A stop is ordered only when no pixels will come. Once they are published, finish lets
        // every effect complete.
        if (shown_ == nullptr)
            stopping_ = true;
        changed_.notify_all();
        while (progress && shown_ != nullptr && done_ < effects_.size()) {
            // The loop wakes at each cellDone or every 200 ms. It calls progress with the lock
            // released, so a slow callback never holds up the workers.
            changed_.wait_for(lock, std::chrono::milliseconds(200));
            const std::size_t now = done_;
            lock.unlock();
            progress(now);
            lock.lock();
        }
    }
    for (auto& worker : workers_)
        if (worker.joinable())
            worker.join();
    return cells_;
}

void SheetRenderer::work()
{
    // The atomic next_++ gives each index to exactly one worker. stopping_ is checked before each
    // new index, and cells never taken keep their default state.
    for (std::size_t i = next_++; i < effects_.size() && !stopping_; i = next_++) {
        // Each effect is read as a first selection after start-up reads it:
        // into a fresh table (described), or by the author's reading.
        EffectLoad read = readAppliedEffect(effects_[i].path, rendering_);
        // The failure is kept, and the null effect may still be parked; it counts as done once
        // drained.
        if (read.effect == nullptr)
            cells_[i].failure = failureOf(read.read);
        const TBitmap32* shown = nullptr;
        {
            std::unique_lock lock(mutex_);
            const std::uint64_t bytes = effectBytes(read.effect.get());
            // Suppose the parked tables hold 200 MiB and this one holds 100 MiB: 300 MiB passes
            // the 256 MiB budget, so the worker blocks here instead of parking the effect.
            if (shown_ == nullptr && !stopping_ && waitingBytes_ + bytes <= kWaitingBudget) {
                waitingBytes_ += bytes;
                waiting_.push_back({i, std::move(read.effect)});
                // The cell counts as done only when drainWaiting handles it.
                continue;
            }
            // A null shown_ after waking means a stop: the cell is counted done without a picture.
            changed_.wait(lock, [this] { return shown_ != nullptr || stopping_; });
            shown = shown_;
        }
        if (shown != nullptr && read.effect != nullptr)
            applyToThumbnail(*read.effect, *shown, cells_[i]);
        cellDone();
        drainWaiting();
    }
    {
        std::unique_lock lock(mutex_);
        // Before leaving, each worker waits for pixels or a stop, so no parked effect is left
        // unapplied or unfreed.
        changed_.wait(lock, [this] { return shown_ != nullptr || stopping_; });
    }
    drainWaiting();
}

void SheetRenderer::drainWaiting()
{
    for (;;) {
        Waiting item;
        const TBitmap32* shown = nullptr;
        {
            const std::lock_guard lock(mutex_);
            if (waiting_.empty())
                return;
            // Any worker may drain any parked item; popping under the lock hands each item to
            // exactly one worker.
            item = std::move(waiting_.back());
            waiting_.pop_back();
            shown = shown_;
        }
        if (shown != nullptr && item.effect != nullptr)
            applyToThumbnail(*item.effect, *shown, cells_[item.index]);
        // The table is freed before the cell is counted done.
        item.effect.reset();
        cellDone();
    }
}

void SheetRenderer::cellDone()
{
    const std::lock_guard lock(mutex_);
    // done_ changes under the mutex and the notify wakes finish's loop, so its progress never
    // reads a torn count.
    ++done_;
    changed_.notify_all();
}

} // namespace teintelle::cli
