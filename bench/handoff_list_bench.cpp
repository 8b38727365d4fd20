// The counter handoff with a long list of rentals, as a clerk meets it: the sandbox shop with its
// rentals copied N times (every copy its own id, number, machine code and QR text), the program's own
// container and service client, and the real page in an offscreen window.
//
//     handoff_list_bench --rentals 10000 [--rent-in]
//
// Prints, for one opening of the page: the time from the page's push to the answer being read and to
// the first painted card; a filter keystroke ("patil") and clearing it, each to the repaint of the
// cards; a scanned code to the picked rental's form (where the page can find rentals by code); the
// longest turn of the window's thread once the list was read (a 1 ms timer's longest gap); and the
// process's resident memory before and after, beside the size of the list's text.

#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/list_providers.h"
#include "core/sync/store_providers.h"
#include "features/counter/handoff_screen.h"
#include "sandbox_service.h"
#include "sandbox_state.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <coroutine>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace kelbrook;

// The machine code of the last copied rental of each direction: what the scan looks for.
std::string lastReadyCode;
std::string lastOutCode;

// The sandbox's seed with the first shop's rentals copied until there are `count` of them.
Json seedWithRentals(int count)
{
    Json seed = SandboxState::loadSeedFile(KELBROOK_SANDBOX_SEED);
    Json& shop = seed["shops"][0];
    const Json original = shop["rentals"];
    Json rentals = Json::array();
    Json equipment = shop["equipment"];
    for (int i = 0; static_cast<int>(rentals.size()) < count; ++i) {
        for (const Json& rental : original) {
            if (static_cast<int>(rentals.size()) >= count)
                break;
            Json copy = rental;
            const int n = static_cast<int>(rentals.size());
            copy["id"] = 100000 + n;
            copy["number"] = "RN-B-" + std::to_string(100000 + n);
            if (i > 0 && copy.contains("equipment")) {
                copy["equipment"]["id"] = 500000 + n;
                copy["equipment"]["code"] = "EQ-B-" + std::to_string(100000 + n);
            }
            const std::string status = copy.value("status", "");
            const std::string code = copy.contains("equipment") ? copy["equipment"].value("code", "") : "";
            if (status == "READY_FOR_RENT")
                lastReadyCode = code;
            else if (status == "ACTIVE" || status == "OVERDUE" || status == "EXTENSION_REQUESTED")
                lastOutCode = code;
            rentals.push_back(std::move(copy));
        }
    }
    shop["rentals"] = std::move(rentals);
    return seed;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Whether a paint is of a rental's card: a card widget of its own ("handoff_" + id) or the viewport
// of the cards' list.
bool isCardPaint(QObject* watched)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    const QString name = widget->objectName();
    if (name.startsWith(QStringLiteral("handoff_")) && name.size() > 8 && name.at(8).isDigit())
        return true;
    auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
    return view && view->viewport() == widget && view->model() && view->model()->rowCount() > 0
           && view->objectName().startsWith(QStringLiteral("handoff_"));
}

class Probe : public QObject {
public:
    qint64 lastCardPaint = -1; // ns on the clock
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    bool measuringGaps = false;
    QTimer ticker;

    Probe()
    {
        clock.start();
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] {
            if (measuringGaps)
                longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        ticker.start();
        sinceTick.start();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && isCardPaint(watched))
            lastCardPaint = clock.nsecsElapsed();
        return false;
    }
    void startGaps()
    {
        longestGap = 0;
        sinceTick.restart();
        measuringGaps = true;
    }
};

// Runs the event loop until condition holds (or the limit passes); true when it held.
template <class F>
bool runUntil(F condition, int limitMs = 600000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

double ms(qint64 ns) { return ns / 1e6; }

// Time from now to the next painted card after the work a change started.
double toRepaint(Probe& probe, const std::function<void()>& change)
{
    settle(100);
    const qint64 before = probe.clock.nsecsElapsed();
    probe.lastCardPaint = -1;
    change();
    if (!runUntil([&] { return probe.lastCardPaint >= 0; }, 60000))
        std::fprintf(stderr, "no card was painted after the change\n");
    // The list may paint again as slices of work end: the last paint within a quiet half second.
    qint64 last = probe.lastCardPaint;
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (probe.lastCardPaint != last) {
            last = probe.lastCardPaint;
            quiet.restart();
        }
    }
    return ms(last - before);
}

} // namespace

int main(int argc, char** argv)
{
    int count = 1000;
    bool rentOut = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rentals") == 0 && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--rent-in") == 0)
            rentOut = false;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Probe probe;
    app.installEventFilter(&probe);

    SandboxService shop(seedWithRentals(count));
    shop.start("127.0.0.1", 0);
    QTemporaryDir folder;
    const auto path = [&folder]() -> std::optional<std::string> { return folder.path().toStdString(); };
    ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(shop.baseUrl()),
                                 databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path})});
    bool signedIn = false;
    auto signIn = [&]() -> QCoro::Task<void> {
        co_await container.notifier(gateProvider).signIn("counter@sharma-tools.in", "Counter#Pune2026");
        signedIn = true;
    };
    auto signing = signIn();
    if (!runUntil([&] { return signedIn; }, 30000))
        std::fprintf(stderr, "not signed in\n");

    PageNavigator navigator;
    navigator.setHome(new QWidget);
    navigator.resize(1280, 720);
    navigator.show();
    settle(200);

    const long rssBefore = residentKiB();
    qint64 answered = -1;
    Subscription listening = container.listen(listProvider("/rentals"), [&] {
        if (answered < 0 && container.read(listProvider("/rentals")).hasValue())
            answered = probe.clock.nsecsElapsed();
    });
    const qint64 opened = probe.clock.nsecsElapsed();
    probe.lastCardPaint = -1;
    auto* screen = new HandoffScreen(container, rentOut);
    navigator.push(screen, HandoffScreen::title(rentOut));
    if (!runUntil([&] { return answered >= 0; }, 120000))
        std::fprintf(stderr, "the list was not read\n");
    probe.startGaps();
    if (!runUntil([&] { return probe.lastCardPaint >= 0; }, 120000))
        std::fprintf(stderr, "no card was painted\n");
    const qint64 firstCard = probe.lastCardPaint;
    settle(300);
    const qint64 openGap = probe.longestGap;
    std::fprintf(stderr, "opened\n");
    const long rssAfter = residentKiB();

    auto* filter = screen->findChild<QLineEdit*>(QStringLiteral("record_filter"));
    probe.startGaps();
    const double typed = toRepaint(probe, [&] { filter->setText(QStringLiteral("patil")); });
    const qint64 typeGap = probe.longestGap;
    probe.startGaps();
    const double cleared = toRepaint(probe, [&] { filter->clear(); });
    const qint64 clearGap = probe.longestGap;

    double scanned = -1;
    qint64 scanGap = 0;
#if __has_include("features/counter/handoff_rentals.h")
    // The machine of the last copied rental that qualifies: the scan must find it among them all.
    const std::string code = rentOut ? lastReadyCode : lastOutCode;
    settle(100);
    probe.startGaps();
    const qint64 before = probe.clock.nsecsElapsed();
    screen->findMachine(QString::fromStdString(code));
    const char* submit = rentOut ? "rent_out_submit" : "rent_in_start";
    if (!runUntil(
            [&] {
                auto* button = screen->findChild<QPushButton*>(QString::fromUtf8(submit));
                return button && button->isVisible();
            },
            60000))
        std::fprintf(stderr, "the scan picked no rental\n");
    scanned = ms(probe.clock.nsecsElapsed() - before);
    settle(200);
    scanGap = probe.longestGap;
#endif
    std::printf("rentals=%d direction=%s answer_ms=%.1f first_card_ms=%.1f first_card_after_answer_ms=%.1f "
                "longest_turn_after_answer_ms=%.1f\n",
                count, rentOut ? "out" : "in", ms(answered - opened), ms(firstCard - opened), ms(firstCard - answered),
                ms(openGap));
    std::printf("rentals=%d filter_keystroke_to_repaint_ms=%.1f (longest turn %.1f) clear_to_repaint_ms=%.1f "
                "(longest turn %.1f)\n",
                count, typed, ms(typeGap), cleared, ms(clearGap));
    if (scanned >= 0)
        std::printf("rentals=%d scan_to_form_ms=%.1f (longest turn %.1f)\n", count, scanned, ms(scanGap));
    else
        std::printf("rentals=%d scan_to_form_ms=n/a (the page does not find rentals by code)\n", count);
    std::printf("rentals=%d rss_before_kib=%ld rss_after_kib=%ld\n", count, rssBefore, rssAfter);
    std::fflush(stdout);
    shop.stop();
    return 0;
}
