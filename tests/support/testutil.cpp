/*
 * Shared test helpers: byte-level file reading and writing, private application folders in
 * temporary directories, running a program as a child process, and writing gateway settings.
 * RunProcess and RunRaw both start from CommandLineEnvironment, which strips the display
 * variables, and both hand the started process to Finish. Finish waits, kills the process on
 * timeout, and collects the exit code and output. WriteGatewaySettings stores the host and port
 * scrambled with the build's fixed key, as the program stores them.
 */
#include "support/testutil.h"

#include "build_settings.h"
#include "core/codepage.h"
#include "core/myutill.h"
#include "update/filestamp.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace kemsa::test {

// A file that cannot be opened yields an empty string, so it reads the same as an empty file.
std::string ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

bool WriteBytes(const QString& path, const std::string& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Succeeds only when every byte was written; a short write returns false.
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

std::string Hex(const std::string& bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

std::string Cp(const char* utf8)
{
    return Ks(utf8);
}

AppFolder::AppFolder(bool copyProgram)
{
    // ok_ stays false if the temporary folder is invalid or if the copy or link fails.
    ok_ = dir_.isValid() && (copyProgram ? QFile::copy(QStringLiteral(KEMSA_EXE), Exe())
                                         : QFile::link(QStringLiteral(KEMSA_EXE), Exe()));
}

QString AppFolder::Dir() const
{
    return dir_.path() + QLatin1Char('/');
}

bool AppFolder::Exists(const QString& name) const
{
    return QFileInfo::exists(Path(name));
}

QString BuildDir()
{
    // canonicalPath resolves links, so this is the real build folder even when KEMSA_EXE names a
    // link.
    return QFileInfo(QStringLiteral(KEMSA_EXE)).canonicalPath() + QLatin1Char('/');
}

bool CopyProgramInto(const QString& dir, int32_t date, int32_t time)
{
    const QString exe = dir + QStringLiteral("kemsa");
    // `dir` must end in '/'; the stamp is set only after the copy succeeds.
    return QFile::copy(QStringLiteral(KEMSA_EXE), exe) && SetFileDateTime(date, time, exe);
}

namespace {
RunResult Finish(QProcess& process, int timeoutMs, const QElapsedTimer& timer)
{
    RunResult result;
    result.finished = process.waitForFinished(timeoutMs);
    result.elapsedMs = timer.elapsed();
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    // A crashed or killed process reports -1, since exitCode means something only after a normal
    // exit.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

QProcessEnvironment CommandLineEnvironment(const QStringList& extraEnv)
{
    // A command-line run as from a terminal without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const QString& entry : extraEnv) {
        const qsizetype eq = entry.indexOf(QLatin1Char('='));
        // Each entry splits at its first '=', so "A=b=c" sets A to "b=c".
        env.insert(entry.left(eq), entry.mid(eq + 1));
    }
    return env;
}
}  // namespace

RunResult RunProcess(const QString& program, const QStringList& args, int timeoutMs,
                     const QStringList& extraEnv)
{
    QProcess process;
    process.setProcessEnvironment(CommandLineEnvironment(extraEnv));
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    return Finish(process, timeoutMs, timer);
}

RunResult RunRaw(const QString& program, const std::vector<std::string>& args, int timeoutMs)
{
    // QProcess passes arguments through QString; bytes that are not UTF-8 need
    // a shell-free trip through the environment and printf(1)'s octal escapes.
    QProcess process;
    QProcessEnvironment env = CommandLineEnvironment({});
    for (size_t i = 0; i < args.size(); ++i) {
        QString escaped;
        for (unsigned char c : args[i])
            escaped += QStringLiteral("\\%1").arg(c, 3, 8, QLatin1Char('0'));
        env.insert(QStringLiteral("KEMSA_TEST_ARG%1").arg(i), escaped);
    }
    QString script = QStringLiteral("set --");
    for (size_t i = 0; i < args.size(); ++i)
        script += QStringLiteral(" \"$(printf '%b' \"$KEMSA_TEST_ARG%1\")\"").arg(i);
    script += QStringLiteral("; exec \"$KEMSA_TEST_PROGRAM\" \"$@\"");
    env.insert(QStringLiteral("KEMSA_TEST_PROGRAM"), program);
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    // exec replaces the shell, so the waited-for process is the program itself; elapsedMs includes
    // the shell's start-up.
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
    return Finish(process, timeoutMs, timer);
}

bool WriteGatewaySettings(const AppFolder& folder, const std::string& host, int port)
{
    return WriteGatewaySettings(folder.Dir(), host, port);
}

bool WriteGatewaySettings(const QString& dir, const std::string& host, int port)
{
    const QString path = dir + QStringLiteral("kemsa.ini");
    // The port goes in as decimal text (8080 becomes "8080") before scrambling; if the host write
    // fails, the port is not written.
    return WriteIniValue(path, "SSINFO", "xroip", ScrambleText(host, build::kFixedKey)) &&
           WriteIniValue(path, "SSINFO", "xroport",
                         ScrambleText(std::to_string(port), build::kFixedKey));
}

}  // namespace kemsa::test
