#include "recipients/displaytext.h"

#include "core/ini.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "recipients/listfiles.h"

#include <QFileInfo>

namespace kemsa {

namespace {

// The last component of a stored path. '\', '/' and ':' never occur as the
// second byte of a CP949 character, so a byte-wise search is safe.
std::string_view FileNamePart(std::string_view path)
{
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The stored member count of a group's file, "?" when there is none. Read
// afresh each time: the line shows what the file holds, not unsaved edits.
std::string MemberCountText(std::string_view info, const QString& exeDir)
{
    const QString file = StoredPathToFile(info, exeDir);
    const QFileInfo fi(file);
    if (!fi.exists() || fi.isDir())
        return "?";
    const std::string count = TrimBytes(IniFile::Read(file, "info", "count", ""));
    return count.empty() ? "?" : count;
}

}  // namespace

std::string MainLineText(const RecipientRecord& record, const QString& exeDir)
{
    try {
        std::string text;
        if (record.att == kKindGroup) {
            text.append("<").append(record.Name()).append(">(");
            text.append(MemberCountText(record.Info(), exeDir)).append(") ");
            text.append(FileNamePart(record.Info()));
        } else {
            text.append(record.Name()).append(" (").append(record.Info()).append(")");
            if (record.att != kKindPerson)
                text.append("?");
        }
        return text;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "making the line of an address book entry failed");
        return {};
    }
}

std::string UserLineText(const RecipientRecord& record)
{
    try {
        std::string text;
        if (record.att == kKindGroup)
            text.append("<<").append(record.Name()).append(">>");
        else
            text.append(record.Name()).append(" (").append(record.Info()).append(")");
        return text;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "making the line of a group member failed");
        return {};
    }
}

}  // namespace kemsa
