// The layout of the code page 949 tables: shared by the generator that writes
// them at build time (tools/cp949-table), the generated source, and the
// converter that reads them (codepage.cpp), so all three agree by
// construction.
#pragma once

#include <cstdint>

namespace kemsa::cp949 {

constexpr unsigned kFirstLead = 0x81;  // lead bytes are 0x81..0xFE
constexpr unsigned kLeadCount = 0xFE - kFirstLead + 1;

// Pair entries: the character, U+FFFD for a pair taken whole as undecodable,
// or kReadAgain for a lead byte whose next byte is no trail byte (U+FFFD for
// the lead; the next byte is read again).
constexpr uint16_t kReadAgain = 0;
// Encode entries: 0 no CP949 form ('?'); kLeftOut no form and left out (the
// default-ignorable characters); below 0x100 one byte; else lead * 256 + trail.
constexpr uint16_t kNoForm = 0;
constexpr uint16_t kLeftOut = 0xFFFF;

extern const uint16_t kSingle[256];  // a byte on its own; 0 for a lead byte
extern const uint16_t kPairs[kLeadCount * 256];
extern const uint16_t kEncode[65536];  // by UTF-16 code unit (no surrogates)
// Characters beyond 16 bits have no CP949 form: '?', except these (first,
// last) ranges, which are left out.
extern const uint32_t kDroppedSupplementary[];
extern const unsigned kDroppedSupplementaryCount;

}  // namespace kemsa::cp949
