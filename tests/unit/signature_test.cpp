// What the update trusts: release manifests and information files signed by
// the publisher's tool (sign-build, built beside this test), checked by the
// program's routines.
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

// The tests expect sign-build in the same folder as the test executable. SetUp asserts that it
// exists before running it.
QString SignBuildTool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/sign-build");
}

test::RunResult SignBuild(const QStringList& args)
{
    // Only exitCode is compared below. The tests expect 0 for success, 1 for a failed verification
    // and 2 for a refused command or usage error.
    return test::RunProcess(SignBuildTool(), args, 30000);
}

std::string TrimmedKey(const QString& path)
{
    // Trailing CR and LF are removed so the key is only its digits. KeyIsCheckedStrictly shows
    // that a key with a line end after it is refused, so an untrimmed key would fail every
    // verification.
    std::string hex = ReadBytes(path);
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r'))
        hex.pop_back();
    return hex;
}

std::string Flipped(std::string bytes, size_t at)
{
    // Flips the lowest bit of one byte, for example '1' (0x31) becomes '0' (0x30). `at` must be
    // below the size, because operator[] does no bounds check.
    bytes[at] = char(bytes[at] ^ 0x01);
    return bytes;
}

// A publisher key pair, a second unrelated key, a build of a few hundred
// kilobytes with its release manifest, and a signed information file, all in
// a temporary folder of the test's own.
class Signed : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The steps are ordered: both key pairs first, then the build and its manifest, then the
        // information file, since release and sign-info both read secret.key.
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QFileInfo::exists(SignBuildTool())) << "build the sign-build target";
        ASSERT_EQ(SignBuild({"keygen", Path("pub.hex"), Path("secret.key")}).exitCode, 0);
        // A second, unrelated pair that every "foreign key" case below relies on.
        ASSERT_EQ(SignBuild({"keygen", Path("other.hex"), Path("other.key")}).exitCode, 0);
        key_ = TrimmedKey(Path("pub.hex"));
        otherKey_ = TrimmedKey(Path("other.hex"));
        const std::string secret = ReadBytes(Path("secret.key"));
        // The file size is checked before copying into the fixed 64-byte array, so a longer file
        // cannot write past its end.
        ASSERT_EQ(secret.size(), secret_.size());
        std::copy(secret.begin(), secret.end(), secret_.begin());

        // Makes 300000 repeatable bytes. For example, i = 7 gives (917 + 1) & 0xFF = 150.
        for (int i = 0; i < 300000; ++i)
            build_.push_back(char((i * 131 + i / 7) & 0xFF));
        ASSERT_TRUE(WriteBytes(buildPath_, build_));
        // Builds the release manifest with VER1 20261201 and VER2 093000, written beside the build
        // under kManifestSuffix.
        ASSERT_EQ(
            SignBuild({"release", Path("secret.key"), buildPath_, "20261201", "093000"}).exitCode,
            0);
        manifest_ = ReadBytes(buildPath_ + QLatin1String(kManifestSuffix));

        ASSERT_TRUE(WriteBytes(infoPath_, info_));
        // The information file is signed on its own. Its signature goes to a separate file of
        // exactly 64 bytes.
        ASSERT_EQ(SignBuild({"sign-info", Path("secret.key"), infoPath_}).exitCode, 0);
        infoSignature_ = ReadBytes(infoPath_ + QLatin1String(kSignatureSuffix));
        ASSERT_EQ(infoSignature_.size(), 64u);
    }

    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    // `body` as a manifest file with a good signature of the given kind.
    std::string SignedAs(SignedKind kind, const std::string& body) const
    {
        // The signature is made for the given kind, so the same body can be signed as the wrong
        // kind to test that kinds are kept apart.
        return SignedManifestFile(body, SignDocument(kind, body, secret_));
    }
    // Returns the manifest text up to the SIGNATURE= line. If that line is missing, find gives
    // npos and the whole text is returned.
    std::string Body() const { return manifest_.substr(0, manifest_.find("SIGNATURE=")); }

    // dir_ is declared before buildPath_ and infoPath_, so it is constructed first and Path() can
    // use it in their initializers.
    QTemporaryDir dir_;
    QString buildPath_ = Path("kemsa");
    QString infoPath_ = Path("kemsaup.ini");
    std::string key_, otherKey_, build_, manifest_, infoSignature_;
    // Uses CR LF line ends. The signature covers these exact bytes.
    std::string info_ = "[INFO]\r\nXROIP=127.0.0.1\r\nXROPORT=9400\r\n";
    // Filled from secret.key in SetUp. Holds zeros until then.
    std::array<unsigned char, 64> secret_{};
};

TEST_F(Signed, ReleaseManifestNamesItsBuildAndVerifies)
{
    const auto manifest = VerifyManifest(manifest_, key_);
    ASSERT_TRUE(manifest.has_value()) << manifest_;
    // VER1 and VER2 come back as integers. "093000" becomes 93000, so the leading zero is not
    // kept.
    EXPECT_EQ(manifest->date, 20261201);
    EXPECT_EQ(manifest->time, 93000);
    EXPECT_EQ(manifest->size, int64_t(build_.size()));
    const auto hashed = HashFile(buildPath_);
    ASSERT_TRUE(hashed.has_value());
    // The second member of HashFile's result is the hash text that the manifest's sha256 field is
    // compared with.
    EXPECT_EQ(manifest->sha256, hashed->second);
    // The well-known SHA-256 of "abc" pins the hash to the standard one, as
    // the manifest writes it.
    ASSERT_TRUE(WriteBytes(Path("abc"), "abc"));
    const auto abc = HashFile(Path("abc"));
    ASSERT_TRUE(abc.has_value());
    // The probe has only sha256 set. The test checks that ManifestBody writes it in lower case as
    // its own line ending in "\n".
    ReleaseManifest probe;
    probe.sha256 = abc->second;
    EXPECT_NE(ManifestBody(probe).find(
                  "SHA256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n"),
              std::string::npos);

    // Compares the build on disk with the verified manifest.
    EXPECT_TRUE(FileMatchesManifest(buildPath_, *manifest));
    EXPECT_EQ(SignBuild({"verify", Path("pub.hex"), buildPath_}).exitCode, 0);
    // The tool accepts the release with the matching public key and exits 1 with the unrelated
    // one.
    EXPECT_EQ(SignBuild({"verify", Path("other.hex"), buildPath_}).exitCode, 1);
}

TEST_F(Signed, KeyIsCheckedStrictly)
{
    struct Case {
        const char* what;
        std::string key;
        bool accepted;
    };
    // Upper-case hex digits of the right key must be accepted.
    std::string upper = key_;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string nonHex = key_;
    // Replaces the digit at index 10 with 'g', keeping the length right so that only the character
    // check can refuse it.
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
    for (const Case& c : cases) {
        // Each key goes through both the manifest check and the information-file check, so both
        // must follow the same key rules.
        EXPECT_EQ(VerifyManifest(manifest_, c.key).has_value(), c.accepted) << c.what;
        EXPECT_EQ(VerifySigned(SignedKind::UpdateInformation, info_, infoSignature_, c.key),
                  c.accepted)
            << c.what;
    }
}

// Every manifest here but the first carries a good signature of the
// publisher's over its own text: the format alone must refuse it.
TEST_F(Signed, MalformedOrForeignManifestsAreRefused)
{
    const std::string body = Body();
    // Replaces the first occurrence of `from` in a copy of the body. If `from` is missing, a
    // failure naming the missing text is recorded.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string b = body;
        const size_t at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return b.replace(at, from.size(), to);
    };
    // The 64 characters after "SHA256=", which is 7 characters long.
    const std::string sha = body.substr(body.find("SHA256=") + 7, 64);
    std::string upperSha = sha;
    for (char& c : upperSha)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string crlf;
    // Turns every "\n" into "\r\n". The result has the same fields but a different byte form.
    for (const char c : body)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::string good = SignedAs(SignedKind::ReleaseManifest, body);
    // The body re-signed by SignedAs is accepted, so each refusal below comes from the case's own
    // change.
    ASSERT_TRUE(VerifyManifest(good, key_).has_value());
    // The 128 hex digits after "SIGNATURE=", which is 10 characters long.
    const std::string sigHex = good.substr(good.find("SIGNATURE=") + 10, 128);
    std::string upperSig = sigHex;
    for (char& c : upperSig)
        c = char(std::toupper(static_cast<unsigned char>(c)));

    struct Case {
        const char* what;
        std::string file;
    };
    // Examples: replacing "VER1=2026" with "VER1=026" leaves 7 digits ("0261201"), and "SIZE=0"
    // puts a zero in front of the real size. The last long case appends kMaxManifestSize newlines,
    // which makes the file too long whatever its content.
    const Case cases[] = {
        {"signed by another key",
         SignedManifestFile(body, SignDocument(SignedKind::ReleaseManifest, body,
                                               [&] {
                                                   // This lambda is called on the spot. It reads
                                                   // other.key into an array of the secret key's size.
                                                   std::array<unsigned char, 64> other{};
                                                   const std::string o =
                                                       ReadBytes(Path("other.key"));
                                                   std::copy(o.begin(), o.end(), other.begin());
                                                   return other;
                                               }()))},
        {"an information file's signature over the same text",
         SignedAs(SignedKind::UpdateInformation, body)},
        {"another format version",
         SignedAs(SignedKind::ReleaseManifest,
                  replaced("kemsa-release-manifest 1", "kemsa-release-manifest 2"))},
        {"no kind line", SignedAs(SignedKind::ReleaseManifest, body.substr(body.find('\n') + 1))},
        {"CR LF line ends", SignedAs(SignedKind::ReleaseManifest, crlf)},
        {"VER1 of 7 digits",
         SignedAs(SignedKind::ReleaseManifest, replaced("VER1=2026", "VER1=026"))},
        {"VER2 with a sign", SignedAs(SignedKind::ReleaseManifest, replaced("VER2=0", "VER2=+"))},
        {"SIZE with a leading zero",
         SignedAs(SignedKind::ReleaseManifest, replaced("SIZE=", "SIZE=0"))},
        {"SIZE negative", SignedAs(SignedKind::ReleaseManifest, replaced("SIZE=", "SIZE=-"))},
        {"SIZE of 19 digits",
         SignedAs(SignedKind::ReleaseManifest,
                  replaced("SIZE=" + std::to_string(build_.size()), "SIZE=1000000000000000000"))},
        {"SHA256 in capitals", SignedAs(SignedKind::ReleaseManifest, replaced(sha, upperSha))},
        {"SHA256 one digit short",
         SignedAs(SignedKind::ReleaseManifest, replaced(sha, sha.substr(1)))},
        {"SHA256 with a non-hex digit",
         SignedAs(SignedKind::ReleaseManifest, replaced(sha, "g" + sha.substr(1)))},
        {"fields out of order",
         SignedAs(SignedKind::ReleaseManifest,
                  replaced("VER1=20261201\nVER2=093000\n", "VER2=093000\nVER1=20261201\n"))},
        {"signature in capitals", good.substr(0, good.find("SIGNATURE=") + 10) + upperSig + "\n"},
        {"signature byte flipped", Flipped(good, good.size() - 2)},
        {"no line end after the signature", good.substr(0, good.size() - 1)},
        {"a line after the signature", good + "X=1\n"},
        {"longer than a manifest may be", good + std::string(kMaxManifestSize, '\n')},
        {"empty", ""},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(VerifyManifest(c.file, key_).has_value()) << c.what << "\n" << c.file;
}

TEST_F(Signed, InformationFileSignatureCoversExactlyItsBytes)
{
    EXPECT_TRUE(VerifySigned(SignedKind::UpdateInformation, info_, infoSignature_, key_));
    EXPECT_EQ(SignBuild({"verify", Path("pub.hex"), infoPath_}).exitCode, 0);
    struct Case {
        const char* what;
        std::string info, signature;
    };
    // A release-manifest signature over the information file's exact bytes. It must not pass as an
    // information-file signature.
    const std::string manifestKind = SignDocument(SignedKind::ReleaseManifest, info_, secret_);
    // Flipped(info_, 10) changes the 'O' of "XROIP" into 'N'. Index 63 is the signature's last
    // byte.
    const Case cases[] = {
        {"a byte of the file changed", Flipped(info_, 10), infoSignature_},
        {"a line added", info_ + "DOMAIN=x.example\r\n", infoSignature_},
        {"a signature byte flipped", info_, Flipped(infoSignature_, 63)},
        {"signature followed by a line end", info_, infoSignature_ + "\n"},
        {"signature truncated", info_, infoSignature_.substr(0, 63)},
        {"a manifest's signature over the same bytes", info_, manifestKind},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(VerifySigned(SignedKind::UpdateInformation, c.info, c.signature, key_))
            << c.what;
    }
    // The changed bytes are written to disk as well, so the tool's own verify is checked against
    // the same change.
    ASSERT_TRUE(WriteBytes(infoPath_, Flipped(info_, 10)));
    EXPECT_EQ(SignBuild({"verify", Path("pub.hex"), infoPath_}).exitCode, 1);
}

TEST_F(Signed, BuildThatIsNotTheManifestsIsRefused)
{
    const auto manifest = VerifyManifest(manifest_, key_);
    ASSERT_TRUE(manifest.has_value());
    struct Case {
        const char* what;
        std::function<bool()> spoil;
    };
    const Case cases[] = {
        {"first byte flipped", [&] { return WriteBytes(buildPath_, Flipped(build_, 0)); }},
        {"last byte flipped",
         [&] { return WriteBytes(buildPath_, Flipped(build_, build_.size() - 1)); }},
        {"a byte appended", [&] { return WriteBytes(buildPath_, build_ + '\0'); }},
        {"truncated", [&] { return WriteBytes(buildPath_, build_.substr(0, build_.size() - 1)); }},
        {"missing", [&] { return QFile::remove(buildPath_); }},
    };
    // Each case first restores the original build and confirms it matches. Every spoil therefore
    // starts from a good file.
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteBytes(buildPath_, build_));
        ASSERT_TRUE(FileMatchesManifest(buildPath_, *manifest)) << c.what;
        // spoil returns whether writing or removing worked, so a failed setup is not taken for a
        // refusal.
        ASSERT_TRUE(c.spoil()) << c.what;
        EXPECT_FALSE(FileMatchesManifest(buildPath_, *manifest)) << c.what;
        // The tool must refuse each spoiled build as well as the library.
        EXPECT_EQ(SignBuild({"verify", Path("pub.hex"), buildPath_}).exitCode, 1) << c.what;
    }
}

TEST_F(Signed, BuiltInKeyRefusesWhatAnotherKeySigned)
{
    // The key made here is fresh, so whatever key this program was built
    // with, it is not this one.
    EXPECT_FALSE(VerifyManifest(manifest_, PublisherKey()).has_value());
    EXPECT_FALSE(
        VerifySigned(SignedKind::UpdateInformation, info_, infoSignature_, PublisherKey()));
}

TEST_F(Signed, SecretKeyIsOwnerOnlyAndNeverOverwritten)
{
    const QFileInfo secret(Path("secret.key"));
    EXPECT_EQ(secret.size(), 64);
    // The effective user's bits are masked out, and the remaining bits must be exactly ReadOwner |
    // WriteOwner, so no group or other permission is set.
    EXPECT_EQ(secret.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string before = ReadBytes(Path("secret.key"));
    // keygen aimed at an existing secret key exits 2. The check below shows the file's bytes are
    // unchanged.
    const test::RunResult again = SignBuild({"keygen", Path("new.hex"), Path("secret.key")});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(ReadBytes(Path("secret.key")), before);
}

TEST_F(Signed, ToolRejectsUsageErrors)
{
    const QString secret = Path("secret.key");
    struct Case {
        const char* what;
        QStringList args;
    };
    // The VER1 and VER2 cases fail only on digit count or on a non-digit: "2026120" has 7 digits
    // and "93000" has 5.
    const Case cases[] = {
        {"nothing", {}},
        {"unknown command", {"frobnicate", Path("a"), Path("b")}},
        {"a public key file is no secret key", {"sign-info", Path("pub.hex"), infoPath_}},
        {"VER1 of 7 digits", {"release", secret, buildPath_, "2026120", "093000"}},
        {"VER2 of 5 digits", {"release", secret, buildPath_, "20261201", "93000"}},
        {"VER1 not a number", {"release", secret, buildPath_, "2026120x", "093000"}},
        {"release without VER2", {"release", secret, buildPath_, "20261201"}},
        {"no such build", {"release", secret, Path("none"), "20261201", "093000"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SignBuild(c.args).exitCode, 2) << c.what;
    // Every refused release, including those on the same build, left SetUp's manifest byte for
    // byte as it was.
    EXPECT_EQ(ReadBytes(buildPath_ + QLatin1String(kManifestSuffix)), manifest_)
        << "a refused release leaves the manifest as it was";
}

}  // namespace
}  // namespace kemsa
