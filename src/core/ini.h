// INI files with the rules of the Windows profile functions.
//
// IniDocument holds a whole file in memory and keeps every line it does not
// touch byte for byte (comments, blank lines, unknown keys and sections, the
// original line ends). IniFile offers single-key access on top of it: each
// call reads the file; each write rewrites it atomically (a temporary file in
// the same folder renamed over the old one) while holding a lock file, so a
// crash never leaves half a file and two running copies never lose each
// other's keys.
//
// Rules: section and key names match without regard to ASCII case (after
// trimming); a read value is trimmed of bytes <= 32 and loses one pair of
// enclosing double or single quotes; the first matching section and key win;
// a write replaces the value of an existing key in place, else appends the key
// after the last non-blank line of its section, else appends the section at
// the end of the file; written lines end in CR LF.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kemsa {

class IniDocument {
public:
    IniDocument();
    ~IniDocument();
    IniDocument(const IniDocument&);
    IniDocument& operator=(const IniDocument&);
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;

    // Parses bytes (CRLF, LF or CR line ends; anything else is kept as it is).
    static IniDocument Parse(std::string_view bytes);
    // The file's bytes: untouched lines as they were read, new lines with CR LF.
    std::string Serialize() const;

    // The trimmed, unquoted value, or std::nullopt when the key is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string Value(std::string_view section, std::string_view key, std::string_view def) const;

    // Returns false (and changes nothing) when the section or key name is
    // unusable (empty after trimming, holding CR, LF or 0, a key holding '=',
    // a section holding ']'). CR, LF and 0 bytes in a value become blanks so
    // that the value cannot break the line structure.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    bool HasSection(std::string_view section) const;
    // Section names in file order (first occurrence of each, as written).
    std::vector<std::string> Sections() const;
    // Key names of the (first) section, in file order.
    std::vector<std::string> Keys(std::string_view section) const;
    // Removes every section of that name with all its lines.
    void EraseSection(std::string_view section);
    // Removes the key's line (first match) from the section.
    void EraseKey(std::string_view section, std::string_view key);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

namespace IniFile {

// Reads and parses the whole file; an unreadable or missing file gives an
// empty document and `*ok` false.
IniDocument Load(const QString& path, bool* ok = nullptr);

// Single-key read: the value, or `def` when the key or the file is missing.
std::string Read(const QString& path, std::string_view section, std::string_view key,
                 std::string_view def);

// Locks the file, loads it, lets `edit` change the document and, when the
// bytes changed, writes it back atomically. The file is created when missing.
// Returns false when the lock, the read or the write failed or `edit`
// returned false; the old file is then left as it was.
bool Update(const QString& path, const std::function<bool(IniDocument&)>& edit);

// Single-key write through Update.
bool Write(const QString& path, std::string_view section, std::string_view key,
           std::string_view value);

// Writes the document's bytes atomically under the lock (replacing the file).
bool Save(const QString& path, const IniDocument& doc);

}  // namespace IniFile

}  // namespace kemsa
