#include "app/cli.h"

#include "app/appfolder.h"
#include "app/modules.h"
#include "core/clock.h"
#include "core/codepage.h"
#include "core/ini.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "ui/uientry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>

#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

namespace kemsa {

namespace {

// The window module's entry, loaded on first use; null with the reason in
// `error` when it cannot be loaded.
const UiEntry* Ui(QString& error)
{
    return LoadModuleEntry<UiEntry>(ProgramModule::Windows, kUiEntrySymbol, nullptr,
                                    kUiInterfaceVersion, error);
}

}  // namespace

namespace {

std::string Arg(const std::vector<std::string>& args, size_t index)
{
    return index < args.size() ? TrimBytes(args[index]) : std::string();
}

const char* ArgumentName(const std::string& option, int position)
{
    if (position == 1)
        return "the option";
    if (option == "S") {
        static const char* const names[] = {
            "the account name", "the password",  "the sender number", "the callback number",
            "the message",      "the send time", "the recipient list"};
        if (position >= 2 && position <= 8)
            return names[position - 2];
    } else if (option == "V") {
        static const char* const names[] = {"the page word", "the account name", "the password"};
        if (position >= 2 && position <= 4)
            return names[position - 2];
    } else if (position == 2) {
        return "the second argument";
    }
    return "an argument";
}

bool IsPageWord(const std::string& word)
{
    return word == "REGISTER" || word == "MEMBER" || word == "RESULT" || word == "CHARGE";
}

// The command line of option V as its page reads it: the account name and
// the password (arguments 3 and 4, trimmed) for every page but REGISTER.
CommandLine PageCommandLine(const CommandLine& cl, const std::vector<std::string>& args)
{
    CommandLine page = cl;
    if (cl.PageWord != "REGISTER") {
        page.UserId = Arg(args, 3);
        page.Password = Arg(args, 4);
    }
    return page;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& args)
{
    CommandLine cl;
    cl.OptionLetter = UpperAsciiCp949(Arg(args, 1));
    cl.PageWord = UpperAsciiCp949(Arg(args, 2));
    if (cl.OptionLetter == "S") {
        cl.UserId = Arg(args, 2);
        cl.Password = Arg(args, 3);
        cl.SenderNumber = Arg(args, 4);
        cl.Callback = Arg(args, 5);
        cl.Message = Arg(args, 6);
        cl.SendTime = Arg(args, 7);
        if (cl.SendTime.empty())
            cl.SendTime = Clock::NowStamp();
        cl.Recipients = UpperAsciiCp949(Arg(args, 8));
    }
    return cl;
}

bool IsWindowedStart(const std::vector<std::string>& args)
{
    // Argument 1 as it stands: the number reader takes leading blanks but
    // not trailing ones, so " 7 " is an option word, not a window number.
    return args.size() <= 1 || SafeStrToInt(args[1]) != 0;
}

std::vector<int> ArgumentsRead(const std::vector<std::string>& args)
{
    const std::string option = UpperAsciiCp949(Arg(args, 1));
    int last = 2;
    if (option == "S")
        last = 8;
    else if (option == "V" && UpperAsciiCp949(Arg(args, 2)) != "REGISTER")
        last = 4;
    std::vector<int> positions;
    for (int i = 1; i <= last && i < static_cast<int>(args.size()); ++i)
        positions.push_back(i);
    return positions;
}

std::string HelpText()
{
    static const char* const lines[] = {
        "옵션 S = > SMS 전송",
        "id passwd 내번호 상대방에찍힐번호 전송할문자 전송시간[yyyymmddhhmm] "
        "수신자목록[name1:num1;name2:num2;....]",
        "ex> kemsa s test passwd 1212 8282 문자전송TEST 200412251210 "
        "홍길동:01199991111;김길동:0194442222;누구:0103442245;",
        "ps> 전송시간[yyyymmddhhmm] 이 \" \" 공백이면 지금즉시전송됨",
        "",
        "옵션 V => 기능별 창 띄워주기",
        "kemsa V REGISTER =>등록화면 ",
        "kemsa V MEMBER ID PW=> 자기정보 수정화면",
        "kemsa V RESULT ID PW=> 전송결과화면",
        "kemsa V CHARGE ID PW=> 요금화면",
        "-------------------------",
        "실행 성공시  :success.xxx 실행 오류시  :error.xxx 화일 생성됨",
    };
    std::string text;
    for (size_t i = 0; i < std::size(lines); ++i) {
        if (i > 0)
            text += '\r';
        text += Ks(lines[i]);
    }
    return text;
}

bool HasDisplay()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return true;
#else
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Platforms that draw nowhere a person could click a message box away.
    for (const char* hidden : {"offscreen", "minimal", "vnc"}) {
        if (platform.startsWith(hidden))
            return false;
    }
    if (!platform.isEmpty() && !platform.startsWith("xcb") && !platform.startsWith("wayland"))
        return true;  // eglfs, linuxfb: a screen of its own
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
#endif
}

void ShowPlainMessage(const std::string& text)
{
    if (text.empty())
        return;
    const std::string utf8 = Cp949ToUtf8(text);
    if (HasDisplay()) {
        QString error;
        if (const UiEntry* ui = Ui(error)) {
            if (ui->showPlainMessage(utf8.c_str()) == 1)
                return;
        }
    }
    std::string out = utf8;
    for (char& c : out) {
        if (c == '\r')
            c = '\n';
    }
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

void DeleteResultFiles(const QString& exeDir)
{
    for (const QString& name : {QStringLiteral("success.xxx"), QStringLiteral("error.xxx")}) {
        QFile file(exeDir + name);
        // A result file left from an earlier run would be read as this run's.
        if (!file.remove() && file.exists())
            qCWarning(lcFiles, "the old result file %s was not deleted: %s",
                      qPrintable(LogPath(file.fileName())), qPrintable(file.errorString()));
    }
}

bool WriteResultFile(const QString& exeDir, const std::string& codeText,
                     const std::string& resultText, QString* problem)
{
    const QString name =
        codeText == "1" ? QStringLiteral("success.xxx") : QStringLiteral("error.xxx");
    // Both keys in one write: the same bytes as two single-key writes, but a
    // reader never sees the code without its text.
    const QString path = exeDir + name;
    const bool written = IniFile::Update(path, [&](IniDocument& doc) {
        return doc.SetValue("INFO", "RESULT_CODE", codeText) &&
               doc.SetValue("INFO", "RESULT_STR", resultText);
    });
    if (!written) {
        const QString why = FileWriteProblem(path);
        if (problem)
            *problem = why;
        else
            qCWarning(lcFiles, "the result file %s (code %s) was not written: %s",
                      qPrintable(LogPath(path)), codeText.c_str(), qPrintable(why));
    }
    return written;
}

QString ExecutablePath(const char* argv0)
{
    const std::string trimmed = TrimBytes(argv0 ? argv0 : "");
    const QString given = QDir::fromNativeSeparators(QFile::decodeName(trimmed.c_str()));
    if (given.contains(QLatin1Char('/')))
        return QDir::cleanPath(QFileInfo(given).absoluteFilePath());
    if (!given.isEmpty()) {
        const QString found = QStandardPaths::findExecutable(given);
        if (!found.isEmpty())
            return found;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#ifdef Q_OS_LINUX
    const QString running = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!running.isEmpty())
        return running;
#endif
    return given;
}

namespace {

// Reads the system's font configuration on a second core while the window
// module loads. Drawing the first text needs it, and reading it (some
// dozens of configuration files) takes about 3 ms that the window would
// otherwise wait for. The library is the one the window module links; it is
// loaded here, before the window module, so that loading it does not wait
// on the window module's load. Without it, nothing happens: the windows
// read the configuration themselves.
class FontConfigurationReader {
public:
    FontConfigurationReader()
    {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        QLibrary library(QStringLiteral("fontconfig"), 1);
        using InitFn = int (*)();
        if (auto init = reinterpret_cast<InitFn>(library.resolve("FcInit"))) {
            try {
                reader_ = std::thread([init] { init(); });
            } catch (const std::system_error&) {
                // No thread to spare: the windows read it when they need it.
            }
        }
#endif
    }
    // Must be called before anything else may read the configuration: two
    // readers at once would both do the whole work.
    void Wait()
    {
        if (reader_.joinable())
            reader_.join();
    }
    ~FontConfigurationReader()
    {
        Wait();
    }

private:
    std::thread reader_;
};

}  // namespace

int RunWindowed(int argc, char** argv, const QString& exePath, int flags)
{
    FontConfigurationReader fontConfiguration;
    QString error;
    const UiEntry* ui = Ui(error);
    fontConfiguration.Wait();
    if (ui)
        return ui->runWindowed(argc, argv, &exePath, flags);
    std::fprintf(stderr, "kemsa: cannot start the windows: %s\n", qPrintable(error));
    return 1;
}

int32_t RunCommandLinePage(int argc, char** argv, const QString& exePath, const CommandLine& cl,
                           std::string& resultText)
{
    FontConfigurationReader fontConfiguration;
    QString error;
    const UiEntry* ui = Ui(error);
    fontConfiguration.Wait();
    if (ui)
        return ui->runPage(argc, argv, &exePath, &cl, &resultText);
    std::fprintf(stderr, "kemsa: cannot show the page: %s\n", qPrintable(error));
    return 0;
}

int RunProgram(int argc, char** argv)
{
    // Qt may take arguments it knows out of argv; the command line is read
    // from this copy.
    std::vector<std::string> rawArgs;
    for (int i = 0; i < argc; ++i)
        rawArgs.emplace_back(argv[i] ? argv[i] : "");

    const QString exePath = ExecutablePath(rawArgs.empty() ? "" : rawArgs[0].c_str());
    QString folderProblem;
    const QString appDir = ApplicationFolder(exePath, &folderProblem);
    if (appDir.isEmpty()) {
        // Without its folder the program could keep no settings and leave no
        // result: a caller must not take that run for a send that worked.
        std::fprintf(stderr, "kemsa: no application folder: %s\n", qPrintable(folderProblem));
        return 1;
    }
    DeleteResultFiles(appDir);

    if (IsWindowedStart(rawArgs))
        return RunWindowed(argc, argv, exePath);

    std::string codeText = "0";
    std::string resultText;
    // Option V with a page word: shown once the command-line application
    // object below has ended, as the page needs an application of its own.
    std::optional<CommandLine> page;
    {
        QCoreApplication app(argc, argv);

        // Arguments arrive in UTF-8 and are used as CP949; one that cannot be
        // represented is refused rather than sent altered.
        std::vector<std::string> args(rawArgs.size());
        args[0] = rawArgs[0];
        int refused = 0;
        for (size_t i = 1; i < rawArgs.size(); ++i)
            args[i] = Utf8ToCp949(rawArgs[i]).value_or(std::string());
        for (int position : ArgumentsRead(rawArgs)) {
            if (!Utf8ToCp949(rawArgs[position])) {
                refused = position;
                break;
            }
        }

        if (refused > 0) {
            const std::string option = UpperAsciiCp949(TrimBytes(args[1]));
            std::fprintf(stderr,
                         "kemsa: argument %d (%s) is not UTF-8 text that code page 949 can "
                         "represent; nothing was done.\n",
                         refused, ArgumentName(option, refused));
        } else {
            const CommandLine cl = ParseCommandLine(args);
            if (cl.OptionLetter == "S") {
                codeText = std::to_string(RunCommandLineSend(exePath, cl, resultText));
            } else if (cl.OptionLetter == "V" && IsPageWord(cl.PageWord)) {
                page = PageCommandLine(cl, args);
            }
        }
    }
    if (page)
        codeText = std::to_string(RunCommandLinePage(argc, argv, exePath, *page, resultText));

    if (codeText == "0")
        ShowPlainMessage(HelpText());
    QString problem;
    if (!WriteResultFile(appDir, codeText, resultText, &problem)) {
        // The result file is how a caller learns the outcome; without it,
        // exit status 0 would read as success.
        std::fprintf(stderr, "kemsa: the result file (code %s) could not be written in %s: %s\n",
                     codeText.c_str(), qPrintable(QDir::toNativeSeparators(appDir)),
                     qPrintable(problem));
        return 1;
    }
    return 0;
}

}  // namespace kemsa
