#pragma once

// A compressed body inflated on a worker thread as its bytes arrive, so that the window's thread
// only hands the bytes on. The bytes are inflated in order, by one pool task at a time; done() ends
// once the body has ended and every byte given has been inflated (or the inflating has failed). A
// body whose reader is given (Whole) is read by the task that inflated its last bytes, before done()
// ends: the inflated text never goes back to the window's thread to be handed to another task.

#include "core/api/http_response_parser.h"

#include <QFuture>
#include <QPromise>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kelbrook::http_detail {

class BodyInflater : public std::enable_shared_from_this<BodyInflater> {
public:
    using Peek = std::function<bool(std::string_view inflatedSoFar)>;
    using Whole = std::function<void(std::string body)>;

    // peek, when set, is told the body inflated so far after each piece, until it returns true.
    // whole, when set, is given the whole inflated body once it inflated without fault (takeBody()
    // is then empty); it must keep its own outcome, failures included.
    static std::shared_ptr<BodyInflater> create(const std::optional<std::string>& encoding, std::int64_t limit,
                                                Peek peek = {}, Whole whole = {});

    // From the thread that made it: the next bytes of the body, then its end.
    void push(std::string bytes);
    void end();
    // No more work: bytes not yet inflated are dropped. done() may never end after this.
    void cancel();

    QFuture<void> done() const { return _done; }
    // Once done() has ended: how the inflating went, and the inflated body.
    ContentDecoder::Result result() const;
    std::string takeBody();

private:
    BodyInflater(const std::optional<std::string>& encoding, std::int64_t limit, Peek peek, Whole whole);
    void _startDraining(); // with _mutex held
    void _drain();
    void _inflate(std::string_view bytes);

    mutable std::mutex _mutex;
    std::deque<std::string> _queue;
    bool _draining = false;
    bool _ended = false;
    bool _cancelled = false;
    ContentDecoder _decoder; // used by the draining task only, as is the peek
    Peek _peek;
    Whole _whole;
    ContentDecoder::Result _result = ContentDecoder::Result::ok;
    QPromise<void> _promise;
    QFuture<void> _done;
};

} // namespace kelbrook::http_detail
