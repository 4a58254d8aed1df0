// The writer process of tests/soak/ini_writers.py: saves a settings file
// through the INI engine, the way the program does, until it is killed or
// done.
//
//   kemsa-ini-writer versions FILE LINES   rewrites every key of [soak] with
//       version 1, 2, 3, ... for good, each a read-modify-write (prints
//       "ready" once the first is saved)
//   kemsa-ini-writer saves FILE LINES   saves the whole document of version 1,
//       2, 3, 1, 2, ... for good: most of each turn is the write itself
//   kemsa-ini-writer keys FILE PREFIX COUNT   writes keys PREFIX0..PREFIX<COUNT-1>
//       of [keys] one by one; exit status 1 when a write failed
#include "core/ini.h"

#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Padding(int line)
{
    return std::string(static_cast<std::size_t>(20 + line % 40),
                       static_cast<char>('a' + line % 26));
}

int Versions(const QString& path, int lines)
{
    for (long version = 1;; ++version) {
        const std::string v = std::to_string(version);
        const bool ok = kemsa::IniFile::Update(path, [&](kemsa::IniDocument& doc) {
            bool set = doc.SetValue("soak", "version", v);
            for (int i = 0; set && i < lines; ++i) {
                char name[16];
                std::snprintf(name, sizeof name, "line%03d", i);
                set = doc.SetValue("soak", name, v + "-" + Padding(i));
            }
            return set && doc.SetValue("soak", "end", v);
        });
        if (!ok)
            return 1;
        if (version == 1) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

kemsa::IniDocument Version(int version, int lines)
{
    kemsa::IniDocument doc;
    const std::string v = std::to_string(version);
    doc.SetValue("soak", "version", v);
    for (int i = 0; i < lines; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "line%03d", i);
        doc.SetValue("soak", name, v + "-" + Padding(i));
    }
    doc.SetValue("soak", "end", v);
    return doc;
}

int Saves(const QString& path, int lines)
{
    const kemsa::IniDocument docs[] = {Version(1, lines), Version(2, lines), Version(3, lines)};
    for (long turn = 0;; ++turn) {
        if (!kemsa::IniFile::Save(path, docs[turn % 3]))
            return 1;
        if (turn == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
}

int Keys(const QString& path, const std::string& prefix, int count)
{
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const std::string key = prefix + std::to_string(i);
        failed += !kemsa::IniFile::Write(path, "keys", key, key);
    }
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "versions" && argc == 4)
        return Versions(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (mode == "saves" && argc == 4)
        return Saves(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3]));
    if (mode == "keys" && argc == 5)
        return Keys(QString::fromLocal8Bit(argv[2]), argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "usage: %s versions|saves FILE LINES | keys FILE PREFIX COUNT\n", argv[0]);
    return 2;
}
