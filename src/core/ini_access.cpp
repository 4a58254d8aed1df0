// The single-key profile routines, on the shared INI engine.
#include "core/ini.h"
#include "core/myutill.h"

namespace kemsa {

std::string ReadIniValue(const QString& path, std::string_view section, std::string_view key,
                         std::string_view def)
{
    try {
        return IniFile::Read(path, section, key, def);
    } catch (...) {
        return std::string(def);
    }
}

bool WriteIniValue(const QString& path, std::string_view section, std::string_view key,
                   std::string_view value)
{
    try {
        return IniFile::Write(path, section, key, value);
    } catch (...) {
        return false;
    }
}

std::string WriteIniChecked(const QString& path, std::string_view section, std::string_view key,
                            std::string_view value)
{
    return WriteIniValue(path, section, key, value) ? std::string() : std::string("ERR");
}

}  // namespace kemsa
