// One-shot HTTP POST on Qt Network. A fresh network manager per call keeps no
// state between posts; the wait runs the event loop, so the application stays
// responsive while the server answers.
#include "core/logging.h"
#include "core/myutill.h"
#include "net/netentry.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace kemsa {
namespace {
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)";
// A server that accepts the connection but never answers must not hold the
// caller forever: give up after this long without any transfer (and after the
// caller's overall limit, however steadily a slow server trickles).
constexpr int kTransferTimeoutMs = 30000;

// The address is CP949 bytes from the settings. Bytes outside printable ASCII
// are percent-encoded one by one, so the request carries the address's own
// bytes (Korean in a path stays CP949) instead of a re-encoding of them; what
// the address already percent-encodes is left as it is.
QString AddressText(const std::string& address)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(static_cast<qsizetype>(address.size()));
    for (const char ch : address) {
        const auto b = static_cast<unsigned char>(ch);
        if (b > 0x20 && b < 0x7F) {
            out += QLatin1Char(ch);
        } else {
            out += QLatin1Char('%');
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 0x0F]);
        }
    }
    return out;
}

int DefaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

// The form carries the password: it may go on only to the server it was
// meant for, the same scheme, host and port.
bool SameOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    return scheme == b.scheme().toLower() && !a.host().isEmpty() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(DefaultPort(scheme)) == b.port(DefaultPort(scheme));
}
}  // namespace

int PostHttpDirect(int port, const std::string& address, const std::string& body,
                   std::string& response, int overallTimeoutMs)
{
    response.clear();
    try {
        QUrl url(AddressText(address), QUrl::TolerantMode);
        // The port applies when the address names none; the caller's usual 80 is
        // the default of plain http anyway and must not override https.
        if (url.port() == -1 && port > 0 && port != 80)
            url.setPort(port);

        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/html"));
        request.setRawHeader("Accept", "text/html, */*");
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setTransferTimeout(kTransferTimeoutMs);

        int status = -1;
        QNetworkReply* reply =
            manager.post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size())));
        bool refusedRedirect = false;
        QObject::connect(reply, &QNetworkReply::redirected, reply, [&](const QUrl& target) {
            const QUrl next = url.resolved(target);
            if (SameOrigin(url, next)) {
                emit reply->redirectAllowed();
                return;
            }
            refusedRedirect = true;
            qCWarning(lcHttp,
                      "posting a form to %s: the redirect to %s is refused (another server)",
                      qPrintable(LogAddress(url)), qPrintable(LogAddress(next)));
            reply->abort();
        });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer overall;
        overall.setSingleShot(true);
        QObject::connect(&overall, &QTimer::timeout, reply, &QNetworkReply::abort);
        overall.start(overallTimeoutMs);
        if (!reply->isFinished())
            loop.exec();
        // The loop also ends when the application quits under it.
        if (!reply->isFinished())
            reply->abort();
        if (reply->error() == QNetworkReply::NoError && !refusedRedirect) {
            const QByteArray bytes = reply->readAll();
            response.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
            status = 1;
        } else {
            response = "connect error";
            // Qt's error text may quote the whole address, password and all.
            const QString reason = url.password().isEmpty()
                                       ? reply->errorString()
                                       : QStringLiteral("network error %1").arg(reply->error());
            qCWarning(lcHttp, "posting a form of %lld bytes to %s failed: %s",
                      static_cast<long long>(body.size()), qPrintable(LogAddress(url)),
                      qPrintable(reason));
        }
        delete reply;
        return status;
    } catch (...) {
        LogCaught(lcHttp(), QtWarningMsg, "posting a form failed");
        response.clear();
        return -1;
    }
}

}  // namespace kemsa
