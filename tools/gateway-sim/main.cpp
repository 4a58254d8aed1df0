// kemsa-gateway-sim: a loopback stand-in for the SMS gateway.
//
// It accepts the client's binary requests (login, message submission, account
// query), records each one as a JSON line, and answers with replies whose
// fields, timing and shape can be bent from the command line, so that tests,
// the demo and the benchmark can drive every path of the client without the
// real service.

#include <QByteArray>
#include <QByteArrayView>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <deque>
#include <limits>
#include <optional>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// ---------------------------------------------------------------------------
// Wire layout

constexpr qsizetype kHeaderSize = 102;  // common request header
constexpr qsizetype kLoginSize = 216;   // header + login body
constexpr quint16 kLoginBodyLength = 114;
constexpr qsizetype kSubmitHeaderSize = 223;  // extended header of a submission
constexpr qint64 kSubmitHeaderTail = 121;     // submission header bytes behind the length field
constexpr qint64 kMaxBodyPart = 1 << 20;      // larger recipient/message lengths are nonsense

constexpr qsizetype kLoginReplySize = 102;
constexpr qsizetype kSubmitReplySize = 223;
constexpr qsizetype kQueryReplySize = 226;

// The client writes its texts in the Korean ANSI code page. "windows-949" is
// the name under which Qt's ICU backend keeps the extended (UHC) Hangul
// syllables; the "CP949"/"EUC-KR" converters would mangle them.
constexpr const char* kCodePage = "windows-949";

enum class PacketType : quint16 { Login = 2, Query = 3, Submit = 20 };

quint16 readBE16(QByteArrayView b, qsizetype at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

qint32 readBE32(QByteArrayView b, qsizetype at)
{
    const quint32 v = (quint32(quint8(b[at])) << 24) | (quint32(quint8(b[at + 1])) << 16) |
                      (quint32(quint8(b[at + 2])) << 8) | quint32(quint8(b[at + 3]));
    return qint32(v);
}

void writeBE16(QByteArray& b, qsizetype at, quint16 v)
{
    b[at] = char(v >> 8);
    b[at + 1] = char(v);
}

void writeBE32(QByteArray& b, qsizetype at, qint32 value)
{
    const quint32 v = quint32(value);
    b[at] = char(v >> 24);
    b[at + 1] = char(v >> 16);
    b[at + 2] = char(v >> 8);
    b[at + 3] = char(v);
}

// ---------------------------------------------------------------------------
// Framing: decide from the bytes buffered so far whether a whole request is
// there, more bytes are needed, or the stream is broken. It looks only at the
// start of the buffer, so it can be re-run after every read whatever the
// chunking, and it rejects a bad header as soon as the offending bytes arrive
// rather than waiting for a length that will never come.

struct Frame {
    enum class Status { NeedMore, Invalid, Complete };
    Status status = Status::NeedMore;
    PacketType type = PacketType::Login;
    qsizetype size = 0;
    QString reason;
};

Frame needMore()
{
    return {};
}

Frame invalid(const QString& reason)
{
    Frame f;
    f.status = Frame::Status::Invalid;
    f.reason = reason;
    return f;
}

Frame completeIfBuffered(QByteArrayView buf, PacketType type, qsizetype size)
{
    if (buf.size() < size)
        return needMore();
    Frame f;
    f.status = Frame::Status::Complete;
    f.type = type;
    f.size = size;
    return f;
}

QString lengthRangeError(const char* what, qint32 length)
{
    return QStringLiteral("%1 length %2 outside 0..%3")
        .arg(QLatin1StringView(what))
        .arg(length)
        .arg(kMaxBodyPart);
}

Frame frameSubmit(QByteArrayView buf)
{
    if (buf.size() < kSubmitHeaderSize)
        return needMore();
    const qint32 recipientsLength = readBE32(buf, 203);
    const qint32 messageLength = readBE32(buf, 207);
    if (recipientsLength < 0 || recipientsLength > kMaxBodyPart)
        return invalid(lengthRangeError("recipient string", recipientsLength));
    if (messageLength < 0 || messageLength > kMaxBodyPart)
        return invalid(lengthRangeError("message", messageLength));
    // The 16-bit field wraps for long bodies; the client sends it modulo 65536.
    const quint16 expected =
        quint16((kSubmitHeaderTail + recipientsLength + messageLength) & 0xFFFF);
    const quint16 bodyLength = readBE16(buf, 100);
    if (bodyLength != expected)
        return invalid(
            QStringLiteral("submission body length field %1, expected %2 (121 + %3 + %4 mod 65536)")
                .arg(bodyLength)
                .arg(expected)
                .arg(recipientsLength)
                .arg(messageLength));
    return completeIfBuffered(buf, PacketType::Submit,
                              kSubmitHeaderSize + recipientsLength + messageLength);
}

Frame frameRequest(QByteArrayView buf)
{
    if (buf.size() >= 2 && (buf[0] != 0 || buf[1] != 1))
        return invalid(QStringLiteral("bytes 0..1 are %1, expected 0001")
                           .arg(QString::fromLatin1(buf.first(2).toByteArray().toHex())));
    if (buf.size() < 4)
        return needMore();
    const quint16 type = readBE16(buf, 2);
    if (type != quint16(PacketType::Login) && type != quint16(PacketType::Query) &&
        type != quint16(PacketType::Submit))
        return invalid(QStringLiteral("unknown packet type %1").arg(type));
    if (buf.size() < kHeaderSize)
        return needMore();
    const quint16 bodyLength = readBE16(buf, 100);
    switch (PacketType(type)) {
    case PacketType::Login:
        if (bodyLength != kLoginBodyLength)
            return invalid(QStringLiteral("login body length %1, expected 114").arg(bodyLength));
        return completeIfBuffered(buf, PacketType::Login, kLoginSize);
    case PacketType::Query:
        if (bodyLength != 0)
            return invalid(QStringLiteral("query body length %1, expected 0").arg(bodyLength));
        return completeIfBuffered(buf, PacketType::Query, kHeaderSize);
    case PacketType::Submit:
        return frameSubmit(buf);
    }
    return invalid(QStringLiteral("unreachable"));
}

// ---------------------------------------------------------------------------
// Record lines: one JSON object per request. Written by hand instead of with
// QJsonObject so the keys keep a readable order (conn, seq, type first).

class JsonLine {
public:
    JsonLine& add(const char* key, qint64 value)
    {
        addKey(key);
        out_ += QByteArray::number(value);
        return *this;
    }

    JsonLine& add(const char* key, const QString& value)
    {
        addKey(key);
        addString(value.toUtf8());
        return *this;
    }

    // Hex dumps; the bytes are plain ASCII, so no escaping is needed.
    JsonLine& addHex(const char* key, QByteArrayView bytes)
    {
        addKey(key);
        out_ += '"';
        out_ += bytes.toByteArray().toHex();
        out_ += '"';
        return *this;
    }

    QByteArray finish() const { return out_ + "}\n"; }

private:
    void addKey(const char* key)
    {
        if (out_.size() > 1)
            out_ += ',';
        addString(QByteArray(key));
        out_ += ':';
    }

    void addString(const QByteArray& utf8)
    {
        out_ += '"';
        for (const char c : utf8) {
            switch (c) {
            case '"':
                out_ += "\\\"";
                break;
            case '\\':
                out_ += "\\\\";
                break;
            case '\n':
                out_ += "\\n";
                break;
            case '\r':
                out_ += "\\r";
                break;
            case '\t':
                out_ += "\\t";
                break;
            default:
                if (quint8(c) < 0x20)
                    out_ += "\\u00" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
                else
                    out_ += c;
            }
        }
        out_ += '"';
    }

    QByteArray out_ = "{";
};

// True when the last byte is the first half of a double-byte character, as
// when the client cuts the title at 30 bytes through a Hangul syllable.
bool endsInsideDoubleByte(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size()) {
        const quint8 c = quint8(bytes[i]);
        const bool lead = c >= 0x81 && c <= 0xFE;
        if (lead && i + 1 == bytes.size())
            return true;
        i += lead ? 2 : 1;
    }
    return false;
}

// A fresh decoder per field, so no state carries from one field into the
// next. The decoder holds a dangling lead byte back as pending input and
// never emits it; a replacement character keeps the cut visible instead.
QString decodeText(QByteArrayView bytes)
{
    QStringDecoder decoder(kCodePage);
    QString text = decoder.decode(bytes);
    if (endsInsideDoubleByte(bytes))
        text += QChar::ReplacementCharacter;
    return text;
}

// A fixed-width text field holds the text up to its first 0 byte.
QString textField(QByteArrayView packet, qsizetype at, qsizetype width)
{
    QByteArrayView field = packet.sliced(at, width);
    const qsizetype end = field.indexOf('\0');
    return decodeText(end < 0 ? field : field.first(end));
}

JsonLine recordHead(int conn, int seq, const char* type, QByteArrayView packet)
{
    JsonLine line;
    line.add("conn", conn).add("seq", seq).add("type", QString::fromLatin1(type));
    line.add("size", packet.size()).addHex("hex", packet);
    return line;
}

void addHeaderTexts(JsonLine& line, QByteArrayView packet)
{
    line.add("account", textField(packet, 4, 20))
        .add("domain", textField(packet, 24, 32))
        .add("header_code", textField(packet, 56, 20))
        .add("ip", textField(packet, 76, 24));
}

QByteArray loginRecord(int conn, int seq, QByteArrayView packet)
{
    JsonLine line = recordHead(conn, seq, "login", packet);
    // A login keeps its texts in the body; its header text fields are empty.
    line.add("account", textField(packet, 102, 20))
        .add("password", textField(packet, 122, 20))
        .add("domain", textField(packet, 142, 32))
        .add("banner", textField(packet, 174, 42));
    return line.finish();
}

QByteArray submitRecord(int conn, int seq, QByteArrayView packet)
{
    const qint32 recipientsLength = readBE32(packet, 203);
    const qint32 messageLength = readBE32(packet, 207);
    const QByteArrayView recipients = packet.sliced(kSubmitHeaderSize, recipientsLength);
    const QByteArrayView message =
        packet.sliced(kSubmitHeaderSize + recipientsLength, messageLength);

    JsonLine line = recordHead(conn, seq, "submit", packet);
    addHeaderTexts(line, packet);
    line.add("body_length", readBE16(packet, 100))
        .add("serial", readBE32(packet, 102))
        .add("title", textField(packet, 112, 50))
        .add("send_time", textField(packet, 162, 15))
        .add("callback", textField(packet, 177, 22))
        .add("count", readBE32(packet, 199))
        .add("recipients_length", recipientsLength)
        .add("message_length", messageLength)
        .add("recipients", decodeText(recipients))
        .add("message", decodeText(message))
        .addHex("recipients_hex", recipients)
        .addHex("message_hex", message);
    return line.finish();
}

QByteArray queryRecord(int conn, int seq, QByteArrayView packet)
{
    JsonLine line = recordHead(conn, seq, "query", packet);
    line.add("kind", quint8(packet[3]));
    addHeaderTexts(line, packet);
    return line.finish();
}

QByteArray invalidRecord(int conn, int seq, QByteArrayView bytes, const QString& reason)
{
    JsonLine line = recordHead(conn, seq, "invalid", bytes);
    line.add("reason", reason);
    return line.finish();
}

QByteArray requestRecord(PacketType type, int conn, int seq, QByteArrayView packet)
{
    switch (type) {
    case PacketType::Login:
        return loginRecord(conn, seq, packet);
    case PacketType::Submit:
        return submitRecord(conn, seq, packet);
    case PacketType::Query:
        return queryRecord(conn, seq, packet);
    }
    return {};
}

// Appends record lines and flushes each one, so a test can read the file
// while the simulator still runs.
class RecordLog {
public:
    bool open(const QString& path)
    {
        if (path.isEmpty())
            return true;
        file_.setFileName(path);
        return file_.open(QIODevice::WriteOnly | QIODevice::Append);
    }

    QString errorString() const { return file_.errorString(); }

    void append(const QByteArray& line)
    {
        if (!file_.isOpen())
            return;
        file_.write(line);
        file_.flush();
    }

    void close()
    {
        if (file_.isOpen())
            file_.close();
    }

private:
    QFile file_;
};

// ---------------------------------------------------------------------------
// Options

struct Options {
    quint16 port = 0;
    QString portFile;
    QString recordPath;
    qint32 loginVerdict = 0;
    bool closeAfterLogin = false;
    int replyDelayMs = 0;
    std::optional<qsizetype> splitAt;
    int splitRestMs = 0;  // -1: the rest of a split reply is never sent
    int dripMs = 0;       // > 0: every reply goes out a byte at a time
    qint32 submitResult = 0;
    std::optional<qint32> submitSerial;  // unset: echo the request's serial
    qint32 replyCount = 1;
    QByteArray queryFirst = "2";
    QByteArray querySecond = "23";
    bool noQueryReply = false;
    bool stall = false;
    std::optional<qsizetype> replySize;
    std::optional<qsizetype> garbage;
    bool closeAfterReply = false;
};

constexpr qint64 kMaxReplyBytes = 64 << 20;

void complain(const QString& message)
{
    std::fprintf(stderr, "kemsa-gateway-sim: %s\n", qPrintable(message));
}

template <typename T>
bool intOption(const QCommandLineParser& parser, const QString& name, qint64 low, qint64 high,
               T& out)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const qint64 value = parser.value(name).toLongLong(&ok);
    if (!ok || value < low || value > high) {
        complain(QStringLiteral("--%1 wants an integer in %2..%3, got \"%4\"")
                     .arg(name)
                     .arg(low)
                     .arg(high)
                     .arg(parser.value(name)));
        return false;
    }
    out = T(value);
    return true;
}

bool queryValueOption(const QCommandLineParser& parser, const QString& name, QByteArray& out)
{
    if (!parser.isSet(name))
        return true;
    const QString text = parser.value(name);
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii || text.size() > 2) {
        complain(
            QStringLiteral("--%1 wants at most two ASCII characters, got \"%2\"").arg(name, text));
        return false;
    }
    out = text.toLatin1();
    return true;
}

std::optional<Options> parseOptions(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loopback simulator of the SMS gateway, for tests and demos."));
    parser.addHelpOption();
    const auto valued = [&](const char* name, const char* help, const char* valueName) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help),
                                            QString::fromLatin1(valueName)));
    };
    const auto flag = [&](const char* name, const char* help) {
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString::fromLatin1(help)));
    };
    valued("port", "TCP port on 127.0.0.1; 0 picks a free one (default 0).", "N");
    valued("port-file", "Write the port number and a newline here, atomically, once listening.",
           "PATH");
    valued("record", "Append one JSON line per received request to this file.", "PATH");
    valued("login-verdict",
           "Login reply verdict: BE int32 at 94, so byte 97 is its low byte (default 0).", "B");
    flag("close-after-login", "Record a login, then close the connection without a reply.");
    valued("reply-delay", "Delay before each reply, in ms (default 0).", "MS");
    valued("split", "Send only the first N bytes of each reply at first.", "N");
    valued("split-rest-ms",
           "Send the rest of a split reply this many ms later; -1: never (default 0).", "MS");
    valued("drip", "Send every reply one byte at a time, MS ms apart.", "MS");
    valued("submit-result", "Submission reply result code (default 0).", "C");
    valued("submit-serial", "Submission reply serial (default: echo the request's serial).", "S");
    valued("reply-count", "Submission reply count (default 1).", "C");
    valued("query-first", "Query reply first value, up to two characters (default \"2\").", "TEXT");
    valued("query-second", "Query reply second value, up to two characters (default \"23\").",
           "TEXT");
    flag("no-query-reply", "Record queries but never answer them.");
    flag("stall", "Record requests but never answer anything.");
    valued("reply-size", "Truncate or zero-pad every reply to exactly N bytes.", "N");
    valued("garbage", "Answer every request with N pseudo-random bytes instead.", "N");
    flag("close-after-reply",
         "Close the connection right after each complete reply (with --split-rest-ms -1: "
         "right after the first part of the first reply).");
    parser.process(app);

    if (!parser.positionalArguments().isEmpty()) {
        complain(
            QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("split-rest-ms")) && !parser.isSet(QStringLiteral("split"))) {
        complain(QStringLiteral("--split-rest-ms needs --split"));
        return std::nullopt;
    }

    Options o;
    constexpr qint64 i32min = std::numeric_limits<qint32>::min();
    constexpr qint64 i32max = std::numeric_limits<qint32>::max();
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    const bool ok =
        intOption(parser, QStringLiteral("port"), 0, 65535, o.port) &&
        intOption(parser, QStringLiteral("login-verdict"), i32min, i32max, o.loginVerdict) &&
        intOption(parser, QStringLiteral("reply-delay"), 0, intMax, o.replyDelayMs) &&
        intOption(parser, QStringLiteral("split"), 0, kMaxReplyBytes, o.splitAt) &&
        intOption(parser, QStringLiteral("split-rest-ms"), -1, intMax, o.splitRestMs) &&
        intOption(parser, QStringLiteral("drip"), 0, intMax, o.dripMs) &&
        intOption(parser, QStringLiteral("submit-result"), i32min, i32max, o.submitResult) &&
        intOption(parser, QStringLiteral("submit-serial"), i32min, i32max, o.submitSerial) &&
        intOption(parser, QStringLiteral("reply-count"), i32min, i32max, o.replyCount) &&
        intOption(parser, QStringLiteral("reply-size"), 0, kMaxReplyBytes, o.replySize) &&
        intOption(parser, QStringLiteral("garbage"), 0, kMaxReplyBytes, o.garbage) &&
        queryValueOption(parser, QStringLiteral("query-first"), o.queryFirst) &&
        queryValueOption(parser, QStringLiteral("query-second"), o.querySecond);
    if (!ok)
        return std::nullopt;
    o.portFile = parser.value(QStringLiteral("port-file"));
    o.recordPath = parser.value(QStringLiteral("record"));
    o.closeAfterLogin = parser.isSet(QStringLiteral("close-after-login"));
    o.noQueryReply = parser.isSet(QStringLiteral("no-query-reply"));
    o.stall = parser.isSet(QStringLiteral("stall"));
    o.closeAfterReply = parser.isSet(QStringLiteral("close-after-reply"));
    return o;
}

// ---------------------------------------------------------------------------
// Replies

// Replies start like a request header: 00 01 and the packet type.
QByteArray replyFrame(PacketType type, qsizetype size)
{
    QByteArray reply(size, '\0');
    writeBE16(reply, 0, 1);
    writeBE16(reply, 2, quint16(type));
    return reply;
}

QByteArray loginReply(const Options& o)
{
    QByteArray reply = replyFrame(PacketType::Login, kLoginReplySize);
    writeBE32(reply, 94, o.loginVerdict);  // the client judges byte 97, the low byte
    return reply;
}

QByteArray submitReply(const Options& o, QByteArrayView request)
{
    QByteArray reply = replyFrame(PacketType::Submit, kSubmitReplySize);
    writeBE32(reply, 94, o.submitResult);
    writeBE32(reply, 102, o.submitSerial.value_or(readBE32(request, 102)));
    writeBE32(reply, 106, o.replyCount);
    return reply;
}

QByteArray queryReply(const Options& o)
{
    QByteArray reply = replyFrame(PacketType::Query, kQueryReplySize);
    reply.replace(102, o.queryFirst.size(), o.queryFirst);
    reply.replace(104, o.querySecond.size(), o.querySecond);
    return reply;
}

QByteArray garbageBytes(QRandomGenerator& random, qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

QByteArray resizedTo(QByteArray reply, qsizetype size)
{
    if (reply.size() > size)
        reply.truncate(size);
    else
        reply.append(size - reply.size(), '\0');
    return reply;
}

// ---------------------------------------------------------------------------
// One client connection: its own input buffer, request counter and reply
// queue. Replies go out strictly one after another, so a delayed or split
// reply is never overtaken by the reply to a later request.

class Connection : public QObject {
public:
    Connection(QTcpSocket* socket, int number, const Options& options, RecordLog& log,
               QObject* parent)
        : QObject(parent), socket_(socket), number_(number), options_(options), log_(log),
          // Seeded by the connection number so garbage runs are reproducible.
          random_(quint32(number))
    {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &Connection::onReadyRead);
        connect(socket_, &QTcpSocket::disconnected, this, &Connection::onDisconnected);
        // A socket can already have data (or be gone) when it is handed over.
        if (socket_->state() != QAbstractSocket::ConnectedState)
            QTimer::singleShot(0, this, &Connection::onDisconnected);
        else if (socket_->bytesAvailable() > 0)
            QTimer::singleShot(0, this, &Connection::onReadyRead);
    }

private:
    struct Outgoing {
        QByteArray bytes;
        QDeadlineTimer due;
    };

    void onReadyRead()
    {
        if (closing_)
            return;
        inbox_ += socket_->readAll();
        processInbox();
    }

    void onDisconnected()
    {
        if (gone_)
            return;
        gone_ = true;
        if (!closing_) {
            // Bytes that arrived together with the close still count.
            inbox_ += socket_->readAll();
            processInbox();
            if (!closing_ && !inbox_.isEmpty())
                recordInvalid(QStringLiteral("peer closed the connection inside a request"));
        }
        closing_ = true;
        deleteLater();
    }

    void processInbox()
    {
        while (!closing_) {
            const Frame frame = frameRequest(inbox_);
            if (frame.status == Frame::Status::NeedMore)
                return;
            if (frame.status == Frame::Status::Invalid) {
                recordInvalid(frame.reason);
                closeConnection();
                return;
            }
            const QByteArray packet = inbox_.first(frame.size);
            inbox_.remove(0, frame.size);
            handleRequest(frame.type, packet);
        }
    }

    void recordInvalid(const QString& reason)
    {
        log_.append(invalidRecord(number_, ++seq_, inbox_, reason));
        inbox_.clear();
    }

    void handleRequest(PacketType type, const QByteArray& packet)
    {
        log_.append(requestRecord(type, number_, ++seq_, packet));
        if (options_.stall)
            return;
        if (type == PacketType::Login && options_.closeAfterLogin) {
            closeConnection();
            return;
        }
        if (type == PacketType::Query && options_.noQueryReply)
            return;
        QByteArray reply =
            options_.garbage ? garbageBytes(random_, *options_.garbage) : buildReply(type, packet);
        if (options_.replySize)
            reply = resizedTo(std::move(reply), *options_.replySize);
        queueReply(std::move(reply));
    }

    QByteArray buildReply(PacketType type, QByteArrayView packet) const
    {
        switch (type) {
        case PacketType::Login:
            return loginReply(options_);
        case PacketType::Submit:
            return submitReply(options_, packet);
        case PacketType::Query:
            return queryReply(options_);
        }
        return {};
    }

    // The delay counts from the arrival of the request, not from the moment
    // the reply reaches the head of the queue.
    void queueReply(QByteArray bytes)
    {
        outbox_.push_back(
            {std::move(bytes), QDeadlineTimer(options_.replyDelayMs, Qt::PreciseTimer)});
        pumpOutbox();
    }

    void pumpOutbox()
    {
        if (sending_ || closing_ || outbox_.empty())
            return;
        sending_ = true;
        const qint64 wait = outbox_.front().due.remainingTime();
        if (wait <= 0) {
            sendHead();
            return;
        }
        QTimer::singleShot(int(wait), Qt::PreciseTimer, this, [this] {
            if (!closing_)
                sendHead();
        });
    }

    void sendHead()
    {
        if (options_.dripMs > 0) {
            dripFrom(0);
            return;
        }
        const QByteArray& bytes = outbox_.front().bytes;
        const qsizetype head =
            options_.splitAt ? std::min(*options_.splitAt, bytes.size()) : bytes.size();
        socket_->write(bytes.constData(), head);
        if (head == bytes.size()) {
            finishHead();
            return;
        }
        // A withheld rest blocks the queue for good: anything sent behind it
        // would be read as the missing bytes.
        if (options_.splitRestMs < 0) {
            if (options_.closeAfterReply)
                closeConnection();  // the peer hangs up in the middle of a reply
            return;
        }
        QTimer::singleShot(options_.splitRestMs, Qt::PreciseTimer, this, [this, head] {
            if (closing_)
                return;
            const QByteArray& rest = outbox_.front().bytes;
            socket_->write(rest.constData() + head, rest.size() - head);
            finishHead();
        });
    }

    // One byte of the head reply now, the next one dripMs later.
    void dripFrom(qsizetype at)
    {
        const QByteArray& bytes = outbox_.front().bytes;
        if (at >= bytes.size()) {
            finishHead();
            return;
        }
        socket_->write(bytes.constData() + at, 1);
        QTimer::singleShot(options_.dripMs, Qt::PreciseTimer, this, [this, at] {
            if (!closing_)
                dripFrom(at + 1);
        });
    }

    void finishHead()
    {
        outbox_.pop_front();
        sending_ = false;
        if (options_.closeAfterReply)
            closeConnection();
        else
            pumpOutbox();
    }

    // Graceful close: bytes already written still go out before the FIN.
    void closeConnection()
    {
        closing_ = true;
        outbox_.clear();
        socket_->disconnectFromHost();
    }

    QTcpSocket* socket_;
    const int number_;
    int seq_ = 0;
    const Options& options_;
    RecordLog& log_;
    QRandomGenerator random_;
    QByteArray inbox_;
    std::deque<Outgoing> outbox_;
    bool sending_ = false;
    bool closing_ = false;
    bool gone_ = false;
};

class GatewaySim : public QObject {
public:
    GatewaySim(const Options& options, RecordLog& log) : options_(options), log_(log)
    {
        // Benchmarks open many connections at once.
        server_.setListenBacklogSize(1024);
        connect(&server_, &QTcpServer::newConnection, this, &GatewaySim::acceptPending);
    }

    bool listen() { return server_.listen(QHostAddress::LocalHost, options_.port); }
    QString errorString() const { return server_.errorString(); }
    quint16 port() const { return server_.serverPort(); }

private:
    void acceptPending()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            new Connection(socket, ++connections_, options_, log_, this);
    }

    const Options& options_;
    RecordLog& log_;
    QTcpServer server_;
    int connections_ = 0;
};

// ---------------------------------------------------------------------------
// Process plumbing

bool writePortFile(const QString& path, quint16 port)
{
    // QSaveFile writes a temporary file and renames it, so a reader never
    // sees a half-written number.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    file.write(QByteArray::number(port) + '\n');
    if (!file.commit()) {
        complain(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    return true;
}

int signalPipe[2] = {-1, -1};

extern "C" void onTerminateSignal(int)
{
    // Only async-signal-safe work here; the event loop does the rest.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// SIGTERM/SIGINT end the event loop, so main() can close sockets and the
// record file in order instead of dying mid-write.
bool quitOnTerminateSignals(QCoreApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });

    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 &&
           ::sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kemsa-gateway-sim"));
    std::signal(SIGPIPE, SIG_IGN);  // a peer that vanishes must not kill the simulator

    const std::optional<Options> options = parseOptions(app);
    if (!options)
        return 2;
    if (!QStringDecoder(kCodePage).isValid()) {
        complain(
            QStringLiteral("this Qt build has no %1 decoder").arg(QLatin1StringView(kCodePage)));
        return 1;
    }

    RecordLog log;
    if (!log.open(options->recordPath)) {
        complain(QStringLiteral("cannot open %1: %2").arg(options->recordPath, log.errorString()));
        return 1;
    }
    if (!quitOnTerminateSignals(app)) {
        complain(QStringLiteral("cannot install signal handlers"));
        return 1;
    }

    int status = 0;
    {
        GatewaySim sim(*options, log);
        if (!sim.listen()) {
            complain(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                         .arg(options->port)
                         .arg(sim.errorString()));
            return 1;
        }
        if (!options->portFile.isEmpty() && !writePortFile(options->portFile, sim.port()))
            return 1;
        std::printf("listening 127.0.0.1:%u\n", unsigned(sim.port()));
        std::fflush(stdout);
        status = app.exec();
    }
    log.close();
    return status;
}
