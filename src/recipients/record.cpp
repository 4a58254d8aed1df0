/*
 * Holds fixed-size records whose texts are cut byte-wise, and a list that owns each record through
 * its own unique_ptr, so a record's address stays put while the vector reorders. Copying a list
 * copies every record into new allocations; Release and Assign hand ownership over without
 * copying, which lets a caller rebuild the order while records keep their addresses.
 */
#include "recipients/record.h"

#include "core/logging.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kemsa {

namespace {

// Copies at most `max` bytes of `text` into `dest` (which holds max + 1) and
// stops at a 0 byte: the arrays are read back as zero-terminated texts.
void CopyCut(char* dest, size_t max, std::string_view text)
{
    // A 300-byte text with max 200 copies 200 bytes and zeroes dest[200]; "abc" copies 3 and
    // zeroes bytes 3 to 200, so the last byte is always 0.
    const size_t zero = text.find('\0');
    size_t n = std::min(zero == std::string_view::npos ? text.size() : zero, max);
    std::memcpy(dest, text.data(), n);
    std::memset(dest + n, 0, max + 1 - n);
}

}  // namespace

void RecipientRecord::SetName(std::string_view text)
{
    CopyCut(name, kNameMax, text);
}

void RecipientRecord::SetInfo(std::string_view text)
{
    CopyCut(info, kInfoMax, text);
}

RecipientRecord RecipientRecord::Make(std::string_view name, int32_t att, std::string_view info,
                                      uint8_t chk)
{
    RecipientRecord r;
    r.SetName(name);
    r.att = att;
    r.chk = chk;
    r.SetInfo(info);
    return r;
}

RecipientList::RecipientList(const RecipientList& other)
{
    entries_.reserve(other.entries_.size());
    for (const auto& e : other.entries_)
        entries_.push_back(std::make_unique<RecipientRecord>(*e));
}

RecipientList& RecipientList::operator=(const RecipientList& other)
{
    if (this != &other) {
        // The copy is built first: if an allocation throws, this list is unchanged; the old
        // records are freed with copy.
        RecipientList copy(other);
        entries_.swap(copy.entries_);
    }
    return *this;
}

int RecipientList::Add(const RecipientRecord& record)
{
    try {
        // An allocation failure is caught and reported as -1, and the list keeps its previous
        // size.
        entries_.push_back(std::make_unique<RecipientRecord>(record));
        return Count();
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "adding an entry to a list failed");
        return -1;
    }
}

RecipientRecord* RecipientList::Get(int k)
{
    // Positions are 1-based: 0, negatives and anything past Count give nullptr.
    return k >= 1 && k <= Count() ? entries_[static_cast<size_t>(k - 1)].get() : nullptr;
}

const RecipientRecord* RecipientList::Get(int k) const
{
    return k >= 1 && k <= Count() ? entries_[static_cast<size_t>(k - 1)].get() : nullptr;
}

bool RecipientList::Delete(int k)
{
    if (k < 1 || k > Count())
        return false;
    entries_.erase(entries_.begin() + (k - 1));
    return true;
}

void RecipientList::Clear()
{
    entries_.clear();
}

bool RecipientList::Move(int from, int to)
{
    const int n = Count();
    if (from < 1 || from > n || to < 1 || to > n)
        return false;
    // A rotation takes the entry out and puts it back at `to` without
    // allocating, so a move can never lose an entry halfway.
    const auto first = entries_.begin();
    // Moving 2 to 4 rotates indices 1 to 3 so entry 2 lands at index 3; moving 4 to 2 rotates the
    // same range the other way, bringing entry 4 to index 1.
    if (from < to)
        std::rotate(first + (from - 1), first + from, first + to);
    else if (from > to)
        std::rotate(first + (to - 1), first + (from - 1), first + from);
    return true;
}

int RecipientList::IndexOf(const RecipientRecord* entry) const
{
    // Null gives 0, the same answer as an address not in the list; the scan compares addresses
    // only.
    if (!entry)
        return 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].get() == entry)
            return static_cast<int>(i + 1);
    }
    return 0;
}

std::vector<std::unique_ptr<RecipientRecord>> RecipientList::Release()
{
    return std::exchange(entries_, {});
}

// Null pointers handed in are dropped, so Count can end up below the size of `entries`.
void RecipientList::Assign(std::vector<std::unique_ptr<RecipientRecord>> entries)
{
    entries_ = std::move(entries);
    // Never a hole: every position holds an entry.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), nullptr), entries_.end());
}

}  // namespace kemsa
