// The INI engine: any bytes parse and serialize back to the same bytes, and
// edits keep what a reader sees consistent. A successful SetValue makes the
// key read back as written, in memory and from the written bytes, and changes
// no other key or section; a refused one changes nothing at all.
//
// Input: the document's bytes. The edits are drawn from the same bytes
// (FuzzedDataProvider: choices from the end, texts from the front), and pick
// the document's own section and key names half of the time.
#include "fuzzsupport.h"

#include "core/ini.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using kemsa::IniDocument;
using kemsa::fuzz::FoldName;
using kemsa::fuzz::Hex;
using kemsa::fuzz::IniView;

namespace {

bool IsBlank(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The value as the engine stores it: CR, LF and 0 would break the line.
std::string Stored(std::string value)
{
    for (char& c : value) {
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    }
    return value;
}

// The stored value as a reader gets it: trimmed, one pair of enclosing
// quotes removed.
std::string AsRead(const std::string& stored)
{
    std::size_t b = 0;
    std::size_t e = stored.size();
    while (b < e && IsBlank(stored[b]))
        ++b;
    while (e > b && IsBlank(stored[e - 1]))
        --e;
    std::string v = stored.substr(b, e - b);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

std::string PickName(FuzzedDataProvider& fdp, const std::vector<std::string>& names)
{
    if (!names.empty() && fdp.ConsumeBool())
        return names[fdp.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
    return fdp.ConsumeRandomLengthString(24);
}

std::string Describe(const std::string& section, const std::string& key, const std::string& value)
{
    return "section " + Hex(section) + " key " + Hex(key) + " value " + Hex(value);
}

// Written bytes read back as the document in memory reads.
void CheckWrittenMatchesMemory(const IniDocument& doc, const IniView& view, const std::string& what)
{
    const std::string bytes = doc.Serialize();
    const IniDocument reread = IniDocument::Parse(bytes);
    FUZZ_CHECK(reread.Serialize() == bytes, what);
    FUZZ_CHECK(IniView::Of(reread) == view, "written bytes read back differently: " + what);
}

void CheckSetValue(IniDocument& doc, const std::string& section, const std::string& key,
                   const std::string& value)
{
    const std::string what = Describe(section, key, value);
    const std::string bytesBefore = doc.Serialize();
    const IniView before = IniView::Of(doc);
    const bool ok = doc.SetValue(section, key, value);
    const IniView after = IniView::Of(doc);
    if (!ok) {
        FUZZ_CHECK(doc.Serialize() == bytesBefore, "refused SetValue changed the bytes: " + what);
        FUZZ_CHECK(after == before, "refused SetValue changed a value: " + what);
        return;
    }

    const std::string fs = FoldName(section);
    const std::string fk = FoldName(key);
    const auto got = doc.Value(section, key);
    FUZZ_CHECK(got.has_value(), "key missing after SetValue: " + what);
    // The exact value, or the value as the read rules give it back.
    const std::string stored = Stored(value);
    FUZZ_CHECK(*got == stored || *got == AsRead(stored),
               "key reads back " + Hex(*got) + " after SetValue: " + what);

    IniView expected = before;
    expected.sections.insert(fs);
    expected.values[{fs, fk}] = *got;
    FUZZ_CHECK(after == expected, "SetValue changed another key or section: " + what);
    CheckWrittenMatchesMemory(doc, after, "after SetValue: " + what);
}

void CheckEraseKey(IniDocument& doc, const std::string& section, const std::string& key)
{
    const std::string what = Describe(section, key, {});
    IniView before = IniView::Of(doc);
    doc.EraseKey(section, key);
    IniView after = IniView::Of(doc);
    // A later line of the same key may come to light; nothing else changes.
    const IniView::Key erased{FoldName(section), FoldName(key)};
    before.values.erase(erased);
    after.values.erase(erased);
    FUZZ_CHECK(after == before, "EraseKey changed another key: " + what);
    CheckWrittenMatchesMemory(doc, IniView::Of(doc), "after EraseKey: " + what);
}

void CheckEraseSection(IniDocument& doc, const std::string& section)
{
    const std::string what = Describe(section, {}, {});
    IniView expected = IniView::Of(doc);
    const std::string fs = FoldName(section);
    if (!fs.empty()) {
        expected.sections.erase(fs);
        std::erase_if(expected.values, [&](const auto& kv) { return kv.first.first == fs; });
    }
    doc.EraseSection(section);
    const IniView after = IniView::Of(doc);
    FUZZ_CHECK(!doc.HasSection(section), "section still there after EraseSection: " + what);
    FUZZ_CHECK(after == expected, "EraseSection changed another section: " + what);
    CheckWrittenMatchesMemory(doc, after, "after EraseSection: " + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::Parse(bytes);
    FUZZ_CHECK(doc.Serialize() == bytes, "parse and serialize changed the bytes");
    (void)IniView::Of(doc);

    FuzzedDataProvider fdp(data, size);
    const int edits = fdp.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < edits; ++i) {
        const int op = fdp.ConsumeIntegralInRange(0, 7);
        const std::string section = PickName(fdp, doc.Sections());
        if (op == 7) {
            CheckEraseSection(doc, section);
            continue;
        }
        const std::string key = PickName(fdp, doc.Keys(section));
        if (op == 6) {
            CheckEraseKey(doc, section, key);
            continue;
        }
        CheckSetValue(doc, section, key, fdp.ConsumeRandomLengthString(48));
    }
    return 0;
}
