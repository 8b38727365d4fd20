// The program's own path for a long list, in one process: a loopback server on a thread of its own
// sends a "/rentals" envelope (gzip-compressed with --gzip, as the sandbox sends it), and a RecordPage
// asks for it through listProvider and HttpShopApi. Measured from the request on: the first card
// painted, the whole list painted, then the list paged from top to bottom, filtered key by key,
// replaced by a reload and left. The longest turn of the window's thread covers all of it.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/list_path_bench --rentals 100000 --gzip
//     rentals=100000 gzip=1 request_to_first_card_ms=... request_to_whole_list_ms=...
//     longest_turn_ms=... rss_after_paging_mib=...
//     last_byte_to_first_card_ms=... longest_turn_ms receiving=... paging=... filtering=... ...
//
// Run it from a release build; each run measures one list in a fresh process. With --write-body FILE
// it only writes the body it would send (for the browser peer, bench/browser_peer_bench) and ends;
// with --slow-events it names every event of the window's thread over 8 ms of CPU on the standard
// error. bench/list_path_compare.py alternates two builds of it and the browser peer in one run.

#include "core/api/shop_session.h"
#include "core/database/app_database.h"
#include "core/database/shop_store.h"
#include "core/session/gate_controller.h"
#include "core/state/provider_container.h"
#include "core/sync/list_providers.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "features/records/record_list_view.h"
#include "features/records/record_page.h"
#include "rental_envelope.h"
#include "turn_watch.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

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

std::string gzipped(const std::string& text)
{
    z_stream stream{};
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string out(deflateBound(&stream, text.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Answers every request on 127.0.0.1 with the same answer, from a thread of its own, noting when
// the last byte of each answer was handed to the connection.
class AnswerServer {
public:
    explicit AnswerServer(std::string answer) : _answer(std::move(answer))
    {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_socket, 8) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        socklen_t length = sizeof address;
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        _thread = std::thread([this] { serve(); });
    }
    ~AnswerServer()
    {
        _stopping = true;
        ::shutdown(_socket, SHUT_RDWR);
        ::close(_socket);
        _thread.join();
    }

    int port() const { return _port; }
    Clock::time_point lastByteSent() const { return Clock::time_point(Clock::duration(_lastByte.load())); }

private:
    void serve()
    {
        while (!_stopping) {
            const int connection = ::accept(_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            readHead(connection);
            std::size_t sent = 0;
            while (sent < _answer.size()) {
                const ssize_t n = ::send(connection, _answer.data() + sent, _answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            _lastByte = Clock::now().time_since_epoch().count();
            ::shutdown(connection, SHUT_WR);
            char drain[256];
            while (::recv(connection, drain, sizeof drain, 0) > 0) {}
            ::close(connection);
        }
    }
    static void readHead(int connection)
    {
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            head.append(buffer, static_cast<std::size_t>(n));
        }
    }

    std::string _answer;
    int _socket = -1;
    int _port = 0;
    std::atomic<bool> _stopping{false};
    std::atomic<Clock::rep> _lastByte{0};
    std::thread _thread;
};

// Notes when a record list has first painted cards, and when it has first painted the whole list:
// told after each paint of a widget, so that a card counts once it is drawn.
class CardWatch {
public:
    explicit CardWatch(std::size_t whole) : _whole(whole) {}
    std::optional<Clock::time_point> firstCard;
    std::optional<Clock::time_point> wholeList;
    // From now on, only a list other than the one shown counts.
    void reset(const QObject* shown)
    {
        firstCard.reset();
        wholeList.reset();
        _ignored = shown;
    }
    void painted(const QObject* widget)
    {
        if (wholeList)
            return;
        auto* view = widget->parent() ? qobject_cast<kelbrook::RecordListView*>(widget->parent()) : nullptr;
        if (!view || view == _ignored || view->viewport() != widget || view->records().empty())
            return;
        const auto now = Clock::now();
        if (!firstCard)
            firstCard = now;
        if (view->records().size() == _whole)
            wholeList = now;
    }

private:
    std::size_t _whole;
    const QObject* _ignored = nullptr;
};

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int rentalsArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rentals") == 0)
            return std::stoi(argv[i + 1]);
    return 10000;
}

const char* stringArgument(int argc, char** argv, const char* name)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

bool hasFlag(int argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], flag) == 0)
            return true;
    return false;
}

// Tells the card watch after each paint; with --slow-events, names on the standard error every event
// the window's thread spent more than 8 ms of CPU on (its receiver's class and the event's type).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool reportsSlowEvents = false;
    CardWatch* cards = nullptr; // told after each paint

    bool notify(QObject* receiver, QEvent* event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        const QPointer<QObject> painted(paint ? receiver : nullptr);
        const bool timed = reportsSlowEvents && _depth == 0;
        const QByteArray name = timed ? QByteArray(receiver->metaObject()->className()) : QByteArray();
        const int type = event->type();
        const double start = timed ? threadCpuMs() : 0;
        ++_depth;
        const bool done = QApplication::notify(receiver, event);
        --_depth;
        const double spent = timed ? threadCpuMs() - start : 0;
        if (spent > 8)
            std::fprintf(stderr, "slow event: %.1f ms CPU, %s, event type %d\n", spent, name.constData(), type);
        if (painted && cards)
            cards->painted(painted);
        return done;
    }

private:
    static double threadCpuMs()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }
    int _depth = 0;
};

template <class Done>
void runUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

kelbrook::RecordListView* shownList(QWidget& page)
{
    for (auto* view : page.findChildren<kelbrook::RecordListView*>()) {
        if (view->isVisible())
            return view;
    }
    return nullptr;
}

// From the top of the list to its bottom, one page at a time, each frame painted before the next.
void pageToTheEnd(kelbrook::RecordListView& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    // The rows below the first screen are laid out in batches while the window is idle.
    int stable = 0;
    for (int last = -1; stable < 5;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stable = bar->maximum() == last ? stable + 1 : 0;
        last = bar->maximum();
    }
    for (;;) {
        const int before = bar->value();
        const int rangeBefore = bar->maximum();
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        if (bar->value() == before && bar->value() == bar->maximum() && bar->maximum() == rangeBefore)
            return;
    }
}

// Types text into the list's filter one key at a time, each key's rows shown before the next.
void filterKeyByKey(kelbrook::RecordListView& view, const QString& text)
{
    view.showFilter();
    auto* field = view.findChild<QLineEdit*>();
    for (int i = 1; i <= text.size(); ++i) {
        bool done = false;
        const auto connection = QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] { done = true; });
        field->setText(text.left(i));
        runUntil([&] { return done; });
        QObject::disconnect(connection);
        view.viewport()->repaint();
    }
    bool done = false;
    const auto connection = QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] { done = true; });
    view.hideFilter();
    runUntil([&] { return done || view.model()->rowCount() == static_cast<int>(view.records().size()); });
    QObject::disconnect(connection);
}

QCoro::Task<void> openDatabase(std::shared_ptr<kelbrook::ShopStore> store, bool* opened)
{
    auto reading = store->readList("cmp_bench", "/rentals");
    co_await reading;
    *opened = true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kelbrook;
    const int count = rentalsArgument(argc, argv);
    const bool gzip = hasFlag(argc, argv, "--gzip");
    TimedApplication app(argc, argv);
    app.reportsSlowEvents = hasFlag(argc, argv, "--slow-events");
    AppTheme::light().apply(app);

    std::string answer;
    {
        std::string text = bench::rentalEnvelope(count);
        std::string body = gzip ? gzipped(text) : std::move(text);
        if (const char* file = stringArgument(argc, argv, "--write-body")) {
            std::ofstream(file, std::ios::binary) << body;
            return 0;
        }
        answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (gzip)
            answer += "Content-Encoding: gzip\r\n";
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    malloc_trim(0);
    AnswerServer server(answer);

    QTemporaryDir folder;
    auto path = [&folder]() -> std::optional<std::string> { return folder.path().toStdString(); };
    const std::string baseUrl = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/v1";
    ProviderContainer container({serviceBaseUrlProvider.overrideWithValue(baseUrl),
                                 databaseFoldersProvider.overrideWithValue(DatabaseFolders{path, path}),
                                 sessionProvider.overrideWithValue(std::optional<ShopSession>(
                                     ShopSession{"bench-token", "Bench", "cmp_bench", "Bench Rentals"}))});

    // The database is open before the list is asked for, as it is in the program by then.
    bool opened = false;
    auto opening = openDatabase(container.read(shopStoreProvider), &opened);
    runUntil([&] { return opened; });

    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    window.show();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    CardWatch cards(static_cast<std::size_t>(count));
    app.cards = &cards;
    TurnWatch turns;
    turns.takeLongest();
    turns.takeLongestCpu();

    // Receiving: from the request (the page asks for its list) to the whole list painted.
    const auto requested = Clock::now();
    QPointer<RecordPage> page = new RecordPage(container, QStringLiteral("Rentals"), "/rentals", &window);
    layout->addWidget(page);
    page->show();
    runUntil([&] { return cards.wholeList.has_value(); });
    const double firstCardMs = msBetween(requested, *cards.firstCard);
    const double wholeListMs = msBetween(requested, *cards.wholeList);
    const double lastByteToFirstCard = msBetween(server.lastByteSent(), *cards.firstCard);
    const double lastByteToWholeList = msBetween(server.lastByteSent(), *cards.wholeList);
    const double receiving = turns.takeLongest();
    const double receivingCpu = turns.takeLongestCpu();

    RecordListView* view = shownList(*page);
    pageToTheEnd(*view);
    const double paging = turns.takeLongest();
    const double pagingCpu = turns.takeLongestCpu();
    const double rssAfterPaging = residentMib();

    filterKeyByKey(*view, QStringLiteral("priya"));
    const double filtering = turns.takeLongest();
    const double filteringCpu = turns.takeLongestCpu();

    // Replacing: the list loaded again, and its new view painted whole.
    cards.reset(view);
    container.invalidate(listProvider("/rentals"));
    runUntil([&] { return cards.wholeList.has_value(); });
    const double replacing = turns.takeLongest();
    const double replacingCpu = turns.takeLongestCpu();

    // Leaving: the page and its list go.
    delete page.data();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    const double leaving = turns.takeLongest();
    const double leavingCpu = turns.takeLongestCpu();

    const double longest = std::max({receiving, paging, filtering, replacing, leaving});
    const double longestCpu = std::max({receivingCpu, pagingCpu, filteringCpu, replacingCpu, leavingCpu});
    std::printf("rentals=%d gzip=%d request_to_first_card_ms=%.1f request_to_whole_list_ms=%.1f longest_turn_ms=%.1f "
                "rss_after_paging_mib=%.1f\n",
                count, gzip ? 1 : 0, firstCardMs, wholeListMs, longest, rssAfterPaging);
    std::printf("last_byte_to_first_card_ms=%.1f last_byte_to_whole_list_ms=%.1f longest_turn_ms receiving=%.1f "
                "paging=%.1f filtering=%.1f replacing=%.1f leaving=%.1f\n",
                lastByteToFirstCard, lastByteToWholeList, receiving, paging, filtering, replacing, leaving);
    std::printf("longest_turn_cpu_ms=%.1f receiving=%.1f paging=%.1f filtering=%.1f replacing=%.1f leaving=%.1f\n",
                longestCpu, receivingCpu, pagingCpu, filteringCpu, replacingCpu, leavingCpu);
    return 0;
}
