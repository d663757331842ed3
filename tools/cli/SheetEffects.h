#pragma once
// The work of teintelle-cli sheet that needs no Qt: the engine's thumbnails
// of a folder's effects (gallery/), made on every core while the photo is
// still being decoded.

#include "gallery/FolderEffects.h"
#include "gallery/Thumbnail.h"
#include "imaging/TBitmap32.h"
#include "lut/AppliedEffect.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace teintelle::cli {

using SheetEffect = FolderEffect;
using SheetCell = Thumbnail; // a failed cell shows the reader's whole message

// Renders every effect of the sheet on the cores, each cell from its own
// effect alone, so the result does not depend on the split. The effects are
// read while the photo is still being decoded: effects read before its shown
// pixels are published wait, within a memory budget, and are applied then.
class SheetRenderer {
public:
    static constexpr std::uint64_t kWaitingBudget = std::uint64_t(256) << 20; // bytes of waiting effects' tables

    SheetRenderer(const std::vector<SheetEffect>& effects, Rendering rendering);
    ~SheetRenderer();
    SheetRenderer(const SheetRenderer&) = delete;
    SheetRenderer& operator=(const SheetRenderer&) = delete;

    // The pixels every effect is applied to; the caller keeps them alive
    // until finish() has returned.
    void publish(const TBitmap32& shown);

    // Waits for every cell, calling progress (on this thread) now and then
    // with the number done. Without published pixels the workers are told to
    // stop.
    std::vector<SheetCell>& finish(const std::function<void(std::size_t done)>& progress);

private:
    struct Waiting {
        std::size_t index;
        std::shared_ptr<const AppliedEffect> effect;
    };

    void work();

    // Applies the tables that were read before the pixels were published.
    void drainWaiting();

    void cellDone();

    const std::vector<SheetEffect>& effects_;
    const Rendering rendering_;
    std::vector<SheetCell> cells_;
    std::vector<std::thread> workers_;
    std::atomic<std::size_t> next_{0};

    std::mutex mutex_;
    std::condition_variable changed_;
    const TBitmap32* shown_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::vector<Waiting> waiting_;
    std::uint64_t waitingBytes_ = 0;
    std::size_t done_ = 0;
};

} // namespace teintelle::cli
