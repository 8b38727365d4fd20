#pragma once

// One HTTP/1.1 exchange on a connection of its own: connect, send the request once, read the answer.
// Nothing is ever sent a second time: a connection that breaks ends the exchange. The wait for the
// head of the final answer is limited, and so is the silence while the body comes in, and the body's
// size.

#include "core/api/http_response_parser.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractSocket;

namespace kelbrook::http_detail {

struct HttpLimits {
    std::chrono::milliseconds head;  // from sending until the final answer's head is in
    std::chrono::milliseconds stall; // longest silence while the body comes in
    std::int64_t body;               // largest body, before and after decompression
};

struct HttpRequest {
    QUrl url; // http or https
    QByteArray method;
    std::vector<std::pair<QByteArray, QByteArray>> headers; // in the order to send
    std::optional<QByteArray> body;                         // sent with its Content-Length
    // Told, on the inflating thread, the compressed body of a 2xx answer inflated so far each time
    // more of it is in, until it returns true: a long list's first objects can be shown while the
    // rest is still inflated. Given the answer's "Content-Type".
    std::function<bool(const std::optional<std::string>& contentType, std::string_view body)> peekBody;
    // Given, on the inflating thread, the whole inflated body of a compressed 2xx answer before the
    // exchange ends, with the answer's "Content-Type": the answer's body is then empty, and what
    // reads it keeps its own outcome. An answer that is not compressed keeps its body.
    std::function<void(const std::optional<std::string>& contentType, std::string body)> readBody;
};

struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body; // with its Content-Encoding undone

    std::optional<std::string> header(std::string_view name) const;
};

class BodyInflater;

// A compressed body is inflated as it arrives, on a worker thread (BodyInflater): the window's
// thread only passes the bytes on, and the answer is ready soon after its last byte.
class HttpExchange : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        pending,
        answered,    // answer() holds the answer
        unreachable, // refused, reset, closed early, timed out, not HTTP
        unexpected,  // a body over the limit or one that cannot be decompressed
    };

    HttpExchange(HttpRequest request, HttpLimits limits, QObject* parent = nullptr);
    ~HttpExchange() override;

    // Connects and sends. May end at once (finished() is then emitted before this returns).
    void start();
    // Ends the exchange now as unreachable, unless it has already ended.
    void abort();

    Outcome outcome() const { return _outcome; }
    HttpAnswer takeAnswer() { return std::move(_answer); }

signals:
    void finished();

private:
    void _sendRequest();
    void _read();
    void _closedByPeer();
    void _progress(HttpResponseParser::Progress progress);
    void _passBodyOn();
    void _bodyInflated();
    void _end(Outcome outcome);

    HttpRequest _request;
    HttpLimits _limits;
    HttpResponseParser _parser;
    std::unique_ptr<QAbstractSocket> _socket;
    QTimer _headTimer;
    QTimer _stallTimer;
    Outcome _outcome = Outcome::pending;
    bool _bodyIn = false; // the whole answer has been read (a compressed body may still be inflating)
    std::shared_ptr<BodyInflater> _inflater;
    QFutureWatcher<void> _inflated;
    HttpAnswer _answer;
    QStringList _tlsReasons; // why the service's certificates were refused, where the TLS library does not say
};

} // namespace kelbrook::http_detail
