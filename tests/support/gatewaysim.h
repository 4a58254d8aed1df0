// The gateway simulator for the tests: started on an ephemeral loopback
// port, recording every request it receives.
#pragma once

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace kemsa::test {

class GatewaySim {
public:
    explicit GatewaySim(const QStringList& options = {})
    {
        if (!dir_.isValid())
            return;
        QStringList args{QStringLiteral("--port"),      QStringLiteral("0"),
                         QStringLiteral("--port-file"), dir_.filePath(QStringLiteral("port")),
                         QStringLiteral("--record"),    RecordPath()};
        args += options;
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(KEMSA_SIM_EXE), args);
        if (!process_.waitForStarted(10000))
            return;
        // It prints "listening 127.0.0.1:PORT" once it accepts connections.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (!process_.canReadLine() && !process_.waitForReadyRead(200))
                continue;
            const QByteArray line = process_.readLine().trimmed();
            const qsizetype colon = line.lastIndexOf(':');
            if (line.startsWith("listening") && colon > 0) {
                port_ = line.mid(colon + 1).toInt();
                return;
            }
        }
    }

    ~GatewaySim()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool ok() const { return port_ > 0; }
    int Port() const { return port_; }

    // The recorded requests of `type` ("login", "submit", "query"; empty:
    // all), in order. A request is recorded before it is answered, so once
    // the client is done, all of them are there.
    std::vector<QJsonObject> Records(const QString& type = {}) const
    {
        std::vector<QJsonObject> records;
        QFile file(RecordPath());
        if (!file.open(QIODevice::ReadOnly))
            return records;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (type.isEmpty() || record.value(QStringLiteral("type")).toString() == type)
                records.push_back(record);
        }
        return records;
    }

private:
    QString RecordPath() const { return dir_.filePath(QStringLiteral("rec")); }

    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};

}  // namespace kemsa::test
