#include "detail/body_inflater.h"

#include <QThreadPool>

#include <utility>

namespace kelbrook::http_detail {

namespace {

// How much of the compressed body is inflated at a time while its start is looked at.
constexpr std::size_t kPeekPieceBytes = 16 * 1024;

} // namespace

std::shared_ptr<BodyInflater> BodyInflater::create(const std::optional<std::string>& encoding, std::int64_t limit,
                                                   Peek peek, Whole whole)
{
    return std::shared_ptr<BodyInflater>(new BodyInflater(encoding, limit, std::move(peek), std::move(whole)));
}

BodyInflater::BodyInflater(const std::optional<std::string>& encoding, std::int64_t limit, Peek peek, Whole whole)
    : _decoder(encoding, limit), _peek(std::move(peek)), _whole(std::move(whole)), _done(_promise.future())
{
    _promise.start();
}

void BodyInflater::push(std::string bytes)
{
    if (bytes.empty())
        return;
    const std::lock_guard lock(_mutex);
    if (_ended || _cancelled)
        return;
    _queue.push_back(std::move(bytes));
    _startDraining();
}

void BodyInflater::end()
{
    const std::lock_guard lock(_mutex);
    if (_ended || _cancelled)
        return;
    _ended = true;
    _startDraining();
}

void BodyInflater::cancel()
{
    const std::lock_guard lock(_mutex);
    _cancelled = true;
    _queue.clear();
}

ContentDecoder::Result BodyInflater::result() const
{
    const std::lock_guard lock(_mutex);
    return _result;
}

std::string BodyInflater::takeBody()
{
    const std::lock_guard lock(_mutex);
    return _decoder.takeOutput();
}

void BodyInflater::_startDraining()
{
    if (_draining)
        return;
    _draining = true;
    // The task holds the inflater: the exchange that made it may be gone before the task ends.
    QThreadPool::globalInstance()->start([self = shared_from_this()] { self->_drain(); });
}

void BodyInflater::_inflate(std::string_view bytes)
{
    // While the start of the body is looked at, it is inflated in small pieces: the look comes as
    // soon as there is enough to see, not after a whole read of the socket.
    while (_peek && !bytes.empty()) {
        const std::string_view piece = bytes.substr(0, kPeekPieceBytes);
        bytes.remove_prefix(piece.size());
        if (_decoder.feed(piece) != ContentDecoder::Result::ok)
            return;
        if (_peek(_decoder.output()))
            _peek = nullptr;
    }
    _decoder.feed(bytes);
}

void BodyInflater::_drain()
{
    for (;;) {
        std::string bytes;
        {
            const std::lock_guard lock(_mutex);
            if (_cancelled || (_queue.empty() && !_ended)) {
                _draining = false;
                return;
            }
            if (_queue.empty())
                break; // the body has ended and all of it has been inflated
            bytes = std::move(_queue.front());
            _queue.pop_front();
        }
        _inflate(bytes);
    }
    _peek = nullptr;
    const ContentDecoder::Result result = _decoder.finish();
    bool cancelled = false;
    {
        const std::lock_guard lock(_mutex);
        _result = result;
        cancelled = _cancelled;
    }
    // Not read for an exchange that has already ended.
    if (result == ContentDecoder::Result::ok && _whole && !cancelled)
        std::exchange(_whole, nullptr)(_decoder.takeOutput());
    _promise.finish();
}

} // namespace kelbrook::http_detail
