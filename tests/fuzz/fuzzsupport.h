// Shared pieces of the fuzzing harnesses: a failed property aborts with a
// message (libFuzzer then keeps the input as a crash), INI documents are
// compared by what a reader sees, and files live in one private folder.
#pragma once

#include "core/ini.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace kemsa::fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "property violated: %s%s%s\n", what, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, ...)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            ::kemsa::fuzz::Fail(#condition __VA_OPT__(, ) __VA_ARGS__);                            \
    } while (false)

// Names match without regard to ASCII case, except the byte after a CP949
// lead byte (0x81..0xFE), which belongs to the same character.
inline std::string FoldName(std::string_view name)
{
    std::size_t b = 0;
    std::size_t e = name.size();
    while (b < e && static_cast<unsigned char>(name[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(name[e - 1]) <= 32)
        --e;
    std::string out(name.substr(b, e - b));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const auto c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE) {
            ++i;
            continue;
        }
        if (c >= 'A' && c <= 'Z')
            out[i] = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

// What a reader of the document sees: the addressable sections and, for each
// key of them, the value a lookup returns. Names are folded.
struct IniView {
    using Key = std::pair<std::string, std::string>;
    std::set<std::string> sections;
    std::map<Key, std::string> values;

    static IniView Of(const IniDocument& doc)
    {
        IniView view;
        for (const std::string& section : doc.Sections()) {
            const std::string fs = FoldName(section);
            if (!view.sections.insert(fs).second)
                Fail("Sections() names a section twice", section);
            if (!doc.HasSection(section))
                Fail("a listed section is not found", section);
            for (const std::string& key : doc.Keys(section)) {
                const auto value = doc.Value(section, key);
                if (!value)
                    Fail("a listed key has no value", section + "/" + key);
                if (!view.values.emplace(Key{fs, FoldName(key)}, *value).second)
                    Fail("Keys() names a key twice", section + "/" + key);
            }
        }
        return view;
    }

    bool operator==(const IniView&) const = default;
};

inline std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// The one folder a harness may write in, made once per process and removed
// at its end. In memory when the system offers it: every save syncs its file
// to disk, which would make a disk-backed folder the fuzzer's bottleneck.
inline const QString& PrivateFolder()
{
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir dir(base + QStringLiteral("/kemsa-fuzz-XXXXXX"));
    static const QString path = dir.isValid() ? dir.path() : QString();
    if (path.isEmpty())
        Fail("no temporary folder");
    return path;
}

}  // namespace kemsa::fuzz
