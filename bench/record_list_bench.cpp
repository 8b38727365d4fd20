// From the bytes of a "/rentals" list envelope already in memory to the first painted frame of a
// RecordListView showing it, the resident memory with the list shown, and the longest frame while
// paging from the top of the list to its bottom. The answer is read as the program reads it: off the
// window's thread, whose event loop goes on turning meanwhile, the first rows shown while the rest is
// read; the longest pause of that loop until the first paint and after it is printed too.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/record_list_bench --records 100000
//     records=100000 first_paint_ms=... rss_mib=...
//     last_row_ready_ms=... window_longest_pause_ms=... (until the first paint ..., after it ...)
//     paging frames=... longest_frame_ms=...
//
// Run it from a release build; each run measures one list in a fresh process.

#include "core/api/background_work.h"
#include "core/api/service_envelope.h"
#include "core/json/json_object_list.h"
#include "core/records/shop_list.h"
#include "core/records/shop_record.h"
#include "core/state/async_value.h"
#include "core/theme/app_theme.h"
#include "features/records/record_list_view.h"
#include "rental_envelope.h"
#include "turn_watch.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>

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

// What reading the list has given the window's thread so far, and when.
struct Progress {
    std::shared_ptr<const kelbrook::ShopList> firstRows;
    std::shared_ptr<const kelbrook::ShopList> all;
    double allAt = 0;
};

// The list as the program reads it: the answer's text read off the window's thread, its first rows
// made there and handed over while the rest is read, then the records of the whole list made off it.
QCoro::Task<void> readList(std::string text, Progress& progress, const QElapsedTimer& clock)
{
    using namespace kelbrook;
    auto objects = std::make_shared<JsonObjectList>();
    FirstObjects tell = [&progress](JsonObjectList first) {
        auto rows = std::make_shared<const ShopList>(ShopList{shopRecords(first), false, std::nullopt});
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&progress, rows] { progress.firstRows = rows; }, Qt::QueuedConnection);
    };
    auto reading = runInBackground([objects, text = std::move(text), tell]() mutable {
        *objects = readDataListTextInPlace(std::move(text), tell);
    });
    co_await reading;
    ShopList list;
    auto making = shopRecordsOffTheWindow(std::move(*objects));
    list.records = co_await making;
    // As the state holds it, and as a page hands it to the view: shared, not copied.
    progress.all = AsyncValue<ShopList>::data(std::move(list)).sharedValue();
    progress.allAt = clock.nsecsElapsed() / 1e6;
}

bool warmArgument(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--warm") == 0)
            return true;
    return false;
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
    std::string text = bench::rentalEnvelope(count);
    malloc_trim(0); // what making the envelope took goes back before anything is measured
    const std::size_t envelopeBytes = text.size();
    std::printf("envelope_mib=%.1f rss_mib_before=%.1f\n", envelopeBytes / 1048576.0, residentMib());
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    PaintWatch watch;
    QCoreApplication::processEvents();
    // --warm: the window is up and painted before the answer comes, as in the program, where the
    // list comes after its page has shown the spinner.
    if (warmArgument(argc, argv)) {
        auto* placeholder = new QLabel(QStringLiteral("Loading \u00B7 \u20B9"), &window);
        layout->addWidget(placeholder);
        PaintWatch shown;
        placeholder->installEventFilter(&shown);
        window.show();
        while (!shown.painted)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        placeholder->hide();
        QCoreApplication::processEvents();
        std::printf("window_painted_before_the_answer=1\n");
    }

    QElapsedTimer clock;
    clock.start();
    const double cpuStart = threadCpuMs();
    TurnWatch pauses;
    // The answer is given up to the reader, as the program gives up an answer's text once it is read.
    Progress progress;
    auto reading = readList(std::move(text), progress, clock);
    while (!progress.firstRows && !progress.all)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const bool startedWithFirstRows = !progress.all;
    std::shared_ptr<const ShopList> shown = startedWithFirstRows ? progress.firstRows : progress.all;
    auto* view = new RecordListView(std::shared_ptr<const std::vector<ShopRecord>>(shown, &shown->records), &window);
    view->viewport()->installEventFilter(&watch);
    layout->addWidget(view);
    window.show();
    while (!watch.painted)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double firstPaint = clock.nsecsElapsed() / 1e6;
    const double firstPaintCpu = threadCpuMs() - cpuStart;
    const double firstPaintMib = residentMib();
    const double showingPause = pauses.takeLongest();
    // The rest of the list, then the same view takes it.
    while (!progress.all)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (startedWithFirstRows)
        view->setRecords(std::shared_ptr<const std::vector<ShopRecord>>(progress.all, &progress.all->records));
    QCoreApplication::processEvents();
    const double allShown = clock.nsecsElapsed() / 1e6;
    const double allShownCpu = threadCpuMs() - cpuStart;
    const double readingPause = pauses.takeLongest();
    std::printf("records=%d first_paint_ms=%.1f rss_mib=%.1f\n", count, firstPaint, firstPaintMib);
    std::printf("last_row_ready_ms=%.1f window_longest_pause_ms=%.1f (until the first paint %.1f, after it %.1f)\n",
                progress.allAt, std::max(readingPause, showingPause), showingPause, readingPause);
    std::printf("first_paint_from=%s all_rows_shown_ms=%.1f rss_mib_all_rows=%.1f\n",
                startedWithFirstRows ? "first_rows" : "whole_list", allShown, residentMib());
    // CPU time of the window's thread only: the reading itself runs on another.
    std::printf("window_thread_cpu first_paint_ms=%.1f all_rows_shown_ms=%.1f\n", firstPaintCpu, allShownCpu);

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
