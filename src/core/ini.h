// INI files with the rules of the Windows profile functions.
//
// IniDocument holds a whole file in memory and keeps every line it does not
// touch byte for byte (comments, blank lines, unknown keys and sections, the
// original line ends). IniFile offers single-key access on top of it: each
// call reads the file; each write rewrites it atomically (a temporary file in
// the same folder renamed over the old one) while holding the lock (see
// filelock.h), so a crash never leaves half a file and two running copies
// never lose each other's keys. Where the folder takes no new file but the
// file itself may be written (a shared folder), the file is rewritten in
// place under the same lock, as the Windows functions always do.
//
// Rules: section and key names match without regard to ASCII case (after
// trimming); a read value is trimmed of bytes <= 32 and loses one pair of
// enclosing double or single quotes; the first matching section and key win;
// a write replaces the value of an existing key in place, else appends the key
// after the last non-blank line of its section, else appends the section at
// the end of the file; written lines end in CR LF.
//
// A write is refused (and changes nothing) unless the key then reads back
// exactly as written: a value with leading or trailing blanks, or one that a
// reader would unquote, is written between double quotes, which the reader
// removes again; a value holding CR, LF or 0, a key holding '=' or starting
// with ';' or making the line look like a "[section]" header, a section name
// holding ']' are refused.
//
// Encodings: a file without a byte-order mark is CP949. A file that starts
// with a byte-order mark is a Unicode file, read as Windows reads one: its
// names and values are converted to CP949 for the program (a character
// without a CP949 form reads as '?'). A UTF-8 file (EF BB BF) is written in
// UTF-8 and keeps its mark; values that would not come back the same through
// Unicode are refused. A UTF-16 file (FF FE or FE FF) is read but never
// written: every write to one fails, with a warning on the kemsa.files
// logging category, and leaves it as it is.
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
    enum class Encoding { Cp949, Utf8, Utf16Le, Utf16Be };

    IniDocument();
    ~IniDocument();
    IniDocument(const IniDocument&);
    IniDocument& operator=(const IniDocument&);
    IniDocument(IniDocument&&) noexcept;
    IniDocument& operator=(IniDocument&&) noexcept;

    // Parses bytes (CRLF, LF or CR line ends; anything else is kept as it is),
    // after a byte-order mark in the encoding it names.
    static IniDocument Parse(std::string_view bytes);
    // The file's bytes: untouched lines as they were read, new lines with
    // CR LF, a byte-order mark as it was read.
    std::string Serialize() const;

    Encoding FileEncoding() const;
    // False for a UTF-16 document, which no call changes.
    bool IsWritable() const;

    // The trimmed, unquoted value, or std::nullopt when the key is absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string Value(std::string_view section, std::string_view key, std::string_view def) const;

    // Returns false (and changes nothing) when the key would not read back
    // as written (see the rules above) or the document is not writable.
    // Names are written trimmed; a value that already reads back as `value`
    // leaves its line's bytes alone.
    bool SetValue(std::string_view section, std::string_view key, std::string_view value);

    bool HasSection(std::string_view section) const;
    // Section names in file order (first occurrence of each, as written).
    std::vector<std::string> Sections() const;
    // Key names of the (first) section, in file order.
    std::vector<std::string> Keys(std::string_view section) const;
    // Removes every section of that name with all its lines (not in a UTF-16
    // document).
    void EraseSection(std::string_view section);
    // Removes the key's line (first match) from the section (not in a UTF-16
    // document).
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
// bytes changed, writes it back atomically (in place when the folder takes no
// new file). The file is created when missing. Returns false when the lock,
// the read or the write failed, the file is UTF-16 or `edit` returned false;
// the old file is then left as it was.
bool Update(const QString& path, const std::function<bool(IniDocument&)>& edit);

// Single-key write through Update.
bool Write(const QString& path, std::string_view section, std::string_view key,
           std::string_view value);

// Writes the document's bytes atomically under the lock (replacing the file),
// or in place as Update does. Refused for a UTF-16 document or file.
bool Save(const QString& path, const IniDocument& doc);

}  // namespace IniFile

}  // namespace kemsa
