#include "recipients/listfiles.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "core/myutill.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace kemsa {

namespace {

constexpr std::string_view kInfoSection = "info";

bool IsExistingFile(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() && !fi.isDir();
}

std::string SectionOf(int position)
{
    return "i" + std::to_string(position);
}

// The positions 1..limit whose section "i<k>" the document holds, ascending.
// A count can claim up to 2^31-1 entries; walking the sections that exist
// instead of every claimed position keeps a damaged count from costing
// billions of lookups, and visits the same sections in the same order.
std::vector<int> EntryPositions(const IniDocument& doc, int32_t limit)
{
    std::vector<int> positions;
    if (limit <= 0)
        return positions;
    for (const std::string& name : doc.Sections()) {
        // Only the canonical spelling "i<k>" (either letter case, no leading
        // zero) is what a lookup of section "i<k>" would find.
        if (name.size() < 2 || name.size() > 11 || (name[0] != 'i' && name[0] != 'I') ||
            name[1] < '1' || name[1] > '9')
            continue;
        int64_t value = 0;
        bool digits = true;
        for (size_t i = 1; i < name.size(); ++i) {
            if (name[i] < '0' || name[i] > '9') {
                digits = false;
                break;
            }
            value = value * 10 + (name[i] - '0');
        }
        if (digits && value <= limit)
            positions.push_back(static_cast<int>(value));
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

// One entry of either list file; none when its name or kind is missing.
std::optional<RecipientRecord> ReadEntry(const IniDocument& doc, int position, bool withMark)
{
    const std::string section = SectionOf(position);
    const std::string name = TrimBytes(doc.Value(section, "name", ""));
    if (name.empty())
        return std::nullopt;
    const std::string att = TrimBytes(doc.Value(section, "att", ""));
    if (att.empty())
        return std::nullopt;
    const std::string info = TrimBytes(doc.Value(section, "info", ""));
    uint8_t chk = 0;
    if (withMark) {
        // Members written before marks existed have no key and count as checked.
        chk = static_cast<uint8_t>(SafeStrToInt(TrimBytes(doc.Value(section, "chk", "1"))) & 0xFF);
    }
    return RecipientRecord::Make(name, SafeStrToInt(att), info, chk);
}

// A name or number as it is stored: an entry is read back trimmed, so it is
// written trimmed (without the quotes that would keep its blanks), and a line
// break pasted into it becomes a blank, as one line holds it.
std::string Stored(std::string_view text)
{
    std::string line(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }, ' ');
    return TrimBytes(line);
}

std::string DefaultDescription()
{
    return Ks("KEMSA 휴대폰 문제메세지 발송 프로그램 << rize >> Ver[") + "1" + "]";
}

// Why writing `file` failed, in words a user can act on.
QString WriteFailure(const QString& file)
{
    return QStringLiteral("Cannot save \"%1\": %2.")
        .arg(QDir::toNativeSeparators(file), FileWriteProblem(file));
}

}  // namespace

int LoadMainList(RecipientList& list, const QString& path)
{
    try {
        if (!IsExistingFile(path)) {
            qCDebug(lcFiles, "no address book at %s", qPrintable(LogPath(path)));
            return -1;
        }
        bool readable = false;
        const IniDocument doc = IniFile::Load(path, &readable);
        if (!readable) {
            qCWarning(lcFiles, "the address book %s cannot be read; the list stays empty",
                      qPrintable(LogPath(path)));
            return -2;
        }

        const std::string descriptionKey = Ks("설명");
        if (TrimBytes(doc.Value(kInfoSection, descriptionKey, "")).empty() &&
            !IniFile::Write(path, kInfoSection, descriptionKey, DefaultDescription()))
            qCWarning(lcFiles, "the address book's description was not written to %s: %s",
                      qPrintable(LogPath(path)), qPrintable(FileWriteProblem(path)));

        const std::string countText = TrimBytes(doc.Value(kInfoSection, "listcount", ""));
        if (countText.empty())
            return 0;
        const int32_t count = SafeStrToInt(countText);
        if (count > 0)
            list.Clear();
        int loaded = 0;
        for (const int position : EntryPositions(doc, count)) {
            const std::optional<RecipientRecord> entry = ReadEntry(doc, position, false);
            if (!entry)
                continue;
            if (list.Add(*entry) < 0)
                return -2;
            ++loaded;
        }
        return loaded;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "reading the address book failed", path);
        return -2;
    }
}

bool SaveMainList(const RecipientList& list, const QString& path)
{
    try {
        if (list.Count() == 0)
            return true;
        // The same keys in the same order as writing them one by one, applied
        // to one document: the same bytes, written once and atomically.
        const bool saved = IniFile::Update(path, [&list](IniDocument& doc) {
            if (!doc.SetValue(kInfoSection, "listcount", std::to_string(list.Count())))
                return false;
            for (int i = 1; i <= list.Count(); ++i) {
                const RecipientRecord& r = *list.Get(i);
                const std::string section = SectionOf(i);
                if (!doc.SetValue(section, "name", Stored(r.Name())) ||
                    !doc.SetValue(section, "att", std::to_string(r.att)) ||
                    !doc.SetValue(section, "info", Stored(r.Info())))
                    return false;
            }
            return true;
        });
        if (!saved)
            qCWarning(lcFiles, "the address book was not saved to %s: %s",
                      qPrintable(LogPath(path)), qPrintable(FileWriteProblem(path)));
        return saved;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "saving the address book failed", path);
        return false;
    }
}

QString StoredPathToFile(std::string_view stored, const QString& exeDir)
{
    try {
        QString path = FromCp949(stored);
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // A leading ':' would make Qt read its built-in resources instead of a file.
        if (!path.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(path))
            return path;
        return exeDir + path;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "making the path of a group file failed");
        return exeDir;
    }
}

UserListFile::UserListFile(QString exeDir) : exeDir_(std::move(exeDir)) {}

bool UserListFile::Open(std::string_view path)
{
    Unbind();
    try {
        // The path as the entry names it, also when its folder is missing: the
        // first save then fails and says so, instead of writing somewhere the
        // user would never look.
        currentFile_ = StoredPathToFile(path, exeDir_);
        if (!IsExistingFile(currentFile_)) {
            qCDebug(lcFiles, "no group file at %s yet", qPrintable(LogPath(currentFile_)));
            bound_ = true;
            return false;
        }
        bool readable = false;
        doc_ = IniFile::Load(currentFile_, &readable);
        if (!readable) {
            // Left unbound: a save must not replace a file that could not be read.
            doc_ = IniDocument();
            error_ =
                QStringLiteral("Cannot read \"%1\".").arg(QDir::toNativeSeparators(currentFile_));
            qCWarning(lcFiles, "the group file %s cannot be read; the group has no members",
                      qPrintable(LogPath(currentFile_)));
            return true;
        }
        bound_ = true;
        return true;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "opening a group file failed", currentFile_);
        Unbind();
        return false;
    }
}

void UserListFile::Load(RecipientList& list) const
{
    if (!bound_)
        return;
    try {
        // Emptied even when the file names no members: keeping the previous
        // group's members under this group's name would send to the wrong people.
        list.Clear();
        const int32_t count = SafeStrToInt(TrimBytes(doc_.Value(kInfoSection, "count", "")));
        for (const int position : EntryPositions(doc_, count)) {
            const std::optional<RecipientRecord> entry = ReadEntry(doc_, position, true);
            if (entry && list.Add(*entry) < 0)
                return;
        }
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "reading the members of a group file failed",
                  currentFile_);
    }
}

bool UserListFile::Save(const RecipientList& list, const std::vector<bool>& marks)
{
    try {
        error_.clear();
        if (list.Count() == 0)
            return true;
        if (!bound_) {
            error_ = currentFile_.isEmpty()
                         ? QStringLiteral("No user-list file is open.")
                         : QStringLiteral("Cannot save \"%1\": it could not be read, so it is "
                                          "not replaced.")
                               .arg(QDir::toNativeSeparators(currentFile_));
            qCWarning(lcFiles, "%s", qPrintable(error_));
            return false;
        }
        if (!doc_.IsWritable()) {
            error_ = QStringLiteral("Cannot save \"%1\": it is a UTF-16 file, which is read but "
                                    "never written.")
                         .arg(QDir::toNativeSeparators(currentFile_));
            return false;
        }
        bool set = doc_.SetValue(kInfoSection, "count", std::to_string(list.Count()));
        for (int i = 1; set && i <= list.Count(); ++i) {
            const RecipientRecord& r = *list.Get(i);
            const std::string section = SectionOf(i);
            const bool checked = static_cast<size_t>(i - 1) < marks.size() && marks[i - 1];
            set = doc_.SetValue(section, "name", Stored(r.Name())) &&
                  doc_.SetValue(section, "att", std::to_string(r.att)) &&
                  doc_.SetValue(section, "info", Stored(r.Info())) &&
                  doc_.SetValue(section, "chk", checked ? "1" : "0");
        }
        if (set && IniFile::Save(currentFile_, doc_))
            return true;
        error_ = WriteFailure(currentFile_);
        qCWarning(lcFiles, "%s", qPrintable(error_));
        return false;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "saving a group file failed", currentFile_);
        try {
            error_ = WriteFailure(currentFile_);
        } catch (...) {
            LogCaught(lcFiles(), QtDebugMsg, "describing why the group file was not saved failed");
            error_ = QStringLiteral("Cannot save the user list.");
        }
        return false;
    }
}

void UserListFile::Unbind()
{
    doc_ = IniDocument();
    bound_ = false;
    currentFile_.clear();
    error_.clear();
}

}  // namespace kemsa
