// The code page 949 edges: any bytes decode (to valid UTF-8), text that
// encodes comes back unchanged, and a decoded text that encodes again
// decodes to the same text.
//
// Input: bytes taken both as CP949 and as UTF-8.
#include "fuzzsupport.h"

#include "core/codepage.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using kemsa::fuzz::Hex;

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = 0;
        char32_t cp = 0;
        char32_t min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        if (s.size() - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

void CheckDecode(std::string_view bytes)
{
    const QString text = kemsa::FromCp949(bytes);
    const std::string utf8 = kemsa::Cp949ToUtf8(bytes);
    FUZZ_CHECK(IsValidUtf8(utf8), Hex(bytes));
    FUZZ_CHECK(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())) == text,
               Hex(bytes));
    // Every character stands for one or two bytes.
    FUZZ_CHECK(static_cast<std::size_t>(text.size()) <= bytes.size(), Hex(bytes));

    // Whatever decoded text encodes decodes to itself again.
    if (const auto again = kemsa::ToCp949(text))
        FUZZ_CHECK(kemsa::FromCp949(*again) == text, Hex(bytes) + " re-encoded " + Hex(*again));
    (void)kemsa::Ks(bytes);
}

void CheckEncode(std::string_view utf8)
{
    const auto bytes = kemsa::Utf8ToCp949(utf8);
    if (!bytes)
        return;
    FUZZ_CHECK(IsValidUtf8(utf8), "malformed UTF-8 converted: " + Hex(utf8));
    FUZZ_CHECK(kemsa::Cp949ToUtf8(*bytes) == utf8, Hex(utf8) + " -> " + Hex(*bytes));

    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const auto viaText = kemsa::ToCp949(text);
    FUZZ_CHECK(viaText && *viaText == *bytes, Hex(utf8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckDecode(input);
    CheckEncode(input);
    return 0;
}
