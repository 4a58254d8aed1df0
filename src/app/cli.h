// Program start in command-line mode: the arguments, the help text and the
// result file through which a calling program learns the outcome.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace kemsa {

// What the command line asks for. Texts are CP949.
struct CommandLine {
    std::string OptionLetter;  // argument 1, trimmed, ASCII upper-cased
    std::string PageWord;      // argument 2, trimmed, ASCII upper-cased
    std::string UserId;
    std::string Password;
    std::string SenderNumber;
    std::string Callback;
    std::string Message;
    std::string SendTime;    // now when argument 7 is blank
    std::string Recipients;  // ASCII letters upper-cased
};

// `args` holds argument 0 (the executable) and the rest, as CP949 bytes.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// True when the windowed application is started: no arguments, or a first
// argument that reads as a whole number other than 0.
bool IsWindowedStart(const std::vector<std::string>& args);

// The arguments the option of `args` reads (1-based positions, in order).
std::vector<int> ArgumentsRead(const std::vector<std::string>& args);

// The help text: twelve lines joined by a carriage return.
std::string HelpText();

// Shows a text to the user: a message box when a display exists, else the
// text on standard output in UTF-8 with each CR as a line break.
void ShowPlainMessage(const std::string& text);
bool HasDisplay();

void DeleteResultFiles(const QString& exeDir);
// success.xxx when codeText is "1", else error.xxx: [INFO] RESULT_CODE, RESULT_STR.
// False when it could not be written, with the reason in `problem` (logged
// when `problem` is null).
bool WriteResultFile(const QString& exeDir, const std::string& codeText,
                     const std::string& resultText, QString* problem = nullptr);

// The path the program was started as (not following links, so a link to
// the executable makes its own folder the application folder).
QString ExecutablePath(const char* argv0);

// Option S: sends the command line's message; the gateway result code, and
// the result text in `resultText`.
int32_t RunCommandLineSend(const QString& exePath, const CommandLine& cl, std::string& resultText);

// Option V with one of its four page words: shows the page (in the window
// module); the page code (0 when nothing could be shown), and the result
// text in `resultText`. No application object may exist when it is called.
int32_t RunCommandLinePage(int argc, char** argv, const QString& exePath, const CommandLine& cl,
                           std::string& resultText);

// The windowed application (in the window module); its exit status.
// `flags` are the window module's start flags (ui/uientry.h).
int RunWindowed(int argc, char** argv, const QString& exePath, int flags = 0);

// The whole program. Returns the exit status: 1 when the application folder
// cannot be made or a command line's result file cannot be written, else 0
// (the windowed program's own status).
int RunProgram(int argc, char** argv);

}  // namespace kemsa
