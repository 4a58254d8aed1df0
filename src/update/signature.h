// What the update trusts: the publisher's Ed25519 key signs two kinds of
// documents, the release manifest (the version, size and SHA-256 of a build)
// and the update information file. Each signature covers a context text that
// names its kind followed by the document, so a signature of one kind never
// verifies as the other.
//
// The release manifest is served beside the build, at the build's address
// with ".manifest" appended: at most kMaxManifestSize bytes of ASCII text,
// every line ended by LF, exactly these lines in this order:
//
//   kemsa-release-manifest 1
//   VER1=yyyymmdd                 8 digits
//   VER2=hhmmss                   6 digits
//   SIZE=n                        the build's size in bytes, decimal
//   SHA256=<64 lower-case hex>    the build's SHA-256
//   SIGNATURE=<128 lower-case hex> over the five lines above (with the context)
//
// The information file's signature is served at its address with ".sig"
// appended: exactly 64 bytes.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kemsa {

// Appended to the information file's address (and file name) to name its
// signature.
inline constexpr char kSignatureSuffix[] = ".sig";
// Appended to a build's address (and file name) to name its manifest.
inline constexpr char kManifestSuffix[] = ".manifest";
// A manifest is read up to this many bytes; a longer one is refused.
inline constexpr int64_t kMaxManifestSize = 1024;
// The exact size of a detached signature.
inline constexpr int64_t kSignatureSize = 64;
// The manifest's first line: its kind and format version.
inline constexpr char kManifestKindLine[] = "kemsa-release-manifest 1";

enum class SignedKind { ReleaseManifest, UpdateInformation };

struct ReleaseManifest {
    int32_t date = 0;  // VER1
    int32_t time = 0;  // VER2
    int64_t size = 0;
    std::array<unsigned char, 32> sha256{};
    bool operator==(const ReleaseManifest&) const = default;
};

// The publisher key built into this program (KEMSA_UPDATE_PUBKEY); empty in
// a build without one, which trusts nothing.
std::string_view PublisherKey();

// True only when `signature` is exactly one 64-byte Ed25519 signature of
// `document` as a document of `kind`, by `publicKeyHex` (64 hex digits,
// either letter case, nothing else). Every doubt is false.
bool VerifySigned(SignedKind kind, std::string_view document, std::string_view signature,
                  std::string_view publicKeyHex);

// The 64-byte signature of `document` as a document of `kind` (the
// publisher's tool). `secretKey` holds libsodium's 64-byte secret key.
std::string SignDocument(SignedKind kind, std::string_view document,
                         const std::array<unsigned char, 64>& secretKey);

// The manifest's text without its signature line, and the whole served file.
std::string ManifestBody(const ReleaseManifest& manifest);
std::string SignedManifestFile(std::string_view body, std::string_view signature);

// The manifest when `file` is a well-formed manifest whose signature
// verifies with `publicKeyHex`; nothing otherwise.
std::optional<ReleaseManifest> VerifyManifest(std::string_view file, std::string_view publicKeyHex);

// The size and SHA-256 of the file at `path`, read in pieces; nothing when
// it cannot be read whole.
std::optional<std::pair<int64_t, std::array<unsigned char, 32>>> HashFile(const QString& path);

// True when the file at `path` has the manifest's size and SHA-256.
bool FileMatchesManifest(const QString& path, const ReleaseManifest& manifest);

}  // namespace kemsa
