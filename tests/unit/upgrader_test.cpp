// Runs the real upgrader executable in a folder of its own. The old and the
// new build are small shell scripts that print which one they are, the path
// they were started by and the install-failed mark, then their arguments:
// starting them by their path (no shell in between) is what the upgrader
// must do, and the output comes back through the standard output they
// inherit, so reading that output to its end waits for the upgrader and the
// started program alike.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Build(const std::string& name)
{
    return "#!/bin/sh\n"
           "echo \"" +
           name +
           " $0 mark=${KEMSA_UPDATE_FAILED-}\"\n"
           "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";
}
const std::string kOldBuild = Build("old");
const std::string kNewBuild = Build("new");
constexpr time_t kReleaseStamp = 1577934245;  // the stamp the download was given

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void Write(const std::string& path, const std::string& bytes, mode_t mode)
{
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// What a build prints when started through `path` with `args`; `mark` is
// the install-failed mark in its environment.
std::string Started(const std::string& build, const std::string& path,
                    const std::vector<std::string>& args = {}, const std::string& mark = "")
{
    std::string out = build + " " + path + " mark=" + mark + "\n";
    for (const auto& a : args)
        out += "[" + a + "]\n";
    return out;
}

std::string ReadToEnd(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

// One run of the upgrader with its standard output and error on pipes.
class UpgraderRun {
public:
    explicit UpgraderRun(const std::vector<std::string>& args,
                         const std::string& exe = KEMSA_UPGRADER_EXE)
    {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv{const_cast<char*>(exe.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~UpgraderRun()
    {
        if (pid_ > 0)
            Finish();
    }

    // Reads standard error until `text` shows (false if it ended first).
    bool ErrorShows(const std::string& text)
    {
        char buffer[256];
        while (err.find(text) == std::string::npos) {
            const ssize_t n = read(err_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            err.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    // Reads both outputs to their end (the started program shares them) and
    // collects the upgrader's exit status.
    int Finish()
    {
        out += ReadToEnd(out_);
        err += ReadToEnd(err_);
        close(out_);
        close(err_);
        int status = 0;
        const pid_t pid = pid_;
        pid_ = -1;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::string out, err;

private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
};

// A process that runs until Release(): stands in for the closing application.
class Application {
public:
    Application()
    {
        int p[2];
        if (pipe2(p, O_CLOEXEC) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            char c;
            close(p[1]);
            while (read(p[0], &c, 1) < 0 && errno == EINTR) {
            }
            _exit(0);
        }
        close(p[0]);
        release_ = p[1];
    }
    ~Application() { Release(); }
    pid_t Pid() const { return pid_; }
    void Release()
    {
        if (release_ >= 0) {
            close(release_);
            release_ = -1;
            int status;
            waitpid(pid_, &status, 0);
        }
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

class UpgraderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kemsa-upgrader-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(mkdir(Work().c_str(), 0700), 0);
        Write(Target(), kOldBuild, 0755);
        Write(NewFile(), kNewBuild, 0600);  // as downloaded: private, not executable
        const timespec times[2] = {{kReleaseStamp, 0}, {kReleaseStamp, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, NewFile().c_str(), times, 0), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Work() const { return dir_ + "/work"; }
    std::string Target() const { return dir_ + "/kemsa"; }
    std::string Backup() const { return Target() + ".bak"; }
    std::string NewFile() const { return Work() + "/kemsa-new"; }

    // The arguments in the order the application's hand-over writes them.
    std::vector<std::string> Args(const std::string& mode = "del",
                                  const std::string& parameter = " ", const std::string& pid = "0",
                                  const std::string& wait = "0") const
    {
        return {Target(), NewFile(), Target(), mode, "0", parameter, pid, wait};
    }

    void ExpectInstalled(bool newFileStays) const
    {
        EXPECT_EQ(Read(Target()), kNewBuild);
        EXPECT_EQ(Read(Backup()), kOldBuild);
        EXPECT_EQ(fs::exists(NewFile()), newFileStays);
        struct stat st {};
        ASSERT_EQ(stat(Target().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u) << "the old program's permissions";
        EXPECT_EQ(st.st_mtim.tv_sec, kReleaseStamp);
    }
    void ExpectUntouched() const
    {
        EXPECT_EQ(Read(Target()), kOldBuild);
        EXPECT_EQ(Read(NewFile()), kNewBuild);
    }

    std::string dir_;
};

TEST_F(UpgraderTest, FewerThanThreeArgumentsDoNothing)
{
    for (const auto& args :
         std::vector<std::vector<std::string>>{{}, {Target()}, {Target(), NewFile()}}) {
        UpgraderRun run(args);
        EXPECT_EQ(run.Finish(), 1) << args.size();
        EXPECT_EQ(run.out, "") << "nothing may be started";
        ExpectUntouched();
        EXPECT_FALSE(fs::exists(Backup()));
    }
}

struct ReplaceCase {
    const char* mode;
    bool readOnlyOldBackup;
    bool newFileStays;
};

class UpgraderReplaceTest : public UpgraderTest,
                            public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(UpgraderReplaceTest, KeepsBackupInstallsAndStarts)
{
    const auto& c = GetParam();
    if (c.readOnlyOldBackup)
        Write(Backup(), "older build\n", 0444);
    UpgraderRun run(Args(c.mode));
    EXPECT_EQ(run.Finish(), 0) << run.err;
    ExpectInstalled(c.newFileStays);
    EXPECT_EQ(run.out, Started("new", Target()));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, UpgraderReplaceTest,
    ::testing::Values(ReplaceCase{"del", false, false}, ReplaceCase{"del", true, false},
                      ReplaceCase{"notdel", true, true},
                      ReplaceCase{"NotDel", false, false},  // letter case counts
                      ReplaceCase{"", false, false}));

struct ParameterCase {
    const char* text;
    std::vector<std::string> argv;
};

class UpgraderParameterTest : public UpgraderTest,
                              public ::testing::WithParamInterface<ParameterCase> {};

// Target and new file the same: nothing to install, the program is started
// with the parameter text split into its arguments.
TEST_P(UpgraderParameterTest, StartsWithSplitParameters)
{
    Write(Target(), kNewBuild, 0755);
    UpgraderRun run({Target(), Target(), Target(), "del", "0", GetParam().text, "0", "0"});
    EXPECT_EQ(run.Finish(), 0) << run.err;
    EXPECT_EQ(run.out, Started("new", Target(), GetParam().argv));
    EXPECT_FALSE(fs::exists(Backup()));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UpgraderParameterTest,
    ::testing::Values(ParameterCase{" ", {}}, ParameterCase{"", {}}, ParameterCase{" \t ", {}},
                      ParameterCase{"a b", {"a", "b"}}, ParameterCase{"  a \t b  ", {"a", "b"}},
                      ParameterCase{"\"x y\" z", {"x y", "z"}},
                      ParameterCase{"a\"b c\"d", {"ab cd"}}, ParameterCase{"\"\" x", {"", "x"}},
                      ParameterCase{"C:\\dir\\f", {"C:\\dir\\f"}},
                      // No shell sees the text: its signs stay as they are.
                      ParameterCase{"$HOME;echo `id` 'q'|x>y", {"$HOME;echo", "`id`", "'q'|x>y"}}));

TEST_F(UpgraderTest, EqualPathsInAnotherLetterCaseOnlyStartTheTarget)
{
    Write(Target(), kNewBuild, 0755);
    const std::string other = dir_ + "/KEMSA";
    Write(other, kOldBuild, 0644);
    UpgraderRun run({Target(), other, Target(), "del", "0", "p", "0", "0"});
    EXPECT_EQ(run.Finish(), 0) << run.err;
    EXPECT_EQ(run.out, Started("new", Target(), {"p"}));
    EXPECT_EQ(Read(Target()), kNewBuild);
    EXPECT_EQ(Read(other), kOldBuild);
    EXPECT_FALSE(fs::exists(Backup()));
}

struct WaitCase {
    bool livePid;  // else the process id is 0
    const char* flag;
    bool waits;
};

class UpgraderWaitTest : public UpgraderTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(UpgraderWaitTest, WaitsForTheApplicationOnlyWhenAsked)
{
    const auto& c = GetParam();
    Application app;
    ASSERT_GT(app.Pid(), 0);
    UpgraderRun run(Args("del", " ", c.livePid ? std::to_string(app.Pid()) : "0", c.flag));
    if (c.waits) {
        // The message comes before the wait, and the application still runs:
        // the upgrader cannot have touched anything yet.
        ASSERT_TRUE(run.ErrorShows("waiting for process " + std::to_string(app.Pid())));
        ExpectUntouched();
        EXPECT_FALSE(fs::exists(Backup()));
        app.Release();
    }
    EXPECT_EQ(run.Finish(), 0) << run.err;
    EXPECT_EQ(run.err.find("waiting") != std::string::npos, c.waits) << run.err;
    ExpectInstalled(false);
    EXPECT_EQ(run.out, Started("new", Target()));
}

INSTANTIATE_TEST_SUITE_P(Flags, UpgraderWaitTest,
                         ::testing::Values(WaitCase{true, "1", true}, WaitCase{true, " 1st", true},
                                           WaitCase{true, "0", false}, WaitCase{true, "2", false},
                                           WaitCase{true, "yes", false},
                                           WaitCase{false, "1", false}));

// The README's set-up: the program is started through a link in the
// application folder, and the version was read from the link's target.
TEST_F(UpgraderTest, ReplacesTheLinksTargetAndStartsThroughTheLink)
{
    ASSERT_EQ(mkdir((dir_ + "/app").c_str(), 0700), 0);
    const std::string link = dir_ + "/app/kemsa";
    ASSERT_EQ(symlink(Target().c_str(), link.c_str()), 0);
    UpgraderRun run({link, NewFile(), link, "del", "0", " ", "0", "0"});
    EXPECT_EQ(run.Finish(), 0) << run.err;
    ExpectInstalled(false);
    EXPECT_EQ(fs::read_symlink(link), Target());  // the link itself stays
    EXPECT_FALSE(fs::exists(link + ".bak"));
    EXPECT_EQ(run.out, Started("new", link));
}

struct FailureCase {
    const char* name;
    void (*arrange)(const std::string& target, const std::string& newFile);
    int status;
    const char* said;
};

class UpgraderFailureTest : public UpgraderTest,
                            public ::testing::WithParamInterface<FailureCase> {};

// Whatever keeps the new build from running, the old program ends up in
// place and running again, marked so that it does not hand over at once.
TEST_P(UpgraderFailureTest, StartsTheOldProgramAgainMarked)
{
    const auto& c = GetParam();
    c.arrange(Target(), NewFile());
    UpgraderRun run(Args());
    EXPECT_EQ(run.Finish(), c.status) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(Read(Target()), kOldBuild);
    EXPECT_EQ(run.out, Started("old", Target(), {}, "1"));
}

INSTANTIATE_TEST_SUITE_P(Causes, UpgraderFailureTest,
                         ::testing::Values(
                             // A folder of the backup's name cannot be replaced by a file, so the
                             // old program cannot be moved aside (the rename retries run out).
                             FailureCase{"BackupBlocked",
                                         [](const std::string& target, const std::string&) {
                                             fs::create_directory(target + ".bak");
                                             Write(target + ".bak/keep", "x", 0644);
                                         },
                                         2, "gave up after"},
                             FailureCase{"NewBuildMissing",
                                         [](const std::string&, const std::string& newFile) {
                                             fs::remove(newFile);
                                         },
                                         2, "is not a file"},
                             // Installed, but the system cannot run it: the kept program goes back.
                             FailureCase{"NewBuildDoesNotStart",
                                         [](const std::string&, const std::string& newFile) {
                                             Write(newFile, "not a program\n", 0644);
                                         },
                                         3, "put back"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CleanupCase {
    const char* name;
    bool fromWorkFolder;  // the upgrader runs from the work folder
    bool newFileInWork;   // the new build lies there
    bool installFails;    // the old program is started again instead
    bool folderRemoved;
};

class UpgraderCleanupTest : public UpgraderTest,
                            public ::testing::WithParamInterface<CleanupCase> {};

// The work folder goes once the upgrader is done either way, but only the
// folder it runs from that held the new build.
TEST_P(UpgraderCleanupTest, RemovesOnlyItsOwnWorkFolder)
{
    const auto& c = GetParam();
    const std::string upgrader = Work() + "/Upgrader";
    fs::copy_file(KEMSA_UPGRADER_EXE, upgrader);
    Write(Work() + "/exetempup.tmp.sig", "signature", 0600);
    std::string newFile = NewFile();
    if (!c.newFileInWork) {
        newFile = dir_ + "/kemsa-new";
        fs::rename(NewFile(), newFile);
    }
    if (c.installFails)
        fs::remove(newFile);
    auto args = Args();
    args[1] = newFile;
    args.push_back(Work());
    UpgraderRun run(args, c.fromWorkFolder ? upgrader : KEMSA_UPGRADER_EXE);
    EXPECT_EQ(run.Finish(), c.installFails ? 2 : 0) << run.err;
    EXPECT_EQ(run.out,
              c.installFails ? Started("old", Target(), {}, "1") : Started("new", Target()));
    EXPECT_EQ(fs::exists(Work()), !c.folderRemoved);
    if (!c.folderRemoved) {
        EXPECT_TRUE(fs::exists(Work() + "/exetempup.tmp.sig"));
        EXPECT_NE(run.err.find("left alone"), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, UpgraderCleanupTest,
    ::testing::Values(CleanupCase{"Installed", true, true, false, true},
                      CleanupCase{"OldStartedAgain", true, true, true, true},
                      CleanupCase{"NotItsOwnFolder", false, true, false, false},
                      CleanupCase{"NewBuildElsewhere", true, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
