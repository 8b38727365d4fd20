#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kelbrook::json_detail {

// The hash of a member's key as the indexes keep it. 32 bits are enough: an object in text of at
// most 4 GiB has fewer than 2^30 members.
inline std::uint32_t keyHash(std::string_view key)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

// The members of one object by the hashes of their keys, so that a member whose key an earlier one
// has is found in time linear in the members: each slot holds a member's place (its index, or where
// it lies in a text) plus one, 0 where free, and the slots are kept at most four fifths full. Four
// bytes a slot, five to ten a member; the keys themselves are looked up where the caller keeps them.
class KeyPlaces {
public:
    bool empty() const { return _slots.empty(); }

    // Room for one more key, the places read again under the hashes that hashOf(place) gives when
    // the slots have to grow.
    template <class HashOf>
    void makeRoom(HashOf&& hashOf)
    {
        if (!_slots.empty() && (_count + 1) * 5 <= _slots.size() * 4)
            return;
        std::vector<std::uint32_t> old(slotsFor(_count + 1), 0);
        old.swap(_slots);
        _count = 0;
        for (const std::uint32_t slot : old) {
            if (slot != 0)
                add(slot - 1, hashOf(slot - 1));
        }
    }

    // The place of an earlier member whose key isKey(place) finds to be the same; when there is none,
    // `place` is taken in under `hash` and nothing is found. Room must have been made for it.
    template <class IsKey>
    std::optional<std::uint32_t> findOrAdd(std::uint32_t hash, std::uint32_t place, IsKey&& isKey)
    {
        const std::size_t mask = _slots.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            const std::uint32_t slot = _slots[at];
            if (slot == 0) {
                _slots[at] = place + 1;
                ++_count;
                return std::nullopt;
            }
            if (isKey(slot - 1))
                return slot - 1;
        }
    }

    // Takes in a place whose key no other member has.
    void add(std::uint32_t place, std::uint32_t hash)
    {
        const std::size_t mask = _slots.size() - 1;
        std::size_t at = hash & mask;
        while (_slots[at] != 0)
            at = (at + 1) & mask;
        _slots[at] = place + 1;
        ++_count;
    }

private:
    // The smallest power of two, 64 at least, that holds `members` at most four fifths full.
    static std::size_t slotsFor(std::size_t members)
    {
        std::size_t slots = 64;
        while (members * 5 > slots * 4)
            slots *= 2;
        return slots;
    }

    std::vector<std::uint32_t> _slots;
    std::size_t _count = 0;
};

} // namespace kelbrook::json_detail
