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
#include "core/database/shop_store.h"
#include "core/state/async_value.h"
#include "core/theme/app_theme.h"
#include "features/records/record_list_view.h"
#include "rental_envelope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QVBoxLayout>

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
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    PaintWatch watch;
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    ShopList list;
    {
        std::vector<Json> objects = readDataList(parseServiceJson(text));
        list.records.reserve(objects.size());
        for (const Json& object : objects)
            list.records.push_back(ShopRecord::fromJson(object));
    }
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
    std::printf("records=%d first_paint_ms=%.1f rss_mib=%.1f\n", count, firstPaint, residentMib());

    // Paging: one page down at a time, each frame painted before the next, until the bottom.
    QScrollBar* bar = view->verticalScrollBar();
    double longest = 0;
    int frames = 0;
    for (;;) {
        QElapsedTimer frame;
        frame.start();
        const int before = bar->value();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
        longest = std::max(longest, frame.nsecsElapsed() / 1e6);
        ++frames;
        if (bar->value() == before && bar->value() == bar->maximum())
            break;
    }
    std::printf("paging frames=%d longest_frame_ms=%.1f rss_mib=%.1f\n", frames, longest, residentMib());
    return 0;
}
