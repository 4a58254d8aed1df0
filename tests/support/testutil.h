// Helpers shared by the test programs.
#pragma once

#include "support/gatewaysim.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <string>
#include <vector>

namespace kemsa::test {

std::string ReadBytes(const QString& path);
bool WriteBytes(const QString& path, const std::string& bytes);
std::string Hex(const std::string& bytes);
// The CP949 form of a UTF-8 literal, for expectations.
std::string Cp(const char* utf8);

// An application folder of its own: a link to the built executable, so the
// settings and result files of one test never meet another's.
class AppFolder {
public:
    // `copyProgram`: a copy of the executable instead of a link, alone in
    // its folder as a user installs it.
    explicit AppFolder(bool copyProgram = false);
    bool ok() const { return ok_; }
    QString Dir() const;  // with a trailing '/'
    QString Path(const QString& name) const { return Dir() + name; }
    QString Exe() const { return Path(QStringLiteral("kemsa")); }
    std::string Read(const QString& name) const { return ReadBytes(Path(name)); }
    bool Exists(const QString& name) const;

private:
    QTemporaryDir dir_;
    bool ok_ = false;
};

// The folder of the built executable, with a trailing '/' (the tools beside
// it: sign-build, the simulator).
QString BuildDir();

// A copy of the built executable, the whole program, as `dir` + "kemsa" with
// the release stamp `date` `time`: an update replaces it, so never the
// build's own.
bool CopyProgramInto(const QString& dir, int32_t date, int32_t time);

struct RunResult {
    int exitCode = -1;
    bool finished = false;
    std::string out;
    std::string err;
    qint64 elapsedMs = 0;
};

// Runs the program with `args` (UTF-8 on the command line, as from a
// terminal) and waits for it to end (up to `timeoutMs`).
RunResult RunProcess(const QString& program, const QStringList& args, int timeoutMs = 60000,
                     const QStringList& extraEnv = {});
// Arguments as raw bytes, for bytes a QString cannot carry.
RunResult RunRaw(const QString& program, const std::vector<std::string>& args,
                 int timeoutMs = 60000);

// The settings file of an application folder with the gateway endpoint stored
// the way the program stores it (scrambled with the build's fixed key).
bool WriteGatewaySettings(const AppFolder& folder, const std::string& host, int port);
// The same in the folder `dir` (with a trailing '/').
bool WriteGatewaySettings(const QString& dir, const std::string& host, int port);

}  // namespace kemsa::test
