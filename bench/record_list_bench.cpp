// From the bytes of a "/rentals" list envelope already in memory to the first painted frame of a
// RecordListView showing it, the resident memory with the list shown, and the longest frame while
// paging from the top of the list to its bottom.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/record_list_bench --records 100000
//     records=100000 first_paint_ms=... rss_mib=...
//     paging frames=... longest_frame_ms=...
//
// Run it from a release build; each run measures one list in a fresh process.

#include "core/api/json_codec.h"
#include "core/records/shop_list.h"
#include "core/state/async_value.h"
#include "core/theme/app_theme.h"
#include "features/records/record_list_view.h"
#include "rental_envelope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Resident memory of this process in MiB (Linux).
double residentMib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    return -1;
}

// Notes when the viewport has finished painting.
class PaintWatch : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// CPU time of this thread in milliseconds: what the work itself cost, whatever else the machine does.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int recordsArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--records") == 0)
            return std::stoi(argv[i + 1]);
    return 10000;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kelbrook;
    const int count = recordsArgument(argc, argv);
    QApplication app(argc, argv);
    AppTheme::light().apply(app);
    const std::string text = bench::rentalEnvelope(count);
    malloc_trim(0); // what making the envelope took goes back before anything is measured
    std::printf("envelope_mib=%.1f rss_mib_before=%.1f\n", text.size() / 1048576.0, residentMib());
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    PaintWatch watch;
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuMs();
    ShopList list;
    list.records = shopRecords(readDataListText(text));
    const double decoded = clock.nsecsElapsed() / 1e6;
    const double decodedCpu = threadCpuMs() - cpuStart;
    const double decodedMib = residentMib();
    // As the state holds it, and as a page hands it to the view: shared, not copied.
    const AsyncValue<ShopList> value = AsyncValue<ShopList>::data(std::move(list));
    std::shared_ptr<const ShopList> shared = value.sharedValue();
    auto* view = new RecordListView(std::shared_ptr<const std::vector<ShopRecord>>(shared, &shared->records), &window);
    view->viewport()->installEventFilter(&watch);
    layout->addWidget(view);
    window.show();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double firstPaint = clock.nsecsElapsed() / 1e6;
    const double firstPaintCpu = threadCpuMs() - cpuStart;
    std::printf("records=%d first_paint_ms=%.1f rss_mib=%.1f\n", count, firstPaint, residentMib());
    std::printf("of which decoding_ms=%.1f (rss_mib=%.1f after it) view_to_first_paint_ms=%.1f\n", decoded, decodedMib,
                firstPaint - decoded);
    std::printf("cpu first_paint_ms=%.1f decoding_ms=%.1f view_to_first_paint_ms=%.1f\n", firstPaintCpu, decodedCpu,
                firstPaintCpu - decodedCpu);

    // Paging: one page down at a time, each frame painted before the next, until the bottom.
    QScrollBar* bar = view->verticalScrollBar();
    // The rows below the first screen are laid out in batches while the window is idle; a clerk
    // starts paging after that.
    int stable = 0;
    for (int last = -1; stable < 5;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stable = bar->maximum() == last ? stable + 1 : 0;
        last = bar->maximum();
    }
    std::printf("layout_done_ms=%.1f\n", clock.nsecsElapsed() / 1e6);
    double longest = 0;
    double longestCpu = 0;
    int frames = 0;
    for (;;) {
        QElapsedTimer frame;
        frame.start();
        const double frameCpu = threadCpuMs();
        const int before = bar->value();
        const int rangeBefore = bar->maximum();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        longest = std::max(longest, frame.nsecsElapsed() / 1e6);
        longestCpu = std::max(longestCpu, threadCpuMs() - frameCpu);
        ++frames;
        // At the bottom, and the list's layout (done in batches) has stopped growing.
        if (bar->value() == before && bar->value() == bar->maximum() && bar->maximum() == rangeBefore)
            break;
    }
    std::printf("paging frames=%d longest_frame_ms=%.1f longest_frame_cpu_ms=%.1f rss_mib=%.1f\n", frames, longest,
                longestCpu, residentMib());
    return 0;
}
