// Saving and sending drafts as the program does, in one process: ShopStore::saveDraft one after
// another into a real database file, then DraftSync::send to a loopback server (on a thread of its
// own) that accepts every draft. Printed: the time per saved draft and per sent draft (its POST and
// the delete of its row measured apart), and the longest turn of the window's thread throughout.
//
//     QT_QPA_PLATFORM=offscreen build/release/bench/draft_path_bench --drafts 1000
//     drafts=1000 save_ms_per_draft=... send_ms_per_draft=... post_ms_per_draft=... delete_ms_per_draft=...
//     longest_turn_ms=... (saving ..., sending ...)

#include "core/api/http_shop_api.h"
#include "core/database/app_database.h"
#include "core/database/shop_store.h"
#include "core/sync/draft_sync.h"
#include "turn_watch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

namespace {

// Accepts every POST on 127.0.0.1 with a small JSON answer, one connection at a time.
class AcceptingServer {
public:
    // The address is zero-filled, so the port is 0 and the system picks a free one. getsockname
    // then reads back which one.
    AcceptingServer()
    {
        _socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_socket, 64) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        socklen_t length = sizeof address;
        ::getsockname(_socket, reinterpret_cast<sockaddr*>(&address), &length);
        _port = ntohs(address.sin_port);
        // The serving thread starts only after _port is set, and the constructor throws before
        // that if binding fails.
        _thread = std::thread([this] { serve(); });
    }
    ~AcceptingServer()
    {
        ::shutdown(_socket, SHUT_RDWR);
        ::close(_socket);
        _thread.join();
    }
    int port() const { return _port; }

private:
    void serve()
    {
        // Content-Length 17 is the byte count of the JSON body that follows. Connection: close
        // tells the client not to reuse the connection.
        const std::string answer =
            "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: 17\r\nConnection: close\r\n\r\n"
            "{\"data\":{\"ok\":1}}";
        // Connections are served one after another. Others wait in the listen backlog of 64 until
        // the current one is finished.
        for (;;) {
            const int connection = ::accept(_socket, nullptr, nullptr);
            if (connection < 0)
                return;
            readRequest(connection);
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::shutdown(connection, SHUT_WR);
            char drain[256];
            while (::recv(connection, drain, sizeof drain, 0) > 0) {}
            ::close(connection);
        }
    }
    // The head, then a body of the Content-Length it announced.
    static void readRequest(int connection)
    {
        // Bytes accumulate until the head's blank line is seen. Content-Length is parsed once at
        // that point, and the read ends when the head plus that many body bytes are in.
        std::string bytes;
        char buffer[4096];
        std::size_t headEnd = std::string::npos;
        std::size_t length = 0;
        for (;;) {
            if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
                const auto at = bytes.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". stoul stops at the first non-digit, the
                // carriage return. Example: a head ending at offset 200 with length 45 returns
                // once 249 bytes are held.
                length = at == std::string::npos ? 0 : std::stoul(bytes.substr(at + 16));
            }
            if (headEnd != std::string::npos && bytes.size() >= headEnd + 4 + length)
                return;
            const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            // A peer that closes or fails ends the read with whatever arrived.
            if (n <= 0)
                return;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
    }

    int _socket = -1;
    int _port = 0;
    std::thread _thread;
};

template <class Done>
void runUntil(Done done)
{
    // WaitForMoreEvents blocks until an event arrives, so the loop does not spin. done is checked
    // after each batch.
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

QCoro::Task<void> saveDrafts(kelbrook::ShopStore* store, int count, bool* done)
{
    // Each save is awaited before the next starts, so the measured time is for saves made one
    // after another. Each draft has its own customer id.
    for (int i = 0; i < count; ++i) {
        auto saving = store->saveDraft("cmp_bench", "rental",
                                       {{"customer_id", "cus_" + std::to_string(i)},
                                        {"equipment_id", "eq-7"},
                                        {"starts_at", "2026-01-02"},
                                        {"ends_at", "2026-01-04"}},
                                       "Drill for customer " + std::to_string(i));
        co_await saving;
    }
    *done = true;
}

QCoro::Task<void> sendDrafts(kelbrook::DraftSync* sync, kelbrook::ShopSession session, kelbrook::DraftRun* run,
                             bool* done)
{
    // One send call runs through the drafts. Its result is copied out so main can print how many
    // were sent.
    auto sending = sync->send(std::move(session));
    *run = co_await sending;
    *done = true;
}

// The POSTs alone, each as the sender makes it, to tell them from the deletes.
QCoro::Task<void> postOnly(kelbrook::HttpShopApi* api, kelbrook::ShopSession session, int count, bool* done)
{
    // Each POST gets a distinct key string built from its index.
    for (int i = 0; i < count; ++i) {
        auto posting = api->post(session, kelbrook::DraftSync::path, {{"kind", "rental"}, {"customer_id", "cus"}},
                                 "key-" + std::to_string(i));
        try {
            co_await posting;
        } catch (const std::exception& e) {
            // Any failed POST ends the process with status 1, so no figures are printed from a
            // broken run.
            std::fprintf(stderr, "a post failed: %s\n", e.what());
            std::exit(1);
        }
    }
    *done = true;
}

QCoro::Task<void> openDatabase(kelbrook::ShopStore* store, bool* done)
{
    try {
        auto reading = store->drafts("cmp_bench");
        co_await reading;
    } catch (const std::exception& e) {
        // Failing to open ends the process with status 1 before anything is timed.
        std::fprintf(stderr, "the database did not open: %s\n", e.what());
        std::exit(1);
    }
    *done = true;
}

int draftsArgument(int argc, char** argv)
{
    // The value must follow the flag. A trailing --drafts is ignored and 1000 is used, and a
    // non-numeric value makes stoi throw.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--drafts") == 0)
            return std::stoi(argv[i + 1]);
    return 1000;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kelbrook;
    const int count = draftsArgument(argc, argv);
    QCoreApplication app(argc, argv);
    AcceptingServer server;
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString();
    auto database = std::make_shared<AppDatabase>(DatabaseFolders{[path] { return std::optional<std::string>(path); },
                                                                  [path] { return std::optional<std::string>(path); }});
    auto store = std::make_shared<ShopStore>(database);
    auto api = std::make_shared<HttpShopApi>("http://127.0.0.1:" + std::to_string(server.port()) + "/api/v1");
    DraftSync sync(api, store);
    const ShopSession session{"bench-token", "Bench", "cmp_bench", "Bench Rentals"};

    // The file is opened and its tables made before anything is timed.
    bool opened = false;
    auto opening = openDatabase(store.get(), &opened);
    runUntil([&] { return opened; });
    // The watch starts after the opening, so the opening's turns are not in its readings.
    TurnWatch turns;

    QElapsedTimer clock;
    clock.start();
    bool saved = false;
    auto saving = saveDrafts(store.get(), count, &saved);
    runUntil([&] { return saved; });
    // The nanosecond count becomes milliseconds for the per-draft figures.
    const double saveMs = clock.nsecsElapsed() / 1e6;
    const double savingTurn = turns.takeLongest();
    const double savingTurnCpu = turns.takeLongestCpu();

    clock.restart();
    DraftRun run;
    bool sent = false;
    // Sending starts only after every draft is saved, so the run meets all count drafts at once.
    auto sending = sendDrafts(&sync, session, &run, &sent);
    runUntil([&] { return sent; });
    const double sendMs = clock.nsecsElapsed() / 1e6;
    const double sendingTurn = turns.takeLongest();
    const double sendingTurnCpu = turns.takeLongestCpu();

    clock.restart();
    bool posted = false;
    // The same number of POSTs is made without the store, so the difference from the send time
    // estimates the deletes.
    auto posting = postOnly(api.get(), session, count, &posted);
    runUntil([&] { return posted; });
    const double postMs = clock.nsecsElapsed() / 1e6;
    const double postingTurn = turns.takeLongest();
    const double postingTurnCpu = turns.takeLongestCpu();

    std::printf("drafts=%d sent=%d save_ms_per_draft=%.2f send_ms_per_draft=%.2f post_ms_per_draft=%.2f "
                "delete_ms_per_draft=%.2f\n",
                count, run.sent, saveMs / count, sendMs / count, postMs / count, (sendMs - postMs) / count);
    // The overall figure is the largest of the three phase readings.
    std::printf("longest_turn_ms=%.1f (saving %.1f, sending %.1f, posting %.1f)\n",
                std::max({savingTurn, sendingTurn, postingTurn}), savingTurn, sendingTurn, postingTurn);
    std::printf("longest_turn_cpu_ms=%.1f (saving %.1f, sending %.1f, posting %.1f)\n",
                std::max({savingTurnCpu, sendingTurnCpu, postingTurnCpu}), savingTurnCpu, sendingTurnCpu,
                postingTurnCpu);
    return 0;
}
