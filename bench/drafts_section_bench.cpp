// The shop frame's Rentals page opened over many drafts waiting on this machine, beside a saved copy of the
// rentals (the shop out of reach): how long until the drafts' cards are shown, the longest turn of
// the window's thread until then and while the list is paged through and loaded again, and the
// resident memory with the page shown.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/drafts_section_bench --drafts 50000 --rentals 10000
//     drafts=50000 rentals=10000 rss_mib_before=...
//     page_made turn_ms=... turn_cpu_ms=...
//     drafts_shown_ms=... arriving turn_ms=... turn_cpu_ms=... rss_mib_shown=...
//     paging frames=... turn_ms=... turn_cpu_ms=...
//     reload turn_ms=... turn_cpu_ms=...
//
// Each turn figure is the longest turn of the window's thread in that phase: turn_ms by the wall
// clock, turn_cpu_ms by the thread's own CPU time (what the work cost, whatever else the machine does).
//
// The drafts are written straight into the database file before the page opens (one transaction), so
// what is measured is the program's own path: the drafts read on the database worker, then shown.

#include "core/api/service_envelope.h"
#include "core/database/shop_store.h"
#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/state/provider_container.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "features/shell/shop_shell.h"
#include "rental_envelope.h"
#include "turn_watch.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace kelbrook;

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

int argument(int argc, char** argv, const char* name, int fallback)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return std::max(0, std::atoi(argv[i + 1]));
    return fallback;
}

template <typename T>
T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

void check(int rc, sqlite3* db)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(sqlite3_errmsg(db));
}

// count drafts of shop "1", a tenth refused and a tenth waiting after a failed attempt.
void writeDrafts(const std::string& file, int count)
{
    sqlite3* db = nullptr;
    check(sqlite3_open(file.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO local_drafts (id, company_id, kind, title, payload, status, last_error, "
                             "created_at) VALUES (?, '1', 'return', ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db);
    for (int i = 0; i < count; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "01900000-0000-7000-8000-%012d", i);
        const std::string title = "Return · RN-2026-" + std::to_string(100000 + i);
        const std::string payload =
            R"({"rental_id":"rnt_01JF)" + std::to_string(1000000 + i) + R"(","condition":"GOOD"})";
        const bool refused = i % 10 == 3;
        const bool failed = i % 10 == 7;
        sqlite3_bind_text(insert, 1, id, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, title.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, payload.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, refused ? "conflict" : "unsynced", -1, SQLITE_STATIC);
        if (refused || failed)
            sqlite3_bind_text(insert, 5, refused ? "Rental closed." : "The shop could not be reached.", -1,
                              SQLITE_STATIC);
        else
            sqlite3_bind_null(insert, 5);
        sqlite3_bind_int64(insert, 6, 1765000000 + i);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
}

// Runs the event loop until done() holds; the time it took in milliseconds.
template <typename Done>
double runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return clock.nsecsElapsed() / 1e6;
}

// Lets the event loop run for a while.
void settle(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    const int drafts = argument(argc, argv, "--drafts", 50000);
    const int rentals = argument(argc, argv, "--rentals", 10000);
    QApplication app(argc, argv);
    AppTheme::light().apply(app);

    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    const auto where = [path]() -> std::optional<std::string> { return path; };
    // Nothing listens on the discard port: the shop is out of reach, the saved copy is shown.
    ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(std::string("http://127.0.0.1:9/api/v1")),
                                 databaseFoldersProvider.overrideWithValue(DatabaseFolders{where, where})});
    container.notifier(gateProvider).open(ShopLogin{"token", "refresh", "Priya", {{"1", "Sharma Tools"}}, {}});
    auto store = container.read(shopStoreProvider);
    wait(store->saveList("1", "/rentals", readDataListText(bench::rentalEnvelope(rentals))));
    writeDrafts(path + "/kelbrook_rental.sqlite", drafts);
    malloc_trim(0);
    std::printf("drafts=%d rentals=%d rss_mib_before=%.1f\n", drafts, rentals, residentMib());

    PageNavigator navigator;
    navigator.resize(1280, 800);
    navigator.show();
    QCoreApplication::processEvents();
    TurnWatch pauses;
    // The shop frame on its Rentals page, as the program shows it (the frame counts the drafts too).
    container.notifier(destinationProvider).setState(ShopDestination::rentals);
    navigator.setHome(new ShopShell(container));
    const auto draftsView = [&navigator] { return navigator.findChild<QListView*>(QStringLiteral("drafts")); };
    const auto draftsShown = [&] {
        QListView* view = draftsView();
        return view && view->isVisible() && view->model() && view->model()->rowCount() == drafts;
    };
    const auto rentalsShown = [&] { return navigator.findChild<QListView*>(QStringLiteral("records")) != nullptr; };
    // The page is made and drawn first (one long turn of its own, drafts or none); the drafts come
    // from the database worker later.
    QElapsedTimer opened;
    opened.start();
    QCoreApplication::processEvents();
    const auto [madeLongest, madeCpu] = pauses.takeLongestWallAndCpu();
    runUntil(draftsShown);
    const double shownMs = opened.nsecsElapsed() / 1e6;
    runUntil(rentalsShown);
    settle(300);
    const auto [arrivalLongest, arrivalCpu] = pauses.takeLongestWallAndCpu();
    std::printf("page_made turn_ms=%.1f turn_cpu_ms=%.1f\n", madeLongest, madeCpu);
    std::printf("drafts_shown_ms=%.1f arriving turn_ms=%.1f turn_cpu_ms=%.1f rss_mib_shown=%.1f\n", shownMs,
                arrivalLongest, arrivalCpu, residentMib());

    // Paging through the drafts, a frame at a time.
    QListView* view = draftsView();
    QScrollBar* bar = view->verticalScrollBar();
    int frames = 0;
    for (int step = 0; step < 200; ++step, ++frames) {
        bar->setValue(bar->minimum() + (bar->maximum() - bar->minimum()) * step / 199);
        view->viewport()->repaint();
        QCoreApplication::processEvents();
    }
    const auto [pagingLongest, pagingCpu] = pauses.takeLongestWallAndCpu();
    std::printf("paging frames=%d turn_ms=%.1f turn_cpu_ms=%.1f\n", frames, pagingLongest, pagingCpu);

    // Loaded again, as after a run of sending: until the page shows the new list.
    bool reset = false;
    QObject::connect(view->model(), &QAbstractItemModel::modelReset, [&reset] { reset = true; });
    container.invalidate(draftsProvider);
    runUntil([&] { return reset; });
    settle(500);
    const auto [reloadLongest, reloadCpu] = pauses.takeLongestWallAndCpu();
    std::printf("reload turn_ms=%.1f turn_cpu_ms=%.1f\n", reloadLongest, reloadCpu);
    return 0;
}
