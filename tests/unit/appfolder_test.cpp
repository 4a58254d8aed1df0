// The application folder: KEMSA_HOME, else a portable executable folder,
// else the user's data folder, made owner-only.
#include "app/appfolder.h"

#include "update/replaceable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include <sys/stat.h>

namespace kemsa {
namespace {

// Sets (or, with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<QString> value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

int Mode(const QString& folder)
{
    struct stat st {};
    return stat(QFile::encodeName(folder).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Each case sets KEMSA_HOME and XDG_DATA_HOME, asks for the folder and checks that exactly the
// expected path exists afterwards; HOME stays the same for all cases.
TEST(ApplicationFolder, ChosenInOrderAndMadeOwnerOnly)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString t = tmp.path();
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/portable")));
    ASSERT_TRUE(QDir().mkpath(t + QStringLiteral("/home")));
    const QString portableExe = t + QStringLiteral("/portable/kemsa");
    // Where the system installs programs: never a portable folder, even for
    // root, who may write it.
    const QString installedExe = QStringLiteral("/usr/bin/kemsa");
    // The installed-program cases rely on /usr/bin counting as a system folder; if it does not on
    // this machine, the test stops here rather than failing case by case.
    ASSERT_TRUE(IsSystemInstallFolder(QStringLiteral("/usr/bin")))
        << "the test expects root's /usr/bin";
    // A link's own folder counts, not its target's.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin/env"), t + QStringLiteral("/portable/link")));

    struct Case {
        const char* name;
        QString exe;
        std::optional<QString> kemsaHome, xdg;
        QString expected;
        // When made is false, the folder already exists before the call: either the portable
        // folder or one an earlier case created. So the case order in the table matters.
        bool made;  // the folder is new and must be owner-only
    };
    const Case cases[] = {
        {"KEMSA_HOME wins over a portable folder", portableExe, t + QStringLiteral("/kh/data"),
         t + QStringLiteral("/xdg"), t + QStringLiteral("/kh/data/"), true},
        {"KEMSA_HOME for an installed program", installedExe, t + QStringLiteral("/kh2"),
         std::nullopt, t + QStringLiteral("/kh2/"), true},
        {"empty KEMSA_HOME counts as unset", portableExe, QString(), t + QStringLiteral("/xdg"),
         t + QStringLiteral("/portable/"), false},
        {"a writable folder is portable", portableExe, std::nullopt, std::nullopt,
         t + QStringLiteral("/portable/"), false},
        {"a link in a writable folder", t + QStringLiteral("/portable/link"), std::nullopt,
         std::nullopt, t + QStringLiteral("/portable/"), false},
        {"installed, XDG_DATA_HOME set", installedExe, std::nullopt, t + QStringLiteral("/xdg"),
         t + QStringLiteral("/xdg/kemsa/"), true},
        {"installed, XDG_DATA_HOME unset", installedExe, std::nullopt, std::nullopt,
         t + QStringLiteral("/home/.local/share/kemsa/"), true},
        {"installed, XDG_DATA_HOME relative", installedExe, std::nullopt,
         QStringLiteral("rel/data"), t + QStringLiteral("/home/.local/share/kemsa/"), false},
    };
    // HOME points into the temporary folder, so the fallback $HOME/.local/share/kemsa is created
    // there and never in the real home.
    const ScopedEnv home("HOME", t + QStringLiteral("/home"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These are declared inside the loop, so both variables get their old values back before
        // the next case sets them again.
        const ScopedEnv kemsaHome("KEMSA_HOME", c.kemsaHome);
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        // Checked before the call: a folder that should be new must not exist yet, and one that
        // should be reused must exist already.
        ASSERT_EQ(QFileInfo::exists(c.expected), !c.made);
        QString error;
        // The result ends in '/'. On failure the error text is shown next to the wrong path.
        EXPECT_EQ(ApplicationFolder(c.exe, &error), c.expected) << error.toStdString();
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        if (c.made) {
            EXPECT_EQ(Mode(c.expected), 0700);
        }
    }
    // .local did not exist before the "unset" case, and it must get mode 0700 too, not only the
    // last folder of the path.
    EXPECT_EQ(Mode(t + QStringLiteral("/home/.local")), 0700) << "missing parents too";
    // This is checked against the current working directory: a relative XDG_DATA_HOME must be
    // ignored, not created relative to it.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("rel"))) << "a relative XDG_DATA_HOME is unused";
}

TEST(ApplicationFolder, AnExistingFolderKeepsItsModeAndOneThatCannotBeMadeIsReported)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString shared = tmp.filePath(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkdir(shared));
    // This gives mode 0750, so the test can tell whether the call changes the mode of a folder
    // that already exists.
    ASSERT_TRUE(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ExeOwner | QFile::ReadGroup |
                                                  QFile::ExeGroup));
    {
        const ScopedEnv kemsaHome("KEMSA_HOME", shared);
        // An existing KEMSA_HOME is returned with '/' appended, and its mode stays 0750. Only
        // folders the call creates are made owner-only.
        EXPECT_EQ(ApplicationFolder(QStringLiteral("/usr/bin/kemsa")), shared + QLatin1Char('/'));
        EXPECT_EQ(Mode(shared), 0750);
    }
    // A file where a folder should be: nothing can be made there.
    const QString file = tmp.filePath(QStringLiteral("file"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    // There are two ways to fail: a path below a regular file, and the file's own path. Each must
    // give an empty result and an error that names the file.
    for (const QString& home : {file + QStringLiteral("/sub"), file}) {
        SCOPED_TRACE(home.toStdString());
        const ScopedEnv kemsaHome("KEMSA_HOME", home);
        QString error;
        EXPECT_TRUE(ApplicationFolder(QStringLiteral("/usr/bin/kemsa"), &error).isEmpty());
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
    }
}

TEST(SystemInstallFolder, OnlyRootsFoldersUnderTheSystemPrefixes)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // This link has to be resolved, while for an executable path the link's own folder counts, as
    // the first test shows.
    ASSERT_TRUE(QFile::link(QStringLiteral("/usr/bin"), tmp.filePath(QStringLiteral("bin"))));
    EXPECT_TRUE(IsSystemInstallFolder(QStringLiteral("/usr/bin")));
    EXPECT_TRUE(IsSystemInstallFolder(tmp.filePath(QStringLiteral("bin"))))
        << "a link to a system folder is one";
    // The path is normalised first, so ".." does not hide a system prefix.
    EXPECT_TRUE(IsSystemInstallFolder(QStringLiteral("/usr/../usr/lib")));
    EXPECT_FALSE(IsSystemInstallFolder(tmp.path()));
    // A path that does not exist is refused even though it lies under a system prefix.
    EXPECT_FALSE(IsSystemInstallFolder(QStringLiteral("/usr/bin/no-such-folder")));
}

}  // namespace
}  // namespace kemsa
