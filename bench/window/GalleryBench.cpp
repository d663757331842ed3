// The gallery driven in the real window: Ctrl+G on a folder of effects and a
// photo, then the time to the first screen of tiles and to every tile made,
// the event loop's delay meanwhile, and the peak memory after scrolling the
// whole folder. A scenario, not a loop: run by bench/window/gallery_run.sh
// beside teintelle-cli sheet on the same folder and photo.
#include "window/GalleryView.h"
#include "window/GalleryWindow.h"
#include "window/TFen_Teintelle.h"
#include "window/Theme.h"
#include "window/UserDialogs.h"
#include "window/Widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/resource.h>

using namespace teintelle;

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakRssKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Events posted from another thread every 10 ms, each carrying its time of
// posting: the delay to its delivery is how long the window's thread would
// take to answer a key pressed then.
class LatencyProbe : public QObject {
public:
    static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 17);
    struct Posted : QEvent {
        explicit Posted(Clock::time_point at) : QEvent(kType), postedAt(at) {}
        Clock::time_point postedAt;
    };

    void start()
    {
        running_ = true;
        poster_ = std::thread([this] {
            while (running_) {
                QCoreApplication::postEvent(this, new Posted(Clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (poster_.joinable())
            poster_.join();
    }
    ~LatencyProbe() override { stop(); }

    std::vector<double> delays;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != kType)
            return QObject::event(event);
        delays.push_back(msSince(static_cast<Posted*>(event)->postedAt));
        return true;
    }

private:
    std::atomic<bool> running_{false};
    std::thread poster_;
};

class SilentDialogs : public QtUserDialogs {
public:
    void showNotice(const QString&, const QString& text) override
    {
        std::fprintf(stderr, "notice: %s\n", qPrintable(text));
    }
    void showError(const QString&, const QString& text) override
    {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
};

bool visibleMade(GalleryWindow& gallery)
{
    const auto [first, end] = gallery.view().visibleTiles();
    for (int tile = first; tile < end; ++tile)
        if (gallery.tilePicture(tile).isNull() && gallery.tileReason(tile).isEmpty())
            return false;
    return end > first;
}

// Runs the event loop, idle between events as the program's own loop is,
// until `done` holds (checked after every tile made and every 2 ms) or the
// time is up.
bool waitFor(GalleryWindow& gallery, const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&gallery, &GalleryWindow::tileMade, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_gallery FOLDER PHOTO [--scroll] [--sub-folders] [--grab FILE.png] [--choose "
                             "TILE] [--hold SECONDS]\n");
        return 64;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString photo = QString::fromLocal8Bit(argv[2]);
    bool scroll = false;
    bool subFolders = false;
    QString grab;
    int hold = 0;
    int choose = -1;
    for (int i = 3; i < argc; ++i) {
        const QByteArray arg = argv[i];
        if (arg == "--scroll")
            scroll = true;
        else if (arg == "--sub-folders")
            subFolders = true;
        else if (arg == "--grab" && i + 1 < argc)
            grab = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--choose" && i + 1 < argc)
            choose = std::atoi(argv[++i]);
        else if (arg == "--hold" && i + 1 < argc)
            hold = std::atoi(argv[++i]);
    }
    activateTheme(application, kThemeName);
    SilentDialogs dialogs;
    TFen_Teintelle window(dialogs, folder + QStringLiteral("/Teintelle"));
    window.resize(1000, 560);
    window.show();
    window.FichierImage->setText(photo);
    QCoreApplication::processEvents();
    const long rssBefore = peakRssKiB();

    LatencyProbe probe;
    probe.start();
    const auto start = Clock::now();
    window.galleryAction()->trigger(); // what Ctrl+G does
    GalleryWindow* gallery = window.gallery();
    if (gallery == nullptr) {
        std::fprintf(stderr, "the gallery did not open\n");
        return 1;
    }
    if (subFolders)
        gallery->subFolders().setChecked(true); // the tiles are made again at once
    QCoreApplication::processEvents();
    const int tiles = gallery->tileCount();
    waitFor(
        *gallery, [&] { return visibleMade(*gallery); }, 60000);
    const double firstScreen = msSince(start);
    const auto [first, end] = gallery->view().visibleTiles();
    // Every tile is made when the cache holds them all.
    const bool allFit =
        std::size_t(tiles - 1) * std::size_t(gallery->tilePicture(0).sizeInBytes()) <= GalleryWindow::kCacheBytes;
    double all = 0;
    if (allFit) {
        waitFor(
            *gallery, [&] { return gallery->tilesMade() >= std::size_t(tiles - 1); }, 120000);
        all = msSince(start);
    }

    std::printf("effects %d, gallery %dx%d, thumbnails %d px, %zu workers\n", tiles - 1, gallery->width(),
                gallery->height(), gallery->thumbnailSide(), gallery->workerThreads());
    std::printf("first screen: %d tiles in %.0f ms\n", end - first, firstScreen);
    if (allFit)
        std::printf("every tile: %d in %.0f ms\n", tiles, all);
    if (scroll) {
        // Page by page to the end, each screen made before the next.
        const auto scrollStart = Clock::now();
        QScrollBar* bar = gallery->view().verticalScrollBar();
        int pages = 0;
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            ++pages;
            waitFor(
                *gallery, [&] { return visibleMade(*gallery); }, 60000);
        }
        std::printf("scrolled %d screens to the end in %.0f ms\n", pages, msSince(scrollStart));
    }
    // The probe ran from Ctrl+G to here: through the first screen, every
    // tile and the scrolling.
    probe.stop();
    const std::vector<double> delays = probe.delays;
    std::printf("event loop delay while making: %zu probes, median %.1f ms, p99 %.1f ms, max %.1f ms\n", delays.size(),
                percentile(delays, 0.5), percentile(delays, 0.99),
                delays.empty() ? 0.0 : *std::max_element(delays.begin(), delays.end()));
    std::printf("peak RSS: %.1f MiB before Ctrl+G, %.1f MiB after\n", double(rssBefore) / 1024.0,
                double(peakRssKiB()) / 1024.0);
    if (!grab.isEmpty())
        gallery->grab().save(grab);
    if (choose >= 0) {
        // As a click on the tile: its node selected, its effect applied.
        gallery->view().setCurrentTile(choose);
        emit gallery->view().activated(choose);
    }
    if (hold > 0) {
        // Beside the main window, for a look at both (a screenshot).
        gallery->move(window.frameGeometry().right() + 8, 0);
        QTimer::singleShot(hold * 1000, &application, &QApplication::quit);
        application.exec();
    }
    return 0;
}
