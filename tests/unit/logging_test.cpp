// The logging categories' defaults, and what a failure's log line holds.
#include "core/logging.h"
#include "core/myutill.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace kemsa::test {
namespace {

struct Line {
    QtMsgType type;
    std::string category;
    std::string text;
};

std::vector<Line>* captured = nullptr;

void Capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (captured)
        captured->push_back({type, context.category ? context.category : "", text.toStdString()});
}

// Collects the lines logged while it lives.
class LineCapture {
public:
    LineCapture()
    {
        captured = &lines;
        previous_ = qInstallMessageHandler(Capture);
    }
    ~LineCapture()
    {
        qInstallMessageHandler(previous_);
        captured = nullptr;
    }
    std::vector<Line> lines;

private:
    QtMessageHandler previous_;
};

// Without rules from outside, a warning reaches standard error and a debug
// line does not: a category defined without its QtWarningMsg default would
// print every debug line of a command-line run.
TEST(Logging, CategoriesWarnButStayQuietAtDebugByDefault)
{
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        GTEST_SKIP() << "QT_LOGGING_RULES is set";
    const QLoggingCategory* categories[] = {&lcCore(),    &lcCli(),  &lcFiles(),  &lcSettings(),
                                            &lcGateway(), &lcHttp(), &lcUpdate(), &lcUi()};
    for (const QLoggingCategory* category : categories) {
        SCOPED_TRACE(category->categoryName());
        EXPECT_EQ(std::string(category->categoryName()).rfind("kemsa.", 0), 0u);
        EXPECT_TRUE(category->isWarningEnabled());
        EXPECT_FALSE(category->isInfoEnabled());
        EXPECT_FALSE(category->isDebugEnabled());
    }
}

TEST(Logging, CaughtFailureNamesWhatFailedAndWhy)
{
    LineCapture capture;
    try {
        throw std::runtime_error("no space left on device");
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "saving the address book failed",
                  QStringLiteral("/tmp/app/listinfo.kms"));
    }
    try {
        throw 42;
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "the login exchange failed");
        // Off by default: nothing.
        LogCaught(lcGateway(), QtDebugMsg, "a handled outcome");
    }
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_EQ(capture.lines[0].type, QtWarningMsg);
    EXPECT_EQ(capture.lines[0].category, "kemsa.files");
    EXPECT_EQ(capture.lines[0].text,
              "saving the address book failed (" +
                  QDir::toNativeSeparators(QStringLiteral("/tmp/app/listinfo.kms")).toStdString() +
                  "): no space left on device");
    EXPECT_EQ(capture.lines[1].text, "the login exchange failed: an exception of unknown type");
}

// A settings write that fails says which key of which file, never its value
// (a stored password is one).
TEST(Logging, FailedSettingsWriteNamesTheKeyNotTheValue)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("missing-folder/kemsa.ini"));
    LineCapture capture;
    EXPECT_FALSE(WriteIniValue(ini, "SSINFO", "pw", "0a1b2c3d4e5f"));
    ASSERT_FALSE(capture.lines.empty());
    std::string all;
    for (const Line& line : capture.lines)
        all += line.category + ": " + line.text + "\n";
    EXPECT_NE(all.find("kemsa.files: key pw of section [SSINFO] not written to " +
                       QDir::toNativeSeparators(ini).toStdString()),
              std::string::npos)
        << all;
    EXPECT_NE(all.find("does not exist"), std::string::npos) << all;
    EXPECT_EQ(all.find("0a1b2c3d4e5f"), std::string::npos) << all;
}

}  // namespace
}  // namespace kemsa::test
