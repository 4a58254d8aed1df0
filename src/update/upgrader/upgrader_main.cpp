// The upgrader's sequence. It runs after the application has asked to close:
// it waits for the application's process to end, keeps the old executable as
// "<target>.bak", installs the new build and starts it.
//
// Arguments, in order (as the application's hand-over writes them):
//   1 target   2 new file   3 executable to start   4 mode ("notdel" copies,
//   anything else moves)   5 delay in ms   6 parameter text   7 process id of
//   the application   8 wait flag (1: wait for process 7 to end)
//
// Exit status (nobody is required to read it; it is there for people and
// tests): 0 done, 1 nothing to do (too few arguments, a missing file),
// 2 the old executable could not be moved aside (nothing changed),
// 3 the new build could not be installed (the old executable was put back),
// 4 the program could not be started.
#include "upgrader.h"

#include <cstdio>
#include <exception>

namespace kemsa::upgrader {
namespace {

// How long the application may take to end: it is closing already, so this
// is generous. At the limit we go on, as with any other trouble in the wait:
// on Linux a running executable can be renamed and replaced safely (the
// process keeps its own copy of the file open), so going on cannot corrupt it.
constexpr long long kProcessPollMs = 20;
constexpr long long kProcessWaitLimitMs = 60'000;

// A delay longer than this is taken as this: a typing error in a setting
// must not leave the upgrader sleeping for days.
constexpr long long kDelayLimitMs = 10 * 60'000;

// Retries of moving the old executable aside. On Linux a rename does not
// fail because another process runs or holds the file, so the failures met
// here are lasting ones (no permission, a read-only file system, a folder of
// that name in the way). A short window covers a passing hiccup, e.g. on a
// network file system; after it the upgrader gives up with nothing changed:
// the old program stays in place, the new file stays where it was, and
// nothing is started (starting the old program would have it download and
// hand over the same build at once, again and again).
constexpr int kRenameAttempts = 20;
constexpr long long kRenamePauseMs = 50;

void Say(const std::string& text)
{
    std::fprintf(stderr, "Upgrader: %s\n", text.c_str());
    std::fflush(stderr);
}

std::string Arg(const std::vector<std::string>& args, std::size_t oneBased)
{
    return oneBased <= args.size() ? args[oneBased - 1] : std::string();
}

// Puts the kept executable back under the target's name.
void RestoreBackup(const std::string& backup, const std::string& target)
{
    std::string error;
    if (RenameFile(backup, target, error))
        Say("the previous program was put back at " + target);
    else
        Say(error + " (the previous program is kept as " + backup + ")");
}

// Moves (or, across file systems, copies and removes) or copies the new file
// to the place it will be started from.
bool Install(const std::string& newFile, const std::string& destination, bool keepNewFile,
             std::string& error)
{
    if (keepNewFile)
        return CopyFileReplacing(newFile, destination, error);
    if (!RenameFile(newFile, destination, error)) {
        // The work folder often lies on another file system than the
        // program's folder; then the move is a copy and a removal.
        if (!LastRenameCrossedFileSystems() || !CopyFileReplacing(newFile, destination, error))
            return false;
    }
    std::string ignored;
    RemoveName(newFile, ignored);  // in case anything of that name is left
    return true;
}

int Start(const std::string& program, const std::string& parameters)
{
    std::vector<std::string> argv{program};
    if (!IsBlank(parameters))
        for (auto& p : SplitParameters(parameters))
            argv.push_back(std::move(p));
    std::string error;
    if (!StartProcess(argv, error)) {
        Say(error);
        return 4;
    }
    return 0;
}

}  // namespace

int Run(const std::vector<std::string>& args)
{
    if (args.size() < 3) {
        Say("usage: Upgrader TARGET NEWFILE RUN [MODE DELAY PARAMETERS PID WAIT] - nothing done");
        return 1;
    }
    const std::string target = Arg(args, 1);
    const std::string newFile = Arg(args, 2);
    const std::string runPath = Arg(args, 3);
    const bool keepNewFile = Arg(args, 4) == "notdel";  // letter case counts
    const long long delayMs = ReadNumber(Arg(args, 5));
    const std::string parameters = Arg(args, 6);
    const long long pid = ReadNumber(Arg(args, 7));
    const bool wait = ReadNumber(Arg(args, 8)) == 1;

    if (wait && pid > 0) {
        Say("waiting for process " + std::to_string(pid) + " to end");
        if (!WaitForProcessEnd(pid, kProcessPollMs, kProcessWaitLimitMs))
            Say("process " + std::to_string(pid) + " still runs; going on");
    }
    if (delayMs > 0)
        SleepMs(delayMs < kDelayLimitMs ? delayMs : kDelayLimitMs);

    if (!IsRegularFile(target) || !IsRegularFile(newFile)) {
        Say("nothing replaced: " + (IsRegularFile(target) ? newFile : target) + " is not a file");
        return 1;
    }
    // The same name in another letter case is taken as the same file: then
    // there is nothing to install and the program is only started again.
    if (SameTextIgnoringAsciiCase(target, newFile))
        return Start(runPath, parameters);

    std::string error;
    const std::string backup = target + ".bak";
    if (NameExists(backup)) {
        MakeOwnerWritable(backup);
        if (!RemoveName(backup, error))
            Say(error);
    }
    MakeOwnerWritable(target);
    bool movedAside = false;
    for (int attempt = 1; attempt <= kRenameAttempts && !movedAside; ++attempt) {
        movedAside = RenameFile(target, backup, error);
        if (!movedAside && attempt < kRenameAttempts)
            SleepMs(kRenamePauseMs);
    }
    if (!movedAside) {
        Say(error + " - gave up after " + std::to_string(kRenameAttempts) +
            " attempts; the program was left as it was");
        return 2;
    }
    std::string ignored;
    RemoveName(target, ignored);  // in case anything of that name is left

    MakeOwnerWritable(newFile);
    // Never delete the new file itself when it is also the place to start.
    if (runPath != newFile) {
        if (IsRegularFile(runPath)) {
            MakeOwnerWritable(runPath);
            if (!RemoveName(runPath, error))
                Say(error);
        }
        if (!Install(newFile, runPath, keepNewFile, error)) {
            Say(error);
            RestoreBackup(backup, target);
            return 3;
        }
    }
    // A download rarely carries the execute permission.
    if (!MakeOwnerExecutable(runPath, error)) {
        Say(error);
        RestoreBackup(backup, target);
        return 3;
    }
    return Start(runPath, parameters);
}

}  // namespace kemsa::upgrader

int main(int argc, char** argv)
{
    try {
        std::vector<std::string> args;
        for (int i = 1; i < argc; ++i)
            args.emplace_back(argv[i]);
        return kemsa::upgrader::Run(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Upgrader: stopped: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Upgrader: stopped by an unexpected error\n");
    }
    return 5;
}
