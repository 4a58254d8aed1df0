// The list files: any bytes load as the main list and as a group's user
// list, and a save keeps every section and key the list does not own with
// its value (the description a load adds to the main list aside).
//
// Input: the file's bytes before the load. The one file lives in the
// harness's private folder and is rewritten for every input.
#include "fuzzsupport.h"

#include "core/codepage.h"
#include "core/ini.h"
#include "recipients/listfiles.h"
#include "recipients/record.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using kemsa::IniDocument;
using kemsa::fuzz::FoldName;
using kemsa::fuzz::IniView;

namespace {

const QString& ListPath()
{
    static const QString path = kemsa::fuzz::PrivateFolder() + QStringLiteral("/list.kul");
    return path;
}

void WriteFile(std::string_view bytes)
{
    QFile file(ListPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
            static_cast<qint64>(bytes.size()))
        kemsa::fuzz::Fail("cannot write the list file");
}

IniView FileView()
{
    bool ok = false;
    const IniDocument doc = kemsa::IniFile::Load(ListPath(), &ok);
    FUZZ_CHECK(ok, "the saved list file cannot be read");
    return IniView::Of(doc);
}

// The keys a save of `count` entries writes, each with `entryKeys`.
bool Owned(const IniView::Key& key, std::string_view countKey, int count,
           const std::vector<std::string>& entryKeys)
{
    if (key.first == "info")
        return key.second == countKey;
    for (int i = 1; i <= count; ++i) {
        if (key.first != "i" + std::to_string(i))
            continue;
        for (const std::string& k : entryKeys) {
            if (key.second == k)
                return true;
        }
    }
    return false;
}

void CheckKept(const IniView& before, const IniView& after, std::string_view countKey, int count,
               const std::vector<std::string>& entryKeys, const char* what)
{
    for (const std::string& section : before.sections)
        FUZZ_CHECK(after.sections.count(section) == 1,
                   std::string(what) + ": lost section " + kemsa::fuzz::Hex(section));
    for (const auto& [key, value] : before.values) {
        if (Owned(key, countKey, count, entryKeys))
            continue;
        const auto it = after.values.find(key);
        FUZZ_CHECK(it != after.values.end() && it->second == value,
                   std::string(what) + ": lost or changed " + kemsa::fuzz::Hex(key.first) + "/" +
                       kemsa::fuzz::Hex(key.second));
    }
}

void CheckMainList(std::string_view bytes)
{
    WriteFile(bytes);
    const IniView before = IniView::Of(IniDocument::Parse(bytes));
    kemsa::RecipientList list;
    const int loaded = kemsa::LoadMainList(list, ListPath());
    FUZZ_CHECK(loaded >= 0 && loaded == list.Count(), std::to_string(loaded));
    // Loading may add the description, and nothing else.
    const std::string description = FoldName(kemsa::Ks("설명"));
    const IniView afterLoad = FileView();
    CheckKept(before, afterLoad, description, 0, {}, "main list load");

    FUZZ_CHECK(kemsa::SaveMainList(list, ListPath()), "main list save failed");
    CheckKept(afterLoad, FileView(), "listcount", list.Count(), {"name", "att", "info"},
              "main list save");
}

void CheckUserList(std::string_view bytes)
{
    WriteFile(bytes);
    const IniView before = IniView::Of(IniDocument::Parse(bytes));
    kemsa::UserListFile file(kemsa::fuzz::PrivateFolder() + QStringLiteral("/"));
    FUZZ_CHECK(file.Open("list.kul"), "an existing user list does not open");
    kemsa::RecipientList list;
    file.Load(list);
    std::vector<bool> marks;
    for (int i = 1; i <= list.Count(); ++i)
        marks.push_back(list.Get(i)->chk != 0);
    FUZZ_CHECK(file.Save(list, marks), file.Error().toStdString());
    CheckKept(before, FileView(), "count", list.Count(), {"name", "att", "info", "chk"},
              "user list save");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckMainList(bytes);
    CheckUserList(bytes);
    return 0;
}
