// The update information file and its macros: any bytes served as the
// information file run through the (non-windowed) update check without harm;
// a file the publisher signed stores exactly the pushed settings it names
// with an allowed value, an unsigned one stores nothing, and macro expansion
// leaves a text without '%' alone and puts a macro's text in place of its
// name, in any letter case.
//
// Input: the information file's bytes, as the server would send them; the
// low bit of its first byte says whether its signature is served beside it.
#include "fuzzsupport.h"

#include "update/signature.h"
#include "update/smartupdate.h"
#include "update/updatecheck.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

std::string_view g_served;
bool g_signed = false;

// The tests' publisher key (tests/fixtures/update-key): libsodium's secret
// key is the seed followed by the public key.
constexpr unsigned char kSecret[64] = {
    0x0a, 0x68, 0x83, 0xea, 0x2d, 0xe5, 0x6b, 0x81, 0x12, 0x82, 0x55, 0xbf, 0xc3, 0xc2, 0x7e, 0x01,
    0x70, 0xb6, 0xf0, 0xaa, 0xd8, 0x47, 0x40, 0x5f, 0x7b, 0x75, 0x64, 0xf2, 0xd4, 0x61, 0x91, 0x62,
    0x72, 0x9d, 0x39, 0xd4, 0x5e, 0xfe, 0x2e, 0x1b, 0xb1, 0x4d, 0xd5, 0x2c, 0x85, 0xbb, 0x36, 0x0d,
    0xf2, 0xd2, 0xbf, 0xd6, 0x16, 0x99, 0xa4, 0x63, 0xe5, 0x4e, 0xd0, 0xc4, 0x31, 0x44, 0x65, 0x74};
constexpr char kPublic[] = "729d39d45efe2e1bb14dd52c85bb360df2d2bfd61699a463e54ed0c431446574";

int ServeInfoFile(const kemsa::HttpGetRequest* request, QIODevice* sink,
                  const kemsa::HttpGetEvents* events)
{
    std::string signature;
    std::string_view body = g_served;
    if (request->url.endsWith(QLatin1String(kemsa::kSignatureSuffix))) {
        std::array<unsigned char, 64> secret{};
        std::copy(std::begin(kSecret), std::end(kSecret), secret.begin());
        // Unsigned: the signature of other bytes.
        signature = kemsa::SignDocument(kemsa::SignedKind::UpdateInformation,
                                        g_signed ? g_served : "other", secret);
        body = signature;
    }
    const auto size = static_cast<int64_t>(body.size());
    if (events->workBegin && events->workBegin(nullptr, size))
        return static_cast<int>(kemsa::HttpGetResult::Cancelled);
    if (sink->write(body.data(), size) != size)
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

void CheckUpdateCheck(std::string_view file, bool isSigned)
{
    g_served = file;
    g_signed = isSigned;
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
    options.publicKeyHex = kPublic;
    const kemsa::UpdateCheckResult result = kemsa::RunUpdateCheck(updater, host, options);
    FUZZ_CHECK(result == kemsa::UpdateCheckResult::Current, std::to_string(int(result)));

    // Every pushed setting with an allowed value other than the stored one
    // is taken over from a signed file, as the file's value after macro
    // expansion; no other key is, and nothing from an unsigned file.
    std::size_t pushed = 0;
    for (const kemsa::PushedSetting& s : kemsa::kPushedSettings) {
        const std::string value = Trimmed(updater.ReadInfo("INFO", s.infoKey));
        if (!isSigned || value.empty() || value == "old" ||
            !kemsa::PushedValueAllowed(s.infoKey, value)) {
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
    CheckUpdateCheck(file, size > 0 && (data[0] & 1) != 0);
    CheckMacros(file);
    return 0;
}
