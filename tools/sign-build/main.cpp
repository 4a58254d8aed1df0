// sign-build: the publisher's side of the signed update.
//
//   sign-build keygen PUBLIC.hex SECRET.key   new key pair; the secret file is
//                                             readable by its owner only
//   sign-build release SECRET.key BUILD VER1 VER2
//                                             writes BUILD.manifest: the signed
//                                             release manifest of BUILD
//   sign-build sign-info SECRET.key kemsaup.ini
//                                             writes kemsaup.ini.sig (64 bytes)
//   sign-build verify PUBLIC.hex FILE         exit 0 when FILE.manifest verifies
//                                             and matches FILE (or, without a
//                                             manifest, FILE.sig signs FILE), 1 if not
//
// Exit 2 for a usage error or a file that cannot be read or written. The
// secret key never reaches the terminal.
#include "update/signature.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr int kUsage = 2;

int Usage()
{
    std::fputs("usage: sign-build keygen PUBLIC.hex SECRET.key\n"
               "       sign-build release SECRET.key BUILD VER1 VER2\n"
               "       sign-build sign-info SECRET.key INFOFILE\n"
               "       sign-build verify PUBLIC.hex FILE\n",
               stderr);
    return kUsage;
}

int Fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "sign-build: %s: %s\n", what, path.toLocal8Bit().constData());
    return kUsage;
}

// Secret key bytes that are wiped when they go out of scope.
struct SecretKey {
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> bytes{};
    ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

int Keygen(const QString& publicPath, const QString& secretPath)
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    SecretKey secret;
    crypto_sign_keypair(publicKey.data(), secret.bytes.data());

    // Created with owner-only permissions in the same call, and never over an
    // existing file: an old key keeps whatever permissions it had.
    QFile secretFile(secretPath);
    if (!secretFile.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return Fail("cannot create the secret key file (it must not exist yet)", secretPath);
    if (secretFile.write(reinterpret_cast<const char*>(secret.bytes.data()), secret.bytes.size()) !=
            qint64(secret.bytes.size()) ||
        !secretFile.flush()) {
        secretFile.close();
        secretFile.remove();
        return Fail("cannot write the secret key", secretPath);
    }
    secretFile.close();

    std::array<char, 2 * crypto_sign_PUBLICKEYBYTES + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), publicKey.data(), publicKey.size());
    QSaveFile publicFile(publicPath);
    if (!publicFile.open(QIODevice::WriteOnly)) {
        QFile::remove(secretPath);
        return Fail("cannot write the public key", publicPath);
    }
    publicFile.write(hex.data(), qint64(std::strlen(hex.data())));
    publicFile.write("\n", 1);
    if (!publicFile.commit()) {
        QFile::remove(secretPath);
        return Fail("cannot write the public key", publicPath);
    }
    return 0;
}

bool ReadSecret(const QString& secretPath, SecretKey& secret)
{
    QFile secretFile(secretPath);
    return secretFile.open(QIODevice::ReadOnly) &&
           secretFile.size() == qint64(secret.bytes.size()) &&
           secretFile.read(reinterpret_cast<char*>(secret.bytes.data()), secret.bytes.size()) ==
               qint64(secret.bytes.size());
}

bool WriteWhole(const QString& path, const std::string& bytes)
{
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) &&
           out.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()) && out.commit();
}

bool IsDigits(const QString& text, int count)
{
    if (text.size() != count)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

int Release(const QString& secretPath, const QString& buildPath, const QString& date,
            const QString& time)
{
    if (!IsDigits(date, 8) || !IsDigits(time, 6)) {
        std::fputs("sign-build: VER1 is 8 digits (yyyymmdd), VER2 is 6 digits (hhmmss)\n", stderr);
        return kUsage;
    }
    SecretKey secret;
    if (!ReadSecret(secretPath, secret))
        return Fail("not a secret key file", secretPath);
    const auto hashed = kemsa::HashFile(buildPath);
    if (!hashed)
        return Fail("cannot read", buildPath);

    kemsa::ReleaseManifest manifest;
    manifest.date = date.toInt();
    manifest.time = time.toInt();
    manifest.size = hashed->first;
    manifest.sha256 = hashed->second;
    const std::string body = kemsa::ManifestBody(manifest);
    const std::string file = kemsa::SignedManifestFile(
        body, kemsa::SignDocument(kemsa::SignedKind::ReleaseManifest, body, secret.bytes));
    const QString manifestPath = buildPath + QLatin1String(kemsa::kManifestSuffix);
    if (!WriteWhole(manifestPath, file))
        return Fail("cannot write", manifestPath);
    return 0;
}

int SignInfo(const QString& secretPath, const QString& infoPath)
{
    SecretKey secret;
    if (!ReadSecret(secretPath, secret))
        return Fail("not a secret key file", secretPath);
    QFile info(infoPath);
    if (!info.open(QIODevice::ReadOnly))
        return Fail("cannot read", infoPath);
    const QByteArray bytes = info.readAll();
    if (bytes.size() != info.size())
        return Fail("cannot read", infoPath);
    const std::string signature = kemsa::SignDocument(
        kemsa::SignedKind::UpdateInformation,
        std::string_view(bytes.constData(), size_t(bytes.size())), secret.bytes);
    const QString signaturePath = infoPath + QLatin1String(kemsa::kSignatureSuffix);
    if (!WriteWhole(signaturePath, signature))
        return Fail("cannot write", signaturePath);
    return 0;
}

// At most `limit` bytes of the file; nothing when it is longer or unreadable.
std::optional<std::string> ReadUpTo(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes.toStdString();
}

// FILE.manifest present: the manifest must verify and match FILE. Otherwise
// FILE is an information file and FILE.sig its signature.
int Verify(const QString& publicPath, const QString& path)
{
    QFile publicFile(publicPath);
    if (!publicFile.open(QIODevice::ReadOnly))
        return Fail("cannot read", publicPath);
    // The file holds the hex digits and a line end, as keygen writes it.
    const QByteArray hexBytes = publicFile.read(4096).trimmed();
    const std::string_view hex(hexBytes.constData(), size_t(hexBytes.size()));
    bool good = false;
    const QString manifestPath = path + QLatin1String(kemsa::kManifestSuffix);
    if (QFile::exists(manifestPath)) {
        const auto text = ReadUpTo(manifestPath, kemsa::kMaxManifestSize);
        const auto manifest = text ? kemsa::VerifyManifest(*text, hex) : std::nullopt;
        good = manifest && kemsa::FileMatchesManifest(path, *manifest);
        std::printf("release manifest: ");
    } else {
        const auto info = ReadUpTo(path, qint64(1) << 20);
        const auto signature =
            ReadUpTo(path + QLatin1String(kemsa::kSignatureSuffix), kemsa::kSignatureSize);
        good = info && signature &&
               kemsa::VerifySigned(kemsa::SignedKind::UpdateInformation, *info, *signature, hex);
        std::printf("information file: ");
    }
    std::puts(good ? "good signature" : "BAD signature");
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    if (sodium_init() < 0) {
        std::fputs("sign-build: libsodium cannot start\n", stderr);
        return kUsage;
    }
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString first = QString::fromLocal8Bit(argv[2]);
    const QString second = QString::fromLocal8Bit(argv[3]);
    if (command == QLatin1String("keygen") && argc == 4)
        return Keygen(first, second);
    if (command == QLatin1String("release") && argc == 6)
        return Release(first, second, QString::fromLocal8Bit(argv[4]),
                       QString::fromLocal8Bit(argv[5]));
    if (command == QLatin1String("sign-info") && argc == 4)
        return SignInfo(first, second);
    if (command == QLatin1String("verify") && argc == 4)
        return Verify(first, second);
    return Usage();
}
