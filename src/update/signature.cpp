/*
 * Signs and verifies the update's documents with libsodium's Ed25519, and writes and reads the
 * release manifest. Every signature covers Message, the kind's context text followed by the
 * document, so SignDocument and VerifySigned agree byte for byte. VerifyManifest reads the
 * manifest's fixed lines in order with Field, checks their digits and hex, and verifies the
 * signature over the text before the SIGNATURE line before it converts any number.
 * FileMatchesManifest then compares a downloaded build with the manifest's size and SHA-256
 * through HashFile.
 */
#include "update/signature.h"

#include "build_settings.h"

#include <QFile>

#include <sodium.h>

#include <cstdio>
#include <cstring>

namespace kemsa {
namespace {

// Both end in a NUL byte, which neither document's text may start with, so
// no context is a prefix of the other's context plus a document.
std::string_view Context(SignedKind kind)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the trailing NUL inside the view's length; a plain literal converted to
    // a view would stop before it.
    switch (kind) {
    case SignedKind::ReleaseManifest:
        return "kemsa signed release manifest\0"sv;
    case SignedKind::UpdateInformation:
        return "kemsa signed update information\0"sv;
    }
    return {};
}

std::string Message(SignedKind kind, std::string_view document)
{
    std::string message(Context(kind));
    message.append(document);
    return message;
}

bool DecodePublicKey(std::string_view hex,
                     std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>& key)
{
    // Exactly 64 hex digits for the 32-byte key; with no ignore characters the length and end
    // checks together refuse a non-hex character anywhere in the text.
    if (hex.size() != 2 * key.size())
        return false;
    size_t length = 0;
    const char* end = nullptr;
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &length, &end) != 0)
        return false;
    return length == key.size() && end == hex.data() + hex.size();
}

std::string Hex(const unsigned char* bytes, size_t size)
{
    // The extra byte is the NUL that sodium_bin2hex writes; pop_back drops it, leaving just the 2
    // * size lower-case digits.
    std::string out(2 * size + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

bool AllDigits(std::string_view text)
{
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    // An empty value is not a number, so a line such as "SIZE=" is refused.
    return !text.empty();
}

bool LowerHex(std::string_view text, unsigned char* out, size_t size)
{
    // Only lower-case hex is taken here, so the signed text of a manifest has a single spelling.
    if (text.size() != 2 * size)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    size_t length = 0;
    return sodium_hex2bin(out, size, text.data(), text.size(), nullptr, &length, nullptr) == 0 &&
           length == size;
}

// The next LF-ended line "NAME=value" of `text` from `pos`; nothing when the
// line is missing, has another name, or no LF ends it.
std::optional<std::string_view> Field(std::string_view text, size_t& pos, std::string_view name)
{
    const size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // The name must be followed directly by '=': "VER10=..." has "VER1" as its start but '0' after
    // it, and is refused.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != '=')
        return std::nullopt;
    return line.substr(name.size() + 1);
}

int64_t ToNumber(std::string_view digits)
{
    int64_t n = 0;
    // Only fed text that AllDigits accepted and, for SIZE, at most 18 digits: 999999999999999999
    // stays below INT64_MAX, so no overflow.
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

}  // namespace

std::string_view PublisherKey()
{
    return build::kUpdatePubkey;
}

bool VerifySigned(SignedKind kind, std::string_view document, std::string_view signature,
                  std::string_view publicKeyHex)
{
    // A signature of any length other than crypto_sign_BYTES (64) fails before the key is decoded.
    if (sodium_init() < 0 || signature.size() != size_t(crypto_sign_BYTES))
        return false;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
    if (!DecodePublicKey(publicKeyHex, key))
        return false;
    const std::string message = Message(kind, document);
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                       reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.data()) == 0;
}

std::string SignDocument(SignedKind kind, std::string_view document,
                         const std::array<unsigned char, 64>& secretKey)
{
    // Keeps the header's kSignatureSize and the key's 64 bytes tied to libsodium's sizes at build
    // time.
    static_assert(crypto_sign_SECRETKEYBYTES == 64 && crypto_sign_BYTES == kSignatureSize);
    if (sodium_init() < 0)
        return {};
    const std::string message = Message(kind, document);
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secretKey.data());
    return signature;
}

std::string ManifestBody(const ReleaseManifest& m)
{
    char date[16], time[16];
    // Zero-padded, so a time of 93005 is written VER2=093005 and passes VerifyManifest's six-digit
    // check.
    std::snprintf(date, sizeof date, "%08d", int(m.date));
    std::snprintf(time, sizeof time, "%06d", int(m.time));
    return std::string(kManifestKindLine) + "\nVER1=" + date + "\nVER2=" + time +
           "\nSIZE=" + std::to_string(m.size) +
           "\nSHA256=" + Hex(m.sha256.data(), m.sha256.size()) + "\n";
}

std::string SignedManifestFile(std::string_view body, std::string_view signature)
{
    // A 64-byte signature becomes 128 hex digits.
    return std::string(body) + "SIGNATURE=" +
           Hex(reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) + "\n";
}

std::optional<ReleaseManifest> VerifyManifest(std::string_view file, std::string_view publicKeyHex)
{
    // Refused by size before any parsing.
    if (file.size() > size_t(kMaxManifestSize))
        return std::nullopt;
    const std::string_view kind = kManifestKindLine;
    // The first line must be exactly the kind line and its LF.
    if (file.size() <= kind.size() || file.substr(0, kind.size()) != kind ||
        file[kind.size()] != '\n')
        return std::nullopt;
    size_t pos = kind.size() + 1;
    const auto ver1 = Field(file, pos, "VER1");
    const auto ver2 = Field(file, pos, "VER2");
    const auto size = Field(file, pos, "SIZE");
    const auto sha = Field(file, pos, "SHA256");
    // Just past the SHA256 line's LF, so the signed text is the first five lines with their LFs.
    const size_t bodyEnd = pos;
    const auto signatureHex = Field(file, pos, "SIGNATURE");
    // The position must end exactly at the file's end: anything after the signature line refuses
    // the manifest.
    if (!ver1 || !ver2 || !size || !sha || !signatureHex || pos != file.size())
        return std::nullopt;
    // A size of at most 18 digits always fits; no leading zeros, so one
    // manifest has one spelling.
    if (ver1->size() != 8 || !AllDigits(*ver1) || ver2->size() != 6 || !AllDigits(*ver2) ||
        !AllDigits(*size) || size->size() > 18 || (size->size() > 1 && size->front() == '0'))
        return std::nullopt;
    ReleaseManifest m;
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!LowerHex(*sha, m.sha256.data(), m.sha256.size()) ||
        !LowerHex(*signatureHex, signature.data(), signature.size()))
        return std::nullopt;
    if (!VerifySigned(
            SignedKind::ReleaseManifest, file.substr(0, bodyEnd),
            std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
            publicKeyHex))
        return std::nullopt;
    // Eight digits are at most 99999999, which fits int32_t.
    m.date = int32_t(ToNumber(*ver1));
    m.time = int32_t(ToNumber(*ver2));
    m.size = ToNumber(*size);
    return m;
}

std::optional<std::pair<int64_t, std::array<unsigned char, 32>>> HashFile(const QString& path)
{
    if (sodium_init() < 0)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    int64_t total = 0;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        const qint64 n = file.read(chunk.data(), qint64(chunk.size()));
        // A read error gives nothing rather than a hash of part of the file; zero bytes read means
        // the end.
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                                  quint64(n));
        total += n;
    }
    std::array<unsigned char, 32> digest{};
    crypto_hash_sha256_final(&state, digest.data());
    return std::make_pair(total, digest);
}

bool FileMatchesManifest(const QString& path, const ReleaseManifest& manifest)
{
    const auto hashed = HashFile(path);
    // The size is compared first; sodium_memcmp compares the digests in constant time.
    return hashed && hashed->first == manifest.size &&
           sodium_memcmp(hashed->second.data(), manifest.sha256.data(), 32) == 0;
}

}  // namespace kemsa
