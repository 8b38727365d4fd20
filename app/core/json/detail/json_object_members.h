#pragma once

#include "detail/json_key_places.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbrook::json_detail {

// Where one of an object's first members has its key in the compact text being written, and the
// key's hash.
struct MemberKey {
    std::uint32_t start; // the key's opening '"'
    std::uint32_t hash;
};

// The members of one object while its compact text is written: a member whose key an earlier member
// has is found in time linear in the members, and when there was one the object's text is written
// again once, as it closes, with each key in its first place and its last value.
//
// An object's first members are found by the hashes kept beside them in `keys`, storage that the
// objects being written share. A wider object keeps an index of its keys' places (KeyPlaces);
// everything else is read from the text itself.
class ObjectMembers {
public:
    // out: the text being written, whose offsets fit 32 bits, with the object's '{' at objectStart.
    ObjectMembers(std::string& out, std::size_t objectStart, std::vector<MemberKey>& keys);
    ~ObjectMembers();
    ObjectMembers(const ObjectMembers&) = delete;
    ObjectMembers& operator=(const ObjectMembers&) = delete;

    // The member just written: its key, quotes included, is out[keyStart, keyEnd), its value the
    // rest of out after the ':'.
    void add(std::size_t keyStart, std::size_t keyEnd);

    // Before the object's '}' is written.
    void close();

    // How many members an object has before its keys are found through an index.
    static constexpr std::size_t membersScanned = 32;

private:
    std::string_view keyAt(std::uint32_t start, std::size_t size) const;
    std::uint32_t hashAt(std::uint32_t start) const;
    // Where the key of an earlier member equal to `key` (a view of the text) starts among the first
    // members, or 0 when there is none (no key starts at 0: the object's '{' comes first).
    std::uint32_t earlierOfScanned(std::string_view key, std::uint32_t hash) const;
    void buildIndex();
    void rewrite();

    std::string& _out;
    std::size_t _objectStart;
    std::vector<MemberKey>& _keys;
    std::size_t _firstKey;  // this object's first entry in _keys
    std::size_t _count = 0; // members, those superseded included
    KeyPlaces _index;       // by where their keys start, once the object has more than membersScanned
    // Of each member whose key came before: where the first member of its key and it start.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> _latest;
};

} // namespace kelbrook::json_detail
