#include "detail/json_object_members.h"

#include "core/json/json_text_value.h"

#include <algorithm>
#include <functional>

namespace kelbrook::json_detail {

namespace {

// 32 bits are enough: an object in text of at most 4 GiB has fewer than 2^30 members.
std::uint32_t hashOf(std::string_view key) { return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key)); }

// The smallest power of two that holds `members` at most four fifths full.
std::size_t slotsFor(std::size_t members)
{
    std::size_t slots = 64;
    while (members * 5 > slots * 4)
        slots *= 2;
    return slots;
}

} // namespace

ObjectMembers::ObjectMembers(std::string& out, std::size_t objectStart, std::vector<MemberKey>& keys)
    : _out(out), _objectStart(objectStart), _keys(keys), _firstKey(keys.size())
{}

ObjectMembers::~ObjectMembers() { _keys.resize(_firstKey); }

std::string_view ObjectMembers::keyAt(std::uint32_t start, std::size_t size) const
{
    return std::string_view(_out).substr(start, size);
}

// Compact keys are equal exactly when their texts are: the same bytes up to a closing '"' that is
// not escaped in one are that key's whole text in the other too. An earlier key's bytes never run
// past the end of the text, which holds the later key after it.

std::uint32_t ObjectMembers::earlierOfScanned(std::string_view key, std::uint32_t hash) const
{
    for (std::size_t i = _firstKey; i < _keys.size(); ++i) {
        const MemberKey& earlier = _keys[i];
        if (earlier.hash == hash && keyAt(earlier.start, key.size()) == key)
            return earlier.start;
    }
    return 0;
}

std::uint32_t ObjectMembers::earlierOfIndexed(std::string_view key, std::uint32_t hash)
{
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::uint32_t slot = _slots[at];
        if (slot == 0) {
            // Not there: the key is new, and takes this free slot.
            _slots[at] = static_cast<std::uint32_t>(key.data() - _out.data()) + 1;
            ++_indexed;
            return 0;
        }
        if (keyAt(slot - 1, key.size()) == key)
            return slot - 1;
    }
}

void ObjectMembers::insert(std::uint32_t start, std::uint32_t hash)
{
    const std::size_t mask = _slots.size() - 1;
    std::size_t at = hash & mask;
    while (_slots[at] != 0)
        at = (at + 1) & mask;
    _slots[at] = start + 1;
    ++_indexed;
}

// The index of the keys of the first members (only the first member of a key is kept in _keys).
void ObjectMembers::buildIndex()
{
    _slots.assign(slotsFor(membersScanned + 1), 0);
    for (std::size_t i = _firstKey; i < _keys.size(); ++i)
        insert(_keys[i].start, _keys[i].hash);
    _keys.resize(_firstKey);
}

void ObjectMembers::growIndex()
{
    std::vector<std::uint32_t> old(slotsFor(_indexed + 1), 0);
    old.swap(_slots);
    _indexed = 0;
    for (const std::uint32_t slot : old) {
        if (slot == 0)
            continue;
        const std::uint32_t start = slot - 1;
        const std::size_t end = JsonTextValue::valueEnd(_out, start);
        insert(start, hashOf(keyAt(start, end - start)));
    }
}

void ObjectMembers::add(std::size_t keyStart, std::size_t keyEnd)
{
    const std::string_view key = std::string_view(_out).substr(keyStart, keyEnd - keyStart);
    const std::uint32_t hash = hashOf(key);
    std::uint32_t earlier = 0;
    if (_count < membersScanned) {
        earlier = earlierOfScanned(key, hash);
        if (earlier == 0)
            _keys.push_back({static_cast<std::uint32_t>(keyStart), hash});
    } else {
        if (_slots.empty())
            buildIndex();
        else if ((_indexed + 1) * 5 > _slots.size() * 4)
            growIndex();
        earlier = earlierOfIndexed(key, hash);
    }
    ++_count;
    if (earlier == 0)
        return;
    _superseded.push_back(static_cast<std::uint32_t>(keyStart));
    _latest.emplace_back(earlier, static_cast<std::uint32_t>(keyStart));
}

void ObjectMembers::close()
{
    if (!_superseded.empty())
        rewrite();
}

// The object's text from its '{' again, each key once in its first place with its last value.
void ObjectMembers::rewrite()
{
    // By first member, each first member's last entry last.
    std::stable_sort(_latest.begin(), _latest.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string_view text(_out);
    const auto valueOf = [text](std::size_t keyStart) {
        const std::size_t valueStart = JsonTextValue::valueEnd(text, keyStart) + 1; // past ':'
        return text.substr(valueStart, JsonTextValue::valueEnd(text, valueStart) - valueStart);
    };
    std::string rewritten = "{";
    auto superseded = _superseded.begin();
    auto latest = _latest.begin();
    std::size_t at = _objectStart + 1;
    while (at < text.size()) {
        const std::size_t keyEnd = JsonTextValue::valueEnd(text, at);
        const std::string_view value = valueOf(at);
        const std::size_t next = static_cast<std::size_t>(value.data() + value.size() - text.data()) + 1; // past ','
        if (superseded != _superseded.end() && *superseded == at) {
            ++superseded;
            at = next;
            continue;
        }
        std::string_view kept = value;
        if (latest != _latest.end() && latest->first == at) {
            while (latest + 1 != _latest.end() && (latest + 1)->first == at)
                ++latest;
            kept = valueOf(latest->second);
            ++latest;
        }
        if (rewritten.size() > 1)
            rewritten.push_back(',');
        rewritten.append(text.substr(at, keyEnd + 1 - at)).append(kept); // the key and its ':'
        at = next;
    }
    _out.resize(_objectStart);
    _out.append(rewritten);
}

} // namespace kelbrook::json_detail
