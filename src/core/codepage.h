// Conversion between the program's CP949 byte strings and Unicode, used only at
// the edges: widgets, file names, command-line arguments, terminal output.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace kemsa {

// CP949 bytes -> Unicode. Undecodable bytes become U+FFFD.
QString FromCp949(std::string_view bytes);
// Unicode -> CP949; std::nullopt when a character has no CP949 form.
std::optional<std::string> ToCp949(const QString& text);
// Unicode -> CP949 for text read from elsewhere that must be handed on
// whatever it holds: a character without a CP949 form becomes '?' (as the
// system's own conversion for programs of a code page puts its default
// character there).
std::string ToCp949Replacing(const QString& text);
// Strict UTF-8 -> CP949; std::nullopt on malformed UTF-8 or an unmappable character.
std::optional<std::string> Utf8ToCp949(std::string_view utf8);
// CP949 -> UTF-8 (undecodable bytes become U+FFFD).
std::string Cp949ToUtf8(std::string_view bytes);
// For the program's own Korean literals, which are written in UTF-8 in the
// sources: the CP949 form (characters without one become '?').
std::string Ks(std::string_view utf8Literal);

}  // namespace kemsa
