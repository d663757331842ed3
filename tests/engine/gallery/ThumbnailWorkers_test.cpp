// The thumbnail workers: the order their owner wants, a thumbnail wanted
// again once forgotten, a new set's generation, and nothing after stop().
#include "common/TempFolder.h"
#include "gallery/ThumbnailWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

using namespace teintelle;
using teintelle::test::TempFolder;

namespace {

// Swaps 0 and 1 at every corner.
const char* const kInvert = "LUT_3D_SIZE 2\n"
                            "1.0 1.0 1.0\n0.0 1.0 1.0\n1.0 0.0 1.0\n0.0 0.0 1.0\n"
                            "1.0 1.0 0.0\n0.0 1.0 0.0\n1.0 0.0 0.0\n0.0 0.0 0.0\n";

// What the workers delivered, in order.
class Deliveries {
public:
    ThumbnailWorkers::Delivery sink()
    {
        return [this](std::uint64_t generation, std::size_t index, Thumbnail& made) {
            {
                const std::lock_guard lock(mutex_);
                ++entered_;
                arrived_.notify_all();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(slowness.load())); // a busy receiver
            const std::lock_guard lock(mutex_);
            got_.push_back({generation, index});
            pixels_.push_back(made.picture.Empty() ? 0u : made.picture.pixel(0, 0));
            reasons_.push_back(made.reason);
            arrived_.notify_all();
        };
    }
    // Waits until `count` have come (or a second has passed); returns them.
    std::vector<std::pair<std::uint64_t, std::size_t>> waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return got_.size() >= count; });
        return got_;
    }
    std::vector<TColor32> pixels()
    {
        const std::lock_guard lock(mutex_);
        return pixels_;
    }
    std::vector<std::string> reasons()
    {
        const std::lock_guard lock(mutex_);
        return reasons_;
    }
    // Waits until `count` deliveries have begun.
    void waitForEntered(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return entered_ >= count; });
    }
    std::size_t count()
    {
        const std::lock_guard lock(mutex_);
        return got_.size();
    }
    std::atomic<int> slowness{0}; // milliseconds each delivery takes

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<std::uint64_t, std::size_t>> got_;
    std::vector<TColor32> pixels_;
    std::vector<std::string> reasons_;
    std::size_t entered_ = 0;
};

} // namespace

TEST(ThumbnailWorkers, MakeWhatIsWantedInItsOrderOnceUntilForgotten)
{
    TempFolder folder;
    std::vector<std::string> paths{""}; // index 0: the photo itself, never made
    for (int i = 1; i < 8; ++i)
        paths.push_back(folder.write("e" + std::to_string(i) + ".cube", kInvert));
    paths.push_back(folder.path("absent.cube"));
    auto shown = std::make_shared<TBitmap32>();
    shown->SetSize(3, 2);
    shown->pixel(0, 0) = 0xFF102030u;

    Deliveries deliveries;
    ThumbnailWorkers workers(1, deliveries.sink());
    EXPECT_EQ(workers.threadCount(), 0u);
    const std::uint64_t first = workers.restart(paths, shown, Rendering::Described);
    EXPECT_EQ(workers.threadCount(), 1u);
    workers.want({5, 0, 3, 8, 5, 1});
    using Got = std::vector<std::pair<std::uint64_t, std::size_t>>;
    EXPECT_EQ(deliveries.waitFor(4), (Got{{first, 5}, {first, 3}, {first, 8}, {first, 1}}));
    EXPECT_NE(deliveries.pixels()[0], 0xFF102030u); // the effect applied
    EXPECT_EQ(deliveries.pixels()[1], deliveries.pixels()[0]); // the same effect
    EXPECT_EQ(deliveries.reasons()[2], "introuvable");

    // Made already: only a forgotten one comes again.
    workers.forget(3);
    workers.want({5, 3, 1});
    EXPECT_EQ(deliveries.waitFor(5).back(), std::make_pair(first, std::size_t(3)));

    // A new set: every index may be made again, under the new generation.
    const std::uint64_t second = workers.restart(paths, shown, Rendering::Described);
    EXPECT_GT(second, first);
    workers.want({5});
    EXPECT_EQ(deliveries.waitFor(6).back(), std::make_pair(second, std::size_t(5)));

    // Stopped while a delivery is under way: stop() returns once it is done
    // (the worker joined), nothing more comes, and with no worker left a
    // wish makes nothing.
    deliveries.slowness = 50;
    workers.want({1, 2, 4, 6, 7});
    deliveries.waitForEntered(7);
    workers.stop();
    const std::size_t atStop = deliveries.count();
    EXPECT_EQ(workers.threadCount(), 0u);
    EXPECT_EQ(atStop, 7u) << "the delivery under way ends before stop() returns, and no other begins";
    workers.want({1, 2, 4, 6, 7});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(deliveries.count(), atStop);
}
