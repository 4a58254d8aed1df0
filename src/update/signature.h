// Checking that a downloaded build comes from its publisher: an Ed25519
// detached signature over the whole file, served beside the build with
// ".sig" appended to its address.
#pragma once

#include <QString>

#include <string_view>

namespace kemsa {

// Appended to a build's address (and file name) to name its signature.
inline constexpr char kSignatureSuffix[] = ".sig";

// True only when `signaturePath` holds exactly one 64-byte Ed25519 signature
// of the whole of `buildPath` by the key `publicKeyHex` (64 hex digits, either
// letter case, nothing else). Every doubt is false: a missing or unreadable
// file, a signature of another length, an empty or malformed key.
bool VerifyBuildSignature(const QString& buildPath, const QString& signaturePath,
                          std::string_view publicKeyHex);

// The same with the publisher key built into this program (build setting
// KEMSA_UPDATE_PUBKEY). A program built without a key accepts no build.
bool VerifyBuildWithPublisherKey(const QString& buildPath, const QString& signaturePath);

}  // namespace kemsa
