#include "gateway/tcpclient.h"

#include "net/netentry.h"

#include "core/logging.h"
#include "core/myutill.h"

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace kemsa {

namespace {

constexpr int kSliceMs = 250;
constexpr int kDefaultConnectMs = 5000;
constexpr int kWriteLimitMs = 10000;
// waitForReadyRead(0) takes one read notification per call; a few more calls
// collect what is still queued and notice a close that follows the data.
constexpr int kDrainRounds = 64;

class QtTcpClient final : public TcpClient {
public:
    ~QtTcpClient() override
    {
        try {
            if (socket_)
                socket_->abort();
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "closing the gateway connection failed", peer_);
        }
    }

    bool IsConnected() const override
    {
        return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
    }

    void Disconnect() override
    {
        try {
            if (socket_)
                socket_->abort();  // also drops the buffered bytes
            // A socket belongs to the thread that made it: the next connect,
            // perhaps on another worker thread, makes its own.
            socket_.reset();
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "closing the gateway connection failed", peer_);
        }
        consumed_ = 0;
        reported_ = 0;
    }

    void SetHost(const std::string& host) override
    {
        try {
            host_ = host;
            peer_ = Peer();
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "setting the gateway's host failed");
        }
    }

    void SetPort(int port) override
    {
        port_ = port;
        try {
            peer_ = Peer();
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "setting the gateway's port failed");
        }
    }

    bool Connect(int timeoutMs) override
    {
        try {
            Disconnect();
            if (port_ <= 0 || port_ > 65535 || host_.empty()) {
                qCWarning(lcGateway,
                          "no connect: the gateway's address (%s) lacks a host or a "
                          "port from 1 to 65535",
                          qPrintable(peer_));
                return false;
            }
            socket_ = std::make_unique<QTcpSocket>();
            const QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : kDefaultConnectMs);
            socket_->connectToHost(QString::fromStdString(host_), static_cast<quint16>(port_));
            for (;;) {
                const auto state = socket_->state();
                if (state == QAbstractSocket::ConnectedState)
                    return true;
                if (state == QAbstractSocket::UnconnectedState) {
                    qCWarning(lcGateway, "connecting to the gateway %s failed: %s",
                              qPrintable(peer_), qPrintable(socket_->errorString()));
                    return false;
                }
                if (deadline.hasExpired())
                    break;
                if (!QAbstractEventDispatcher::instance(QThread::currentThread())) {
                    // No event loop in this thread: one blocking wait for the rest.
                    socket_->waitForConnected(
                        static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
                    continue;
                }
                const int slice =
                    static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kSliceMs));
                WaitForStateChange(slice);
                PumpMessages();
            }
            qCWarning(lcGateway, "connecting to the gateway %s: no connection within %d ms",
                      qPrintable(peer_), timeoutMs > 0 ? timeoutMs : kDefaultConnectMs);
            socket_->abort();
            return false;
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "connecting to the gateway failed", peer_);
            Disconnect();
            return false;
        }
    }

    bool CheckForDisconnect() override
    {
        try {
            Drain();
            return IsConnected();
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "checking the gateway connection failed", peer_);
            return false;
        }
    }

    int Poll() override
    {
        try {
            Drain();
            // Counting from the bytes received so far (read out + still buffered)
            // also reports bytes that the event loop or another wait pulled in.
            const qint64 received = consumed_ + (socket_ ? socket_->bytesAvailable() : 0);
            const qint64 fresh = received - reported_;
            reported_ = received;
            return static_cast<int>(std::clamp<qint64>(fresh, 0, std::numeric_limits<int>::max()));
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "receiving from the gateway failed", peer_);
            return 0;
        }
    }

    std::string ReadExact(int n) override
    {
        try {
            if (n < 1 || !socket_ || !socket_->isOpen())
                return {};
            const QByteArray bytes = socket_->read(n);
            consumed_ += bytes.size();
            return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "reading the gateway's reply failed", peer_);
            return {};
        }
    }

    bool WriteNow(const std::string& bytes) override
    {
        try {
            // Sizes only: a login packet carries the password.
            if (!IsConnected()) {
                qCWarning(lcGateway, "%lld bytes not sent to the gateway %s: not connected",
                          static_cast<long long>(bytes.size()), qPrintable(peer_));
                return false;
            }
            if (bytes.empty())
                return true;
            const qint64 size = static_cast<qint64>(bytes.size());
            if (socket_->write(bytes.data(), size) != size) {
                qCWarning(lcGateway, "sending %lld bytes to the gateway %s failed: %s",
                          static_cast<long long>(size), qPrintable(peer_),
                          qPrintable(socket_->errorString()));
                return false;
            }
            const QDeadlineTimer deadline(kWriteLimitMs);
            while (socket_->bytesToWrite() > 0 && IsConnected() && !deadline.hasExpired()) {
                const int slice =
                    static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 1, kSliceMs));
                socket_->waitForBytesWritten(slice);
                PumpMessages();
            }
            if (IsConnected() && socket_->bytesToWrite() == 0)
                return true;
            qCWarning(lcGateway, "sending %lld bytes to the gateway %s: %lld left unsent (%s)",
                      static_cast<long long>(size), qPrintable(peer_),
                      static_cast<long long>(socket_->bytesToWrite()),
                      IsConnected() ? "still waiting after 10 s"
                                    : qPrintable(socket_->errorString()));
            return false;
        } catch (...) {
            LogCaught(lcGateway(), QtWarningMsg, "sending to the gateway failed", peer_);
            return false;
        }
    }

private:
    QString Peer() const
    {
        return QString::fromStdString(host_) + QLatin1Char(':') + QString::number(port_);
    }

    // Pulls whatever has arrived into the receive buffer without waiting; a
    // peer's close turns the socket unconnected and keeps the buffered bytes.
    void Drain()
    {
        if (!IsConnected())
            return;
        for (int i = 0; i < kDrainRounds && IsConnected(); ++i) {
            if (!socket_->waitForReadyRead(0))
                break;
        }
    }

    // Waits up to `ms` for the connect attempt to move on. An event loop is used
    // rather than waitForConnected(), which abandons the attempt when its own
    // timeout passes and so cannot be called in slices.
    void WaitForStateChange(int ms)
    {
        QEventLoop loop;
        QObject::connect(socket_.get(), &QAbstractSocket::stateChanged, &loop, &QEventLoop::quit);
        QObject::connect(socket_.get(), &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<QTcpSocket> socket_;
    std::string host_;
    int port_ = 0;
    QString peer_ = QStringLiteral(":0");  // host:port, for log lines
    qint64 consumed_ = 0;                  // bytes taken out by ReadExact since the connect
    qint64 reported_ = 0;                  // bytes reported by Poll since the connect
};

}  // namespace

std::unique_ptr<TcpClient> MakeQtTcpClientDirect()
{
    try {
        return std::make_unique<QtTcpClient>();
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "making the TCP client failed");
        return nullptr;
    }
}

}  // namespace kemsa
