#include "detail/json_object_members.h"

#include "core/json/json_text_value.h"

#include <algorithm>

namespace kelbrook::json_detail {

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

// The hash of the key that starts at `start`, read again.
std::uint32_t ObjectMembers::hashAt(std::uint32_t start) const
{
    const std::size_t end = JsonTextValue::valueEnd(_out, start);
    return keyHash(keyAt(start, end - start));
}

// The index of the keys of the first members (only the first member of a key is kept in _keys).
void ObjectMembers::buildIndex()
{
    for (std::size_t i = _firstKey; i < _keys.size(); ++i) {
        _index.makeRoom([this](std::uint32_t start) { return hashAt(start); });
        _index.add(_keys[i].start, _keys[i].hash);
    }
    _keys.resize(_firstKey);
}

void ObjectMembers::add(std::size_t keyStart, std::size_t keyEnd)
{
    const std::string_view key = std::string_view(_out).substr(keyStart, keyEnd - keyStart);
    const std::uint32_t hash = keyHash(key);
    const auto start = static_cast<std::uint32_t>(keyStart);
    std::uint32_t earlier = 0;
    if (_count < membersScanned) {
        earlier = earlierOfScanned(key, hash);
        if (earlier == 0)
            _keys.push_back({start, hash});
    } else {
        if (_index.empty())
            buildIndex();
        _index.makeRoom([this](std::uint32_t at) { return hashAt(at); });
        const auto isKey = [this, key](std::uint32_t at) { return keyAt(at, key.size()) == key; };
        earlier = _index.findOrAdd(hash, start, isKey).value_or(0);
    }
    ++_count;
    if (earlier != 0)
        _latest.emplace_back(earlier, start);
}

void ObjectMembers::close()
{
    if (!_latest.empty())
        rewrite();
}

// The object's text from its '{' again, each key once in its first place with its last value.
void ObjectMembers::rewrite()
{
    // The members dropped, in the order they came; then, by first member, each one's last entry last.
    std::vector<std::uint32_t> superseded;
    superseded.reserve(_latest.size());
    for (const auto& [first, later] : _latest)
        superseded.push_back(later);
    std::stable_sort(_latest.begin(), _latest.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string_view text(_out);
    const auto valueOf = [text](std::size_t keyStart) {
        const std::size_t valueStart = JsonTextValue::valueEnd(text, keyStart) + 1; // past ':'
        return text.substr(valueStart, JsonTextValue::valueEnd(text, valueStart) - valueStart);
    };
    std::string rewritten = "{";
    auto dropped = superseded.begin();
    auto latest = _latest.begin();
    std::size_t at = _objectStart + 1;
    while (at < text.size()) {
        const std::size_t keyEnd = JsonTextValue::valueEnd(text, at);
        const std::string_view value = valueOf(at);
        const std::size_t next = static_cast<std::size_t>(value.data() + value.size() - text.data()) + 1; // past ','
        if (dropped != superseded.end() && *dropped == at) {
            ++dropped;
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
