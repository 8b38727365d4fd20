#include "detail/http_exchange.h"

#include "detail/body_inflater.h"

#include <QDebug>
#include <QPointer>
#include <QTcpSocket>
#if QT_CONFIG(ssl)
#  include <QRegularExpression>
#  include <QSslCertificate>
#  include <QSslKey>
#  include <QSslSocket>
#endif

#include <algorithm>

namespace kelbrook::http_detail {

namespace {

// How much the socket buffers ahead of the parser; the parser's own limits bound the rest.
constexpr qint64 socketBufferBytes = 256 * 1024;

// "Host" as the address names it: the host (IPv6 in brackets) and the port when one is given.
QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    return host;
}

// The request target: the path and query exactly as encoded in the address.
QByteArray requestTarget(const QUrl& url)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    return target;
}

// Whether a socket error comes from the TLS layer rather than from the network.
bool isTlsError(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError
           || error == QAbstractSocket::SslInvalidUserDataError;
}

#if QT_CONFIG(ssl)
// The smallest RSA, DSA or DH key taken as strong enough.
constexpr int kWeakestKeyBits = 2048;

// Why a certificate is too weak to trust, in words: a key too short or a signature made with a hash
// that can be forged (SHA-1, MD5). Empty when it is neither.
QString weaknessOf(const QSslCertificate& certificate)
{
    const QSslKey key = certificate.publicKey();
    const bool finiteFieldKey =
        key.algorithm() == QSsl::Rsa || key.algorithm() == QSsl::Dsa || key.algorithm() == QSsl::Dh;
    if (finiteFieldKey && key.length() > 0 && key.length() < kWeakestKeyBits)
        return QStringLiteral("the certificate's key has only %1 bits, fewer than the %2 required")
            .arg(key.length())
            .arg(kWeakestKeyBits);
    // The signature's algorithm is named only in the certificate's printed form.
    const QRegularExpression signature(QStringLiteral("Signature Algorithm:\\s*(\\S+)"));
    const QRegularExpressionMatch match = signature.match(certificate.toText());
    if (!match.hasMatch())
        return {};
    const QString algorithm = match.captured(1);
    for (const char* hash : {"sha1", "md5", "md4", "md2"}) {
        if (algorithm.contains(QLatin1String(hash), Qt::CaseInsensitive))
            return QStringLiteral("the certificate is signed with %1 (%2), too weak a signature")
                .arg(QString::fromLatin1(hash).toUpper().replace(QLatin1String("SHA1"), QLatin1String("SHA-1")),
                     algorithm);
    }
    return {};
}

// A TLS error as the console tells it. The TLS library reports some refusals (a weak key, a weak
// signature) only as an unspecified error: the reason is then read from the certificates.
QString describeTlsError(const QSslError& error, const QList<QSslCertificate>& chain)
{
    if (error.error() != QSslError::UnspecifiedError)
        return error.errorString();
    QList<QSslCertificate> suspects;
    if (!error.certificate().isNull())
        suspects.append(error.certificate());
    suspects.append(chain);
    for (const QSslCertificate& certificate : suspects) {
        const QString weakness = weaknessOf(certificate);
        if (!weakness.isEmpty())
            return error.errorString() + QStringLiteral(" (") + weakness + QLatin1Char(')');
    }
    return error.errorString();
}
#endif

} // namespace

std::optional<std::string> HttpAnswer::header(std::string_view name) const { return findHeader(headers, name); }

HttpExchange::HttpExchange(HttpRequest request, HttpLimits limits, QObject* parent)
    : QObject(parent), _request(std::move(request)), _limits(limits), _parser(limits.body, _request.method == "HEAD")
{
    for (QTimer* timer : {&_headTimer, &_stallTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        connect(timer, &QTimer::timeout, this, [this] { _end(Outcome::unreachable); });
    }
    connect(&_inflated, &QFutureWatcher<void>::finished, this, &HttpExchange::_bodyInflated);
}

HttpExchange::~HttpExchange()
{
    if (_inflater)
        _inflater->cancel();
    if (!_socket)
        return;
    _socket->disconnect(this);
    _socket->abort();
    // Qt may still hold work for a socket it has just closed (a socket notifier, a queued call): it
    // is deleted from the event loop, not from the middle of whatever is destroying this exchange.
    _socket.release()->deleteLater();
}

void HttpExchange::start()
{
    const QString scheme = _request.url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    if (!secure && scheme != QLatin1String("http")) {
        _end(Outcome::unreachable);
        return;
    }
    const auto port = static_cast<quint16>(_request.url.port(secure ? 443 : 80));
    const QString host = _request.url.host();

    if (secure) {
#if QT_CONFIG(ssl)
        if (!QSslSocket::supportsSsl()) {
            qWarning().noquote() << "TLS is not available, so" << host << "cannot be reached over https";
            _end(Outcome::unreachable);
            return;
        }
        auto* socket = new QSslSocket();
        _socket.reset(socket);
        connect(socket, &QSslSocket::encrypted, this, &HttpExchange::_sendRequest);
        // The user is only told that the shop could not be reached; the console says why, so that a
        // certificate problem can be told from an outage.
        connect(socket, &QSslSocket::sslErrors, this, [this, host, socket](const QList<QSslError>& errors) {
            for (const QSslError& error : errors) {
                const QString text = describeTlsError(error, socket->peerCertificateChain());
                if (text != error.errorString())
                    _tlsReasons.append(text);
                qWarning().noquote() << "TLS error from" << host << "-" << text;
            }
        });
#else
        _end(Outcome::unreachable);
        return;
#endif
    } else {
        _socket = std::make_unique<QTcpSocket>();
        connect(_socket.get(), &QAbstractSocket::connected, this, &HttpExchange::_sendRequest);
    }
    _socket->setReadBufferSize(socketBufferBytes);
    connect(_socket.get(), &QAbstractSocket::readyRead, this, &HttpExchange::_read);
    connect(_socket.get(), &QAbstractSocket::disconnected, this, &HttpExchange::_closedByPeer);
    connect(_socket.get(), &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            _closedByPeer();
            return;
        }
        if (isTlsError(error)) {
            // The reasons named for the certificates come beside the library's own words.
            QString text = _socket->errorString();
            if (!_tlsReasons.isEmpty())
                text += QStringLiteral(" - ") + _tlsReasons.join(QStringLiteral("; "));
            qWarning().noquote() << "TLS connection to" << _request.url.host() << "failed:" << text;
        }
        _end(Outcome::unreachable);
    });

    _headTimer.start(_limits.head);
#if QT_CONFIG(ssl)
    if (secure) {
        static_cast<QSslSocket*>(_socket.get())->connectToHostEncrypted(host, port);
        return;
    }
#endif
    _socket->connectToHost(host, port);
}

void HttpExchange::abort() { _end(Outcome::unreachable); }

void HttpExchange::_sendRequest()
{
    QByteArray bytes = _request.method + ' ' + requestTarget(_request.url) + " HTTP/1.1\r\n";
    bytes += "Host: " + hostHeader(_request.url) + "\r\n";
    for (const auto& [name, value] : _request.headers)
        bytes += name + ": " + value + "\r\n";
    if (_request.body)
        bytes += "Content-Length: " + QByteArray::number(_request.body->size()) + "\r\n";
    // One exchange per connection: nothing is queued behind it or sent on it again.
    bytes += "Accept-Encoding: gzip, deflate\r\nConnection: close\r\n\r\n";
    if (_request.body)
        bytes += *_request.body;
    _socket->write(bytes);
}

void HttpExchange::_read()
{
    // An outcome resumes the awaiting call at once, and that may delete this exchange.
    QPointer<HttpExchange> self(this);
    while (self && _outcome == Outcome::pending && !_bodyIn && _socket && _socket->bytesAvailable() > 0) {
        const QByteArray chunk = _socket->read(socketBufferBytes);
        if (chunk.isEmpty())
            break;
        const HttpResponseParser::Progress progress =
            _parser.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        if (_parser.headRead()) {
            // The head is in: from now on only silence ends the exchange, however long the body.
            _headTimer.stop();
            _stallTimer.start(_limits.stall);
            _passBodyOn();
        }
        _progress(progress);
    }
}

void HttpExchange::_closedByPeer()
{
    QPointer<HttpExchange> self(this);
    _read();
    if (self && _outcome == Outcome::pending && !_bodyIn) {
        const HttpResponseParser::Progress progress = _parser.close();
        _passBodyOn();
        _progress(progress);
    }
}

void HttpExchange::_progress(HttpResponseParser::Progress progress)
{
    switch (progress) {
    case HttpResponseParser::Progress::pending:
        return;
    case HttpResponseParser::Progress::malformed:
    case HttpResponseParser::Progress::closedEarly:
        _end(Outcome::unreachable);
        return;
    case HttpResponseParser::Progress::tooLarge:
        _end(Outcome::unexpected);
        return;
    case HttpResponseParser::Progress::complete:
        break;
    }
    _answer.status = _parser.status();
    _answer.headers = _parser.headers();
    _bodyIn = true;
    if (_inflater) {
        // Nothing is awaited from the connection any more, only the inflating: whatever the
        // connection does from now on does not touch the answer.
        _headTimer.stop();
        _stallTimer.stop();
        if (_socket) {
            _socket->disconnect(this);
            _socket->abort();
        }
        _inflater->end();
        _inflated.setFuture(_inflater->done());
        return;
    }
    bool tooLarge = false;
    std::optional<std::string> body =
        decodeContent(_parser.header("Content-Encoding"), _parser.takeBody(), _limits.body, tooLarge);
    if (!body) {
        _end(Outcome::unexpected);
        return;
    }
    _answer.body = std::move(*body);
    _end(Outcome::answered);
}

// Once the head is in, the bytes of a compressed body go to the inflater as they arrive.
void HttpExchange::_passBodyOn()
{
    if (!_parser.headRead() || _bodyIn)
        return;
    if (!_inflater) {
        const std::optional<std::string> encoding = _parser.header("Content-Encoding");
        if (!ContentDecoder::undoes(encoding))
            return;
        const bool success = _parser.status() >= 200 && _parser.status() <= 299;
        BodyInflater::Peek peek;
        if (_request.peekBody && success) {
            peek = [tell = _request.peekBody, contentType = _parser.header("Content-Type")](std::string_view body) {
                return tell(contentType, body);
            };
        }
        BodyInflater::Whole whole;
        if (_request.readBody && success) {
            whole = [read = _request.readBody, contentType = _parser.header("Content-Type")](std::string body) {
                read(contentType, std::move(body));
            };
        }
        _inflater = BodyInflater::create(encoding, _limits.body, std::move(peek), std::move(whole));
    }
    _inflater->push(_parser.takeBodyBytes());
}

void HttpExchange::_bodyInflated()
{
    if (_outcome != Outcome::pending || !_inflater)
        return;
    if (_inflater->result() != ContentDecoder::Result::ok) {
        _end(Outcome::unexpected);
        return;
    }
    _answer.body = _inflater->takeBody();
    _end(Outcome::answered);
}

void HttpExchange::_end(Outcome outcome)
{
    if (_outcome != Outcome::pending)
        return;
    _outcome = outcome;
    _headTimer.stop();
    _stallTimer.stop();
    if (_inflater && outcome != Outcome::answered)
        _inflater->cancel();
    if (_socket) {
        _socket->disconnect(this);
        _socket->abort();
    }
    emit finished();
}

} // namespace kelbrook::http_detail
