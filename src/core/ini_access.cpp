// The single-key profile routines, on the shared INI engine.
#include "core/codepage.h"
#include "core/ini.h"
#include "core/logging.h"
#include "core/myutill.h"

namespace kemsa {

// Any exception from the read is logged on the files category with the path, and `def` is
// returned, so a caller always gets a string back.
std::string ReadIniValue(const QString& path, std::string_view section, std::string_view key,
                         std::string_view def)
{
    try {
        return IniFile::Read(path, section, key, def);
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "reading a key of an INI file failed", path);
        return std::string(def);
    }
}

// A refused or failed write is logged with the key and section names and a cause guessed from the
// file system, and gives false; an exception is logged and also gives false.
bool WriteIniValue(const QString& path, std::string_view section, std::string_view key,
                   std::string_view value)
{
    try {
        if (IniFile::Write(path, section, key, value))
            return true;
        // The key's name only: the value may be a stored password.
        qCWarning(lcFiles, "key %s of section [%s] not written to %s: %s",
                  qPrintable(FromCp949(key)), qPrintable(FromCp949(section)),
                  qPrintable(LogPath(path)), qPrintable(FileWriteProblem(path)));
        return false;
    } catch (...) {
        LogCaught(lcFiles(), QtWarningMsg, "writing a key of an INI file failed", path);
        return false;
    }
}

// Gives an empty string when the write succeeded and "ERR" when it did not.
std::string WriteIniChecked(const QString& path, std::string_view section, std::string_view key,
                            std::string_view value)
{
    return WriteIniValue(path, section, key, value) ? std::string() : std::string("ERR");
}

}  // namespace kemsa
