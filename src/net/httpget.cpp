// One HTTP GET on Qt Network for the update component, in the network
// module: the main window's start never loads Qt Network for it.
#include "net/netentry.h"
#include "update/smartupdate.h"

#include "core/logging.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace kemsa {
namespace {

constexpr qint64 kChunk = 64 * 1024;
// How soon a cancel from outside the transfer takes effect.
constexpr int kCancelPollMs = 50;

// Status codes passed to the status event; they mean something only here.
enum StatusCode { kConnecting = 1, kConnected = 2, kDisconnected = 3 };

HttpGetResult HttpGetDirect(const HttpGetRequest& rq, QIODevice& sink, const HttpGetEvents& ev)
{
    QUrl url(rq.url, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only web addresses: a "file:" or other scheme in a server-supplied
    // address must never make the program read local files.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        qCWarning(lcUpdate, "not downloaded: %s is no http or https address",
                  qPrintable(LogAddress(url)));
        return HttpGetResult::Failed;
    }
    if (scheme == QLatin1String("http") && url.port() == -1 && rq.port > 0 && rq.port != 80)
        url.setPort(rq.port);

    // A fresh client per transfer: nothing (connection, cookies, proxy
    // credentials) carries over to the next one.
    QNetworkAccessManager client;
    if (rq.proxyHost.isEmpty()) {
        client.setProxy(QNetworkProxy::NoProxy);
    } else {
        client.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, rq.proxyHost,
                                      static_cast<quint16>(rq.proxyPort), rq.proxyUser,
                                      rq.proxyPassword));
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, rq.userAgent);
    // The bytes on the wire are the bytes of the file, so Content-Length
    // can be checked against what arrived.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are followed, but never from https down to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(10);
    if (rq.idleTimeoutMs > 0)
        request.setTransferTimeout(rq.idleTimeoutMs);

    QObject* sender = &client;
    const auto status = [&](int code, const char* text) {
        if (ev.status)
            ev.status(sender, code, QString::fromLatin1(text));
    };

    QNetworkReply* reply = client.get(request);  // owned by the client
    reply->setReadBufferSize(4 * kChunk);        // never more than this in memory
    status(kConnecting, "Connecting.");

    bool begun = false, cancelled = false, failed = false;
    qint64 received = 0;
    const auto stop = [&](bool byHandler) {
        (byHandler ? cancelled : failed) = true;
        reply->abort();
    };
    // Called when the final response's body starts (after any redirects).
    const auto begin = [&] {
        begun = true;
        const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (code < 200 || code > 299) {
            // A debug line: a missing information file is a common answer.
            qCDebug(lcUpdate, "downloading %s: the server answered %d", qPrintable(LogAddress(url)),
                    code);
            stop(false);
            return;
        }
        status(kConnected, "Connected.");
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 expected = length.isValid() ? length.toLongLong() : 0;
        if (ev.workBegin && ev.workBegin(sender, expected))
            stop(true);
    };
    const auto drain = [&] {
        if (!begun)
            begin();
        while (!cancelled && !failed && reply->bytesAvailable() > 0) {
            const QByteArray chunk = reply->read(kChunk);
            if (sink.write(chunk) != chunk.size()) {
                qCWarning(lcUpdate,
                          "downloading %s: %lld bytes could not be stored after %lld (%s)",
                          qPrintable(LogAddress(url)), static_cast<long long>(chunk.size()),
                          static_cast<long long>(received), qPrintable(sink.errorString()));
                stop(false);
                return;
            }
            received += chunk.size();
            if (ev.work && ev.work(sender, received))
                stop(true);
        }
    };

    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!cancelled && !failed)
            drain();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The idle timeout alone lets a server that sends a byte now and then
    // hold the transfer for ever; the overall limit ends it.
    QTimer overall;
    overall.setSingleShot(true);
    QObject::connect(&overall, &QTimer::timeout, &loop, [&] {
        if (reply->isFinished())
            return;
        qCWarning(lcUpdate, "downloading %s: given up, not finished %d ms after it began",
                  qPrintable(LogAddress(url)), rq.overallTimeoutMs);
        stop(false);
    });
    if (rq.overallTimeoutMs > 0)
        overall.start(rq.overallTimeoutMs);
    // A cancel may come from another thread, or from a stalled transfer's
    // owner, when no event of the transfer would ask the handlers.
    QTimer cancelPoll;
    QObject::connect(&cancelPoll, &QTimer::timeout, &loop, [&] {
        if (rq.cancel && rq.cancel->load() && !reply->isFinished())
            stop(true);
    });
    if (rq.cancel) {
        if (rq.cancel->load())
            stop(true);
        cancelPoll.start(kCancelPollMs);
    }
    if (!reply->isFinished())
        loop.exec();  // the application's events keep running meanwhile
    // The loop also ends when the application quits under it: a transfer
    // that has not finished then is no complete body.
    if (!reply->isFinished()) {
        qCDebug(lcUpdate, "downloading %s: the application quit before it ended",
                qPrintable(LogAddress(url)));
        stop(false);
    }

    if (!cancelled && !failed && reply->error() == QNetworkReply::NoError)
        drain();  // an empty body, or bytes left after the last readyRead
    if (begun && ev.workEnd)
        ev.workEnd(sender);
    status(kDisconnected, "Disconnected.");

    if (cancelled) {
        qCDebug(lcUpdate, "downloading %s: cancelled", qPrintable(LogAddress(url)));
        return HttpGetResult::Cancelled;
    }
    if (failed)
        return HttpGetResult::Failed;  // reported where it was found
    if (reply->error() != QNetworkReply::NoError) {
        // A debug line: the update server out of reach is common (offline);
        // the caller warns when a download it needed failed.
        qCDebug(lcUpdate, "downloading %s failed: %s", qPrintable(LogAddress(url)),
                qPrintable(url.password().isEmpty()
                               ? reply->errorString()
                               : QStringLiteral("network error %1").arg(reply->error())));
        return HttpGetResult::Failed;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received) {
        qCWarning(lcUpdate, "downloading %s: the connection ended after %lld of %lld bytes",
                  qPrintable(LogAddress(url)), static_cast<long long>(received),
                  length.toLongLong());
        return HttpGetResult::Failed;  // the connection ended before the body did
    }
    return HttpGetResult::Done;
}

}  // namespace

int HttpGetEntry(const HttpGetRequest* request, QIODevice* sink, const HttpGetEvents* events)
{
    if (!request || !sink || !events)
        return static_cast<int>(HttpGetResult::Failed);
    try {
        return static_cast<int>(HttpGetDirect(*request, *sink, *events));
    } catch (...) {
        LogCaught(lcUpdate(), QtWarningMsg, "downloading failed");
        return static_cast<int>(HttpGetResult::Failed);
    }
}

}  // namespace kemsa
