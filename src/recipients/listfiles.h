// The two list files: the main list `listinfo.kms` and a group's user list
// (`*.kul`), both INI text in CP949.
#pragma once

#include "core/ini.h"
#include "recipients/record.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kemsa {

// Reads the main list into `list`. -1 when the file is missing (nothing
// changed), 0 when it names no count, else the number of entries loaded; -2
// after an unexpected failure (entries loaded before it stay). An existing
// file without a description gets the default one written.
int LoadMainList(RecipientList& list, const QString& path);
// Writes the list (count and every entry, in one atomic write that leaves the
// same bytes as writing key by key). An empty list writes nothing. False when
// the file could not be written.
bool SaveMainList(const RecipientList& list, const QString& path);

// Turns a path stored in a list file (CP949, written with '\' on Windows)
// into a file path of this system: relative paths are taken from `exeDir`.
QString StoredPathToFile(std::string_view stored, const QString& exeDir);

// A group's user list bound to its file: the in-memory document keeps every
// section and key the program does not use, so a save loses nothing.
class UserListFile {
public:
    explicit UserListFile(QString exeDir);

    // Binds to `path` (a stored, CP949 path). True when the file exists; then it
    // is loaded into the document. Otherwise an empty document is bound to the
    // path the file would have, and the first save creates it there.
    bool Open(std::string_view path);
    // The entries of the bound document into `list` (which is emptied first:
    // a file without a positive count gives an empty list). Nothing happens
    // when no document is bound.
    void Load(RecipientList& list) const;
    // Writes `list` with the marks given (one per entry, in order; missing
    // marks count as unchecked) and saves the whole document. An empty list
    // writes nothing and returns true. False when the file could not be
    // written; Error() then says why.
    bool Save(const RecipientList& list, const std::vector<bool>& marks);
    void Unbind();

    bool IsBound() const { return bound_; }
    const QString& CurrentFile() const { return currentFile_; }
    const QString& Error() const { return error_; }

private:
    QString exeDir_;
    QString currentFile_;
    IniDocument doc_;
    bool bound_ = false;
    QString error_;
};

}  // namespace kemsa
