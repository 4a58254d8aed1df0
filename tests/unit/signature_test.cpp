// Signed builds: a key pair and a signature made by the publisher's tool
// (sign-build, built beside this test), checked by the program's routine.
#include "update/signature.h"

#include "support/testutil.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace kemsa {
namespace {

using test::ReadBytes;
using test::WriteBytes;

QString SignBuildTool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sign-build");
}

test::RunResult SignBuild(const QStringList& args)
{
    return test::RunProcess(SignBuildTool(), args, 30000);
}

std::string TrimmedKey(const QString& path)
{
    std::string hex = ReadBytes(path);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
        hex.pop_back();
    return hex;
}

// A publisher key pair, a second unrelated key, and a signed build of a few
// hundred kilobytes, all in a temporary folder of the test's own.
class SignedBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QFileInfo::exists(SignBuildTool())) << "build the sign-build target";
        ASSERT_EQ(SignBuild({"keygen", Path("pub.hex"), Path("secret.key")}).exitCode, 0);
        ASSERT_EQ(SignBuild({"keygen", Path("other.hex"), Path("other.key")}).exitCode, 0);
        key_ = TrimmedKey(Path("pub.hex"));
        otherKey_ = TrimmedKey(Path("other.hex"));

        std::string bytes;
        for (int i = 0; i < 300000; ++i)
            bytes.push_back(char((i * 131 + i / 7) & 0xFF));
        ASSERT_TRUE(WriteBytes(build_, bytes));
        ASSERT_EQ(SignBuild({"sign", Path("secret.key"), build_}).exitCode, 0);
        ASSERT_EQ(ReadBytes(sig_).size(), 64u);
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    bool Verify(std::string_view key) const { return VerifyBuildSignature(build_, sig_, key); }

    QTemporaryDir dir_;
    QString build_ = Path("exetempup.tmp");
    QString sig_ = build_ + QLatin1String(kSignatureSuffix);
    std::string key_, otherKey_;
};

TEST_F(SignedBuild, GoodSignatureVerifies)
{
    EXPECT_TRUE(Verify(key_));
    EXPECT_EQ(SignBuild({"verify", Path("pub.hex"), build_}).exitCode, 0);
}

TEST_F(SignedBuild, KeyIsCheckedStrictly)
{
    struct Case {
        const char* what;
        std::string key;
        bool accepted;
    };
    std::string upper = key_;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string nonHex = key_;
    nonHex[10] = 'g';
    const Case cases[] = {
        {"upper-case digits of the right key", upper, true},
        {"another publisher's key", otherKey_, false},
        {"empty key", "", false},
        {"one digit short", key_.substr(1), false},
        {"one digit too many", key_ + "0", false},
        {"a line end after the digits", key_ + "\n", false},
        {"a character that is no hex digit", nonHex, false},
        {"half the key", key_.substr(0, 32), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Verify(c.key), c.accepted) << c.what;
}

TEST_F(SignedBuild, AnyChangeToBuildOrSignatureFails)
{
    const std::string build = ReadBytes(build_);
    const std::string sig = ReadBytes(sig_);
    auto flipped = [](std::string bytes, size_t at) {
        bytes[at] = char(bytes[at] ^ 0x01);
        return bytes;
    };
    struct Case {
        const char* what;
        std::function<bool()> spoil;  // writes the spoiled files
    };
    const Case cases[] = {
        {"first build byte flipped", [&] { return WriteBytes(build_, flipped(build, 0)); }},
        {"middle build byte flipped",
         [&] { return WriteBytes(build_, flipped(build, build.size() / 2)); }},
        {"last build byte flipped",
         [&] { return WriteBytes(build_, flipped(build, build.size() - 1)); }},
        {"a byte appended to the build", [&] { return WriteBytes(build_, build + '\0'); }},
        {"build truncated", [&] { return WriteBytes(build_, build.substr(0, build.size() - 1)); }},
        {"first signature byte flipped", [&] { return WriteBytes(sig_, flipped(sig, 0)); }},
        {"last signature byte flipped", [&] { return WriteBytes(sig_, flipped(sig, 63)); }},
        {"signature truncated", [&] { return WriteBytes(sig_, sig.substr(0, 63)); }},
        {"signature followed by a line end", [&] { return WriteBytes(sig_, sig + '\n'); }},
        {"signature empty", [&] { return WriteBytes(sig_, ""); }},
        {"signature missing", [&] { return QFile::remove(sig_); }},
        {"build missing", [&] { return QFile::remove(build_); }},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(build_, build) && WriteBytes(sig_, sig));
        ASSERT_TRUE(Verify(key_)) << "restored files must verify before: " << c.what;
        ASSERT_TRUE(c.spoil()) << c.what;
        EXPECT_FALSE(Verify(key_)) << c.what;
        EXPECT_EQ(SignBuild({"verify", Path("pub.hex"), build_}).exitCode, 1) << c.what;
    }
}

TEST_F(SignedBuild, SignatureOfAnotherKeyFails)
{
    ASSERT_EQ(SignBuild({"sign", Path("other.key"), build_}).exitCode, 0);
    EXPECT_FALSE(Verify(key_));
    EXPECT_TRUE(Verify(otherKey_));
}

TEST_F(SignedBuild, BuiltInKeyRefusesABuildSignedByAnotherKey)
{
    // The key made here is fresh, so whatever key this program was built
    // with (none, by default), it is not this one.
    EXPECT_FALSE(VerifyBuildWithPublisherKey(build_, sig_));
}

TEST_F(SignedBuild, EmptyBuildCanBeSignedAndChecked)
{
    ASSERT_TRUE(WriteBytes(build_, ""));
    EXPECT_FALSE(Verify(key_)) << "the old signature belongs to other bytes";
    ASSERT_EQ(SignBuild({"sign", Path("secret.key"), build_}).exitCode, 0);
    EXPECT_TRUE(Verify(key_));
}

TEST_F(SignedBuild, SecretKeyIsOwnerOnlyAndNeverOverwritten)
{
    const QFileInfo secret(Path("secret.key"));
    EXPECT_EQ(secret.size(), 64);
    EXPECT_EQ(secret.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string before = ReadBytes(Path("secret.key"));
    const test::RunResult again = SignBuild({"keygen", Path("new.hex"), Path("secret.key")});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(ReadBytes(Path("secret.key")), before);
}

TEST_F(SignedBuild, ToolRejectsUsageErrors)
{
    EXPECT_EQ(SignBuild({}).exitCode, 2);
    EXPECT_EQ(SignBuild({"frobnicate", Path("a"), Path("b")}).exitCode, 2);
    EXPECT_EQ(SignBuild({"sign", Path("pub.hex"), build_}).exitCode, 2)
        << "a public key file is no secret key";
}

}  // namespace
}  // namespace kemsa
