#include "update/signature.h"

#include "build_settings.h"

#include <QFile>

#include <sodium.h>

#include <array>

namespace kemsa {
namespace {

bool DecodePublicKey(std::string_view hex,
                     std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>& key)
{
    if (hex.size() != 2 * key.size())
        return false;
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0)
        return false;
    return length == key.size() && end == hex.data() + hex.size();
}

bool ReadSignature(const QString& path, std::array<unsigned char, crypto_sign_BYTES>& signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != qint64(signature.size()))
        return false;
    return file.read(reinterpret_cast<char*>(signature.data()), qint64(signature.size())) ==
           qint64(signature.size());
}

}  // namespace

bool VerifyBuildSignature(const QString& buildPath, const QString& signaturePath,
                          std::string_view publicKeyHex)
{
    if (sodium_init() < 0)
        return false;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!DecodePublicKey(publicKeyHex, key) || !ReadSignature(signaturePath, signature))
        return false;

    QFile build(buildPath);
    if (!build.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = build.size();
    if (size == 0) {
        static const unsigned char kNothing = 0;
        return crypto_sign_verify_detached(signature.data(), &kNothing, 0, key.data()) == 0;
    }
    // Mapped rather than read: a build of tens of megabytes costs no copy.
    // Where mapping is refused, one read of the file is the fallback.
    if (const uchar* mapped = build.map(0, size)) {
        const bool ok =
            crypto_sign_verify_detached(signature.data(), mapped, quint64(size), key.data()) == 0;
        build.unmap(const_cast<uchar*>(mapped));
        return ok;
    }
    const QByteArray bytes = build.readAll();
    if (bytes.size() != size)
        return false;
    return crypto_sign_verify_detached(signature.data(),
                                       reinterpret_cast<const unsigned char*>(bytes.constData()),
                                       quint64(bytes.size()), key.data()) == 0;
}

bool VerifyBuildWithPublisherKey(const QString& buildPath, const QString& signaturePath)
{
    return VerifyBuildSignature(buildPath, signaturePath, build::kUpdatePubkey);
}

}  // namespace kemsa
