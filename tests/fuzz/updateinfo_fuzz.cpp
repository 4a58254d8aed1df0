// The update information file and its macros: any bytes served as the
// information file run through the (non-windowed) update check without harm;
// it stores exactly the pushed settings the file names with a value, and
// macro expansion leaves a text without '%' alone and puts a macro's text in
// place of its name, in any letter case.
//
// Input: the information file's bytes, as the server would send them.
#include "fuzzsupport.h"

#include "update/smartupdate.h"
#include "update/updatecheck.h"

#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

std::string_view g_served;

int ServeInfoFile(const kemsa::HttpGetRequest*, QIODevice* sink, const kemsa::HttpGetEvents* events)
{
    const auto size = static_cast<int64_t>(g_served.size());
    if (events->workBegin && events->workBegin(nullptr, size))
        return static_cast<int>(kemsa::HttpGetResult::Cancelled);
    if (sink->write(g_served.data(), size) != size)
        return static_cast<int>(kemsa::HttpGetResult::Failed);
    if (events->work && events->work(nullptr, size))
        return static_cast<int>(kemsa::HttpGetResult::Cancelled);
    if (events->workEnd)
        events->workEnd(nullptr);
    return static_cast<int>(kemsa::HttpGetResult::Done);
}

std::string Trimmed(std::string_view s)
{
    const auto blank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

void CheckUpdateCheck(std::string_view file)
{
    g_served = file;
    kemsa::TSmartUpdate updater;
    std::map<std::string, std::string> stored;
    std::map<std::string, std::string> members;
    kemsa::UpdateCheckHost host;
    host.readStored = [&](std::string_view key) {
        const auto it = stored.find(std::string(key));
        return it == stored.end() ? std::string("old") : it->second;
    };
    host.writeStored = [&](std::string_view key, std::string_view value) {
        stored[std::string(key)] = std::string(value);
    };
    host.setMember = [&](std::string_view key, const std::string& value) {
        members[std::string(key)] = value;
    };
    host.handOver = [](const QString&) { kemsa::fuzz::Fail("a build was handed over"); };
    kemsa::UpdateCheckOptions options;
    options.infoAddress = "http://127.0.0.1:1/cgi/updata/kemsaup.ini";
    options.windowed = false;
    options.failureWaitMs = 0;
    const kemsa::UpdateCheckResult result = kemsa::RunUpdateCheck(updater, host, options);
    FUZZ_CHECK(result == kemsa::UpdateCheckResult::Current, std::to_string(int(result)));

    // Every pushed setting with a value other than the stored one is taken
    // over, as the file's value after macro expansion; no other key is.
    std::size_t pushed = 0;
    for (const kemsa::PushedSetting& s : kemsa::kPushedSettings) {
        const std::string value = Trimmed(updater.ReadInfo("INFO", s.infoKey));
        if (value.empty() || value == "old") {
            FUZZ_CHECK(stored.count(s.storedKey) == 0, s.storedKey);
            continue;
        }
        ++pushed;
        FUZZ_CHECK(stored[s.storedKey] == value, s.storedKey);
        FUZZ_CHECK(members[s.storedKey] == value, s.storedKey);
    }
    FUZZ_CHECK(stored.size() == pushed && members.size() == pushed);
}

void CheckMacros(std::string_view text)
{
    kemsa::TSmartUpdate updater;
    // A text without '%' is left alone.
    if (text.find('%') == std::string_view::npos)
        FUZZ_CHECK(updater.ExpandPatchStrings(text) == text, kemsa::fuzz::Hex(text));
    else
        (void)updater.ExpandPatchStrings(text);

    // The first line becomes a macro's text; its name expands to it in any case.
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.empty())
        return;
    FUZZ_CHECK(updater.SetPatchString("FuzzText", line));
    FUZZ_CHECK(updater.GetPatchString("fuzztext") == line);
    FUZZ_CHECK(updater.ExpandPatchStrings("<%FUZZTEXT%>") == "<" + std::string(line) + ">",
               kemsa::fuzz::Hex(line));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kemsa::TSmartUpdate::SetHttpGet(&ServeInfoFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    CheckUpdateCheck(file);
    CheckMacros(file);
    return 0;
}
