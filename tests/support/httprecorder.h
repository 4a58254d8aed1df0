// A recording HTTP server on 127.0.0.1 for one test (support/http_recorder.py):
// it records every raw request and answers from a table of paths.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace kemsa::test {

// One request as the recorder saw it.
struct Request {
    std::string method;
    std::string path;
    QJsonArray headers;
    std::string body;

    std::optional<std::string> Header(const char* name) const
    {
        for (const QJsonValue& pair : headers) {
            const QJsonArray nv = pair.toArray();
            if (nv.at(0).toString().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return nv.at(1).toString().toStdString();
        }
        return std::nullopt;
    }
};

// The recording HTTP server, started for one test.
class HttpRecorder {
public:
    explicit HttpRecorder(const QJsonObject& routes, const QStringList& options = {})
    {
        if (!dir_.isValid())
            return;
        QStringList args{QStringLiteral(KEMSA_TESTS_DIR "/support/http_recorder.py"),
                         QStringLiteral("--record"), RecordPath(), QStringLiteral("--routes"),
                         QString::fromUtf8(QJsonDocument(routes).toJson(QJsonDocument::Compact))};
        args += options;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("python3"), args);
        if (!process_.waitForStarted(10000))
            return;
        // The port is the first line the server prints, once it listens.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(15000))
                return;
        }
        port_ = process_.readLine().trimmed().toInt();
    }
    ~HttpRecorder()
    {
        process_.closeWriteChannel();  // the server ends when its input closes
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool ok() const { return port_ > 0; }
    std::string Url(const char* path) const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // A request is recorded before it is answered, so once the client has its
    // answer every request is in the file.
    std::vector<Request> Requests()
    {
        std::vector<Request> out;
        QFile file(RecordPath());
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            out.push_back(
                {o.value("method").toString().toStdString(),
                 o.value("path").toString().toStdString(), o.value("headers").toArray(),
                 QByteArray::fromHex(o.value("body_hex").toString().toLatin1()).toStdString()});
        }
        return out;
    }

private:
    QString RecordPath() const { return dir_.filePath(QStringLiteral("requests.jsonl")); }
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

inline QJsonObject Answer(const std::string& body, int status = 200)
{
    return QJsonObject{{"status", status},
                       {"body_hex", QString::fromLatin1(QByteArray::fromStdString(body).toHex())}};
}

// An answer whose "{port}" becomes the server's port.
inline QJsonObject AnswerWithPort(const std::string& body)
{
    QJsonObject answer = Answer(body);
    answer.insert(QStringLiteral("with_port"), true);
    return answer;
}

// An answer whose body arrives one byte every `ms` milliseconds.
inline QJsonObject TrickledAnswer(const std::string& body, int ms)
{
    QJsonObject answer = Answer(body);
    answer.insert(QStringLiteral("trickle_ms"), ms);
    return answer;
}

// An answer that never ends: `body` repeated, with no announced length.
inline QJsonObject EndlessAnswer(const std::string& body)
{
    QJsonObject answer = Answer(body);
    answer.insert(QStringLiteral("endless"), true);
    return answer;
}

// An answer that announces `length` bytes whatever its body holds.
inline QJsonObject AnswerAnnouncing(const std::string& body, qint64 length)
{
    QJsonObject answer = Answer(body);
    answer.insert(QStringLiteral("content_length"), length);
    return answer;
}

inline QJsonObject Redirect(int status, const char* location)
{
    return QJsonObject{{"status", status}, {"headers", QJsonObject{{"Location", location}}}};
}

}  // namespace kemsa::test
