// The upgrader's sequence. It runs after the application has asked to close:
// it waits for the application's process to end, keeps the old executable as
// "<target>.bak", installs the new build in its place and starts it. When it
// cannot, it puts the old executable back and starts that again, so the user
// is never left without a program.
//
// Arguments, in order (as the application's hand-over writes them):
//   1 target: the file to replace (a link is followed; the link stays)
//   2 new file   3 the path to start afterwards (the path the user started
//   the program by, e.g. a link to 1, so its application folder stays the
//   same)   4 mode ("notdel" copies, anything else moves)   5 delay in ms
//   6 parameter text   7 process id of the application   8 wait flag (1: wait
//   for process 7 to end)   9 optional: the work folder to remove when done;
//   taken only when it is the folder the upgrader runs from and holds the
//   new file
//
// A program started again after a failed install gets KEMSA_UPDATE_FAILED in
// its environment (see handover.h): that run installs nothing, so it cannot
// hand the same build over again and again.
//
// Exit status (nobody is required to read it; it is there for people and
// tests): 0 done, 1 too few arguments (nothing done), 2 nothing installed
// (a file missing, or the old executable could not be moved aside) and the
// old program started again, 3 the new build could not be installed or
// started: the old executable was put back and started again, 4 no program
// could be started.
#include "handover.h"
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
// network file system; after it the upgrader gives up with nothing changed
// and starts the old program again, marked so that it does not hand the
// same build over at once.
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

// Moves (or, across file systems, copies and removes) or copies the new file
// into the target's place.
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

bool Start(const std::string& program, const std::string& parameters, bool installFailed)
{
    std::vector<std::string> argv{program};
    if (!IsBlank(parameters))
        for (auto& p : SplitParameters(parameters))
            argv.push_back(std::move(p));
    const std::string failed = "1";
    const auto environment = WithVariable(CurrentEnvironment(), handover::kInstallFailedVariable,
                                          installFailed ? &failed : nullptr);
    std::string error;
    if (StartProcess(argv, environment, error))
        return true;
    Say(error);
    return false;
}

// The work folder named by argument 9 when it is this upgrader's to remove:
// the folder it runs from, which also holds the new file. Decided before
// anything moves (the new file leaves the folder when it is installed).
std::string RemovableWorkFolder(const std::string& given, const std::string& newFile)
{
    if (IsBlank(given))
        return {};
    const std::string folder = RealPath(given);
    if (folder.empty() || folder != OwnFolder() || folder != RealPath(FolderOf(newFile))) {
        Say("the folder " + given + " is left alone: the upgrader and the new file are not in it");
        return {};
    }
    return folder;
}

class Sequence {
public:
    Sequence(std::string target, std::string runPath, std::string parameters,
             std::string workFolder)
        : target_(std::move(target)), runPath_(std::move(runPath)),
          parameters_(std::move(parameters)), workFolder_(std::move(workFolder))
    {
    }

    // Done: the work folder goes (its files are no longer needed: the new
    // build was moved or copied out of it) and the program starts. When it
    // was just `installed` and does not start, it is no better than none:
    // the kept executable goes back.
    int StartNew(bool installed)
    {
        RemoveWorkFolder();
        if (Start(runPath_, parameters_, false))
            return 0;
        if (!installed)
            return 4;
        RestoreBackup();
        return StartOld(3);
    }

    // Not installed: the old program, in place again, starts marked.
    int StartOld(int status)
    {
        RemoveWorkFolder();
        if (Start(runPath_, parameters_, true))
            return status;
        // The path the user started may be what failed (a broken link).
        if (runPath_ != target_ && Start(target_, parameters_, true))
            return status;
        return 4;
    }

    // Puts the kept executable back under the target's name.
    void RestoreBackup()
    {
        std::string error;
        if (RenameFile(Backup(), target_, error))
            Say("the previous program was put back at " + target_);
        else
            Say(error + " (the previous program is kept as " + Backup() + ")");
    }

    std::string Backup() const { return target_ + ".bak"; }

private:
    void RemoveWorkFolder()
    {
        std::string error;
        if (!workFolder_.empty() && !RemoveFolderWithFiles(workFolder_, error))
            Say(error);
        workFolder_.clear();
    }

    const std::string target_, runPath_, parameters_;
    std::string workFolder_;
};

}  // namespace

int Run(const std::vector<std::string>& args)
{
    if (args.size() < 3) {
        Say("usage: Upgrader TARGET NEWFILE RUN [MODE DELAY PARAMETERS PID WAIT WORKFOLDER] - "
            "nothing done");
        return 1;
    }
    // The file a link names is what gets replaced; the link itself stays.
    const std::string resolved = RealPath(Arg(args, 1));
    const std::string target = resolved.empty() ? Arg(args, 1) : resolved;
    const std::string newFile = Arg(args, 2);
    const std::string runPath = Arg(args, 3);
    const bool keepNewFile = Arg(args, 4) == "notdel";  // letter case counts
    const long long delayMs = ReadNumber(Arg(args, 5));
    const std::string parameters = Arg(args, 6);
    const long long pid = ReadNumber(Arg(args, 7));
    const bool wait = ReadNumber(Arg(args, 8)) == 1;
    Sequence sequence(target, runPath, parameters, RemovableWorkFolder(Arg(args, 9), newFile));

    if (wait && pid > 0) {
        Say("waiting for process " + std::to_string(pid) + " to end");
        if (!WaitForProcessEnd(pid, kProcessPollMs, kProcessWaitLimitMs))
            Say("process " + std::to_string(pid) + " still runs; going on");
    }
    if (delayMs > 0)
        SleepMs(delayMs < kDelayLimitMs ? delayMs : kDelayLimitMs);

    if (!IsRegularFile(target) || !IsRegularFile(newFile)) {
        Say("nothing replaced: " + (IsRegularFile(target) ? newFile : target) + " is not a file");
        return sequence.StartOld(2);
    }
    // The same name in another letter case is taken as the same file: then
    // there is nothing to install and the program is only started again.
    if (SameTextIgnoringAsciiCase(target, newFile))
        return sequence.StartNew(false);

    std::string error;
    const std::string backup = sequence.Backup();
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
            " attempts; the previous program is started again");
        return sequence.StartOld(2);
    }
    std::string ignored;
    RemoveName(target, ignored);  // in case anything of that name is left

    MakeOwnerWritable(newFile);
    // A download rarely carries the execute permission, and one made in a
    // private folder is the owner's alone: the new program gets the old
    // one's permissions.
    if (!Install(newFile, target, keepNewFile, error) || !TakeModeOf(backup, target, error)) {
        Say(error);
        sequence.RestoreBackup();
        return sequence.StartOld(3);
    }
    return sequence.StartNew(true);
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
