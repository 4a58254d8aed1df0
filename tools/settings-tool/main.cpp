// kemsa-settings: reads and writes the scrambled values of a settings file the
// way the program itself stores them, for setting up an application folder
// (a gateway endpoint, say) from a script.
#include "core/codepage.h"
#include "core/settings.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {
int Usage()
{
    std::fputs("usage: kemsa-settings SETTINGS.ini store KEY VALUE\n"
               "       kemsa-settings SETTINGS.ini show KEY\n"
               "Values of section SSINFO, scrambled with the build's fixed key; text in UTF-8.\n",
               stderr);
    return 2;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return Usage();
    const kemsa::SettingsFile settings(QString::fromLocal8Bit(argv[1]), {});
    const std::string command = argv[2];
    const std::string key = argv[3];
    if (command == "store" && argc == 5) {
        const auto value = kemsa::Utf8ToCp949(argv[4]);
        if (!value) {
            std::fputs("kemsa-settings: the value has no code page 949 form\n", stderr);
            return 1;
        }
        settings.WriteStoredValue(key, *value);
        if (settings.ReadStoredValue(key) != *value) {
            std::fputs("kemsa-settings: could not write the settings file\n", stderr);
            return 1;
        }
        return 0;
    }
    if (command == "show" && argc == 4) {
        std::printf("%s\n", kemsa::Cp949ToUtf8(settings.ReadStoredValue(key)).c_str());
        return 0;
    }
    return Usage();
}
