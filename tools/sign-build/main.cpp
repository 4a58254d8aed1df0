// sign-build: the publisher's side of the signed update.
//
//   sign-build keygen PUBLIC.hex SECRET.key   new key pair; the secret file is
//                                             readable by its owner only
//   sign-build sign SECRET.key FILE           writes FILE.sig (64 bytes)
//   sign-build verify PUBLIC.hex FILE         exit 0 when FILE.sig is good, 1 if not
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

namespace {

constexpr int kUsage = 2;

int Usage()
{
    std::fputs("usage: sign-build keygen PUBLIC.hex SECRET.key\n"
               "       sign-build sign SECRET.key FILE\n"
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

int Sign(const QString& secretPath, const QString& buildPath)
{
    SecretKey secret;
    QFile secretFile(secretPath);
    if (!secretFile.open(QIODevice::ReadOnly) || secretFile.size() != qint64(secret.bytes.size()) ||
        secretFile.read(reinterpret_cast<char*>(secret.bytes.data()), secret.bytes.size()) !=
            qint64(secret.bytes.size()))
        return Fail("not a secret key file", secretPath);

    QFile build(buildPath);
    if (!build.open(QIODevice::ReadOnly))
        return Fail("cannot read", buildPath);
    const QByteArray bytes = build.readAll();
    if (bytes.size() != build.size())
        return Fail("cannot read", buildPath);

    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(bytes.constData()),
                         quint64(bytes.size()), secret.bytes.data());

    const QString signaturePath = buildPath + QLatin1String(kemsa::kSignatureSuffix);
    QSaveFile out(signaturePath);
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(reinterpret_cast<const char*>(signature.data()), signature.size()) !=
            qint64(signature.size()) ||
        !out.commit())
        return Fail("cannot write", signaturePath);
    return 0;
}

int Verify(const QString& publicPath, const QString& buildPath)
{
    QFile publicFile(publicPath);
    if (!publicFile.open(QIODevice::ReadOnly))
        return Fail("cannot read", publicPath);
    // The file holds the hex digits and a line end, as keygen writes it.
    const QByteArray hex = publicFile.read(4096).trimmed();
    const bool good =
        kemsa::VerifyBuildSignature(buildPath, buildPath + QLatin1String(kemsa::kSignatureSuffix),
                                    std::string_view(hex.constData(), size_t(hex.size())));
    std::puts(good ? "good signature" : "BAD signature");
    return good ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    if (sodium_init() < 0) {
        std::fputs("sign-build: libsodium cannot start\n", stderr);
        return kUsage;
    }
    const QString command = QString::fromLocal8Bit(argv[1]);
    const QString first = QString::fromLocal8Bit(argv[2]);
    const QString second = QString::fromLocal8Bit(argv[3]);
    if (command == QLatin1String("keygen"))
        return Keygen(first, second);
    if (command == QLatin1String("sign"))
        return Sign(first, second);
    if (command == QLatin1String("verify"))
        return Verify(first, second);
    return Usage();
}
