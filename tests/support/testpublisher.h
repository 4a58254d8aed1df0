// What the tests' publisher serves: tests/fixtures/update-key is the key the
// test build trusts (scripts/build.sh asan), so what is signed here passes
// the real program's checks.
#pragma once

#include "update/signature.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace kemsa::test {

inline std::array<unsigned char, 64> TestPublisherSecret()
{
    std::array<unsigned char, 64> secret{};
    QFile file(QStringLiteral(KEMSA_FIXTURES_DIR "/update-key/secret.key"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (bytes.size() == qsizetype(secret.size()))
            std::copy(bytes.begin(), bytes.end(), secret.begin());
    }
    return secret;
}

// The signature served beside an information file.
inline std::string TestPublisherInfoSignature(const std::string& info)
{
    return SignDocument(SignedKind::UpdateInformation, info, TestPublisherSecret());
}

// The signed release manifest of `build` as release `date` `time`.
inline std::string TestPublisherManifest(const std::string& build, int32_t date, int32_t time)
{
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("build")));
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(build.data(), qint64(build.size())) != qint64(build.size()))
        return {};
    file.close();
    const auto hashed = HashFile(file.fileName());
    if (!hashed)
        return {};
    ReleaseManifest manifest;
    manifest.date = date;
    manifest.time = time;
    manifest.size = hashed->first;
    manifest.sha256 = hashed->second;
    const std::string body = ManifestBody(manifest);
    return SignedManifestFile(
        body, SignDocument(SignedKind::ReleaseManifest, body, TestPublisherSecret()));
}

}  // namespace kemsa::test
