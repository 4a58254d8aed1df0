// One person or group of the address book, and the list that holds them.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kemsa {

enum RecipientKind : int32_t {
    kKindGroup = 1,
    kKindPerson = 2,
};

// A fixed-size value: no owned memory, copied whole. Texts are CP949 and cut
// to their limits byte-wise (a cut may split a double-byte character, as the
// files written by earlier versions may already hold).
struct RecipientRecord {
    static constexpr size_t kNameMax = 200;
    static constexpr size_t kInfoMax = 255;

    char name[kNameMax + 1] = {};
    int32_t att = 0;               // kKindGroup, kKindPerson, or any other value from a file
    uint8_t chk = 0;               // stored mark of a group member: 0 unchecked, 1 checked
    char info[kInfoMax + 1] = {};  // a person's number, or a group's user-list file

    std::string_view Name() const { return {name, std::strlen(name)}; }
    std::string_view Info() const { return {info, std::strlen(info)}; }
    void SetName(std::string_view text);  // cut to kNameMax bytes (and at a 0 byte)
    void SetInfo(std::string_view text);  // cut to kInfoMax bytes (and at a 0 byte)

    static RecipientRecord Make(std::string_view name, int32_t att, std::string_view info,
                                uint8_t chk = 0);
};

// An ordered list of private copies, addressed from 1. A pointer returned by
// Get stays valid until that entry is deleted or the list is cleared or
// destroyed, whatever else is added, deleted or moved.
class RecipientList {
public:
    RecipientList() = default;
    RecipientList(const RecipientList& other);
    RecipientList& operator=(const RecipientList& other);
    RecipientList(RecipientList&&) noexcept = default;
    RecipientList& operator=(RecipientList&&) noexcept = default;

    // Appends a copy; returns the new count, or -1 when it could not be stored.
    int Add(const RecipientRecord& record);
    // Entry k (1-based), or nullptr.
    RecipientRecord* Get(int k);
    const RecipientRecord* Get(int k) const;
    // Removes entry k; false when k is no position of the list.
    bool Delete(int k);
    void Clear();
    // Moves entry `from` to position `to` (both 1-based); false when either is
    // no position of the list.
    bool Move(int from, int to);
    int Count() const { return static_cast<int>(entries_.size()); }
    // The position of the entry `entry` points to, or 0.
    int IndexOf(const RecipientRecord* entry) const;

    // Takes every entry out (the list is empty afterwards) and puts a new
    // set in: together they rearrange a list while its entries keep their
    // identity, as committing an edited copy needs.
    std::vector<std::unique_ptr<RecipientRecord>> Release();
    void Assign(std::vector<std::unique_ptr<RecipientRecord>> entries);

private:
    std::vector<std::unique_ptr<RecipientRecord>> entries_;
};

}  // namespace kemsa
