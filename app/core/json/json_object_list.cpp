#include "core/json/json_object_list.h"

#include "detail/json_nesting.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace kelbrook {

namespace {

// ---- Reading JSON text into compact text ------------------------------------------------------
//
// The reader accepts exactly what Json::parse accepts (the grammar of RFC 8259, a UTF-8 byte order
// mark at the start, text ending at the first NUL byte after a complete value) and writes every
// value in the form Json::dump() gives it: no white space, texts re-escaped (only '"', '\\' and the
// control characters, as \b \f \n \r \t or \u00xx), fractions in their shortest form with ".0" on a
// whole value, -0 as 0, and of two members of one object with the same key the first's place with
// the last's value. Whole numbers are written with the digits read, of any size.

constexpr std::uint32_t kMaxBuffer = std::numeric_limits<std::uint32_t>::max();

// The bytes that may stand in a text as they are, in a plain run: printable ASCII but '"' and '\\'.
constexpr std::array<bool, 256> plainTextBytes()
{
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return table;
}
constexpr std::array<bool, 256> kPlainTextByte = plainTextBytes();

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The length of the well-formed UTF-8 sequence at p (its lead byte at least 0x80), or 0.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char lead = p[0];
    const auto available = end - p;
    const auto cont = [&](int i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < available && p[i] >= low && p[i] <= high;
    };
    if (lead >= 0xC2 && lead <= 0xDF)
        return cont(1) ? 2 : 0;
    if (lead == 0xE0)
        return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
        return cont(1) && cont(2) ? 3 : 0;
    if (lead == 0xED)
        return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (lead == 0xF0)
        return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (lead >= 0xF1 && lead <= 0xF3)
        return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (lead == 0xF4)
        return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// The letter of the two-character escape that the written form uses for a character, or 0.
char shortEscape(char32_t cp)
{
    switch (cp) {
    case '"':
        return '"';
    case '\\':
        return '\\';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    default:
        return 0;
    }
}

// A character of a text in the written form: the escapes of Json::dump() for '"', '\\' and the
// control characters, UTF-8 for everything else.
void appendTextCharacter(std::string& out, char32_t cp)
{
    static constexpr char hex[] = "0123456789abcdef";
    if (const char letter = shortEscape(cp)) {
        out.push_back('\\');
        out.push_back(letter);
        return;
    }
    if (cp < 0x20) {
        out.append("\\u00");
        out.push_back(hex[cp >> 4]);
        out.push_back(hex[cp & 0xF]);
        return;
    }
    appendUtf8(out, cp);
}

// Whether a fraction's text too large or too small for a double is too large (it overflows; a
// small one reads as zero). Only called for the text of a valid JSON number.
bool overflows(std::string_view number)
{
    std::size_t at = number.front() == '-' ? 1 : 0;
    // The power of ten of the first significant digit, before the exponent.
    long long power = 0;
    bool found = false;
    long long integerDigits = 0;
    for (; at < number.size() && isDigit(number[at]); ++at) {
        if (!found && number[at] != '0') {
            found = true;
            integerDigits = 0;
        }
        if (found)
            ++integerDigits;
    }
    if (found)
        power = integerDigits;
    if (at < number.size() && number[at] == '.') {
        ++at;
        long long zeros = 0;
        for (; at < number.size() && isDigit(number[at]); ++at) {
            if (!found && number[at] == '0')
                ++zeros;
            else if (!found) {
                found = true;
                power = -zeros;
            }
        }
    }
    long long exponent = 0;
    if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
        ++at;
        bool negative = false;
        if (number[at] == '+' || number[at] == '-')
            negative = number[at++] == '-';
        for (; at < number.size(); ++at) {
            if (exponent < 1'000'000'000)
                exponent = exponent * 10 + (number[at] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    return found && power + exponent > 0;
}

// One member written into the output: where the whole member (its ',' if any) and its value start,
// and the hash of its key's text. A member whose key an earlier member of the object has is
// superseded: that earlier member takes its value when the object is closed.
struct WrittenMember {
    std::size_t member;
    std::size_t value;
    std::size_t keyHash;
    std::uint32_t latest = 0; // of a member with later ones of its key: the last of them, by index
    bool superseded = false;
};

// Objects with more members than this find earlier members of a key through a hash index instead
// of by looking at each. Below it a look compares the keys' hashes, kept beside the members, and
// costs less than the index's allocations would: a service object has a dozen or two members.
constexpr std::size_t kMembersScanned = 32;

class Compactor {
public:
    Compactor(std::string_view text, std::string& out)
        : _begin(reinterpret_cast<const unsigned char*>(text.data())), _p(_begin), _end(_p + text.size()), _out(out)
    {}

    // How far into the text the reader is.
    std::size_t position() const { return static_cast<std::size_t>(_p - _begin); }

    // A byte order mark, then white space.
    bool start()
    {
        if (_p < _end && *_p == 0xEF) {
            if (_end - _p < 3 || _p[1] != 0xBB || _p[2] != 0xBF)
                return false;
            _p += 3;
        }
        skipSpace();
        return true;
    }

    // After the value: white space, then the end of the text or a NUL byte, which ends it for the
    // reader as well. What follows a NUL is not read, but its nesting still counts against the limit.
    bool finish(std::string_view whole)
    {
        skipSpace();
        if (_p == _end)
            return true;
        if (*_p != 0)
            return false;
        return json_detail::nestingBeyondLimit(whole) == std::string_view::npos;
    }

    unsigned char peek() const { return _p < _end ? *_p : 0; }
    bool atEnd() const { return _p == _end; }

    bool consume(unsigned char c)
    {
        skipSpace();
        if (_p == _end || *_p != c)
            return false;
        ++_p;
        skipSpace();
        return true;
    }

    void skipSpace()
    {
        while (_p < _end && (*_p == ' ' || *_p == '\n' || *_p == '\r' || *_p == '\t'))
            ++_p;
    }

    // One value at depth (the number of arrays and objects around it), written out.
    bool value(int depth)
    {
        if (_p == _end)
            return false;
        switch (*_p) {
        case '{':
            return object(depth + 1);
        case '[':
            return array(depth + 1);
        case '"':
            return text();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // An object whose '{' is next, at its own depth.
    bool object(int depth)
    {
        const Opening opening = open(depth, '}');
        if (opening != Opening::open)
            return opening == Opening::closed;
        const std::size_t objectStart = _out.size() - 1;
        MemberIndex members(*this, _members.size());
        for (;;) {
            if (peek() != '"')
                return false;
            const std::size_t member = _out.size();
            if (_out.back() != '{')
                _out.push_back(',');
            const std::size_t keyStart = _out.size();
            if (!text())
                return false;
            const std::size_t hash = std::hash<std::string_view>{}(std::string_view(_out).substr(keyStart));
            if (!consume(':'))
                return false;
            _out.push_back(':');
            const std::size_t valueStart = _out.size();
            if (!value(depth))
                return false;
            members.add(WrittenMember{member, valueStart, hash});
            skipSpace();
            if (peek() == ',') {
                ++_p;
                skipSpace();
                continue;
            }
            if (peek() != '}')
                return false;
            ++_p;
            members.close(objectStart);
            _out.push_back('}');
            return true;
        }
    }

    // An array whose '[' is next, at its own depth.
    bool array(int depth)
    {
        const Opening opening = open(depth, ']');
        if (opening != Opening::open)
            return opening == Opening::closed;
        for (;;) {
            if (!value(depth))
                return false;
            skipSpace();
            if (peek() == ',') {
                ++_p;
                skipSpace();
                _out.push_back(',');
                continue;
            }
            if (peek() != ']')
                return false;
            ++_p;
            _out.push_back(']');
            return true;
        }
    }

    // A text whose '"' is next.
    bool text()
    {
        ++_p;
        _out.push_back('"');
        for (;;) {
            const unsigned char* run = _p;
            while (_p < _end && kPlainTextByte[*_p])
                ++_p;
            _out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(_p - run));
            if (_p == _end)
                return false;
            const unsigned char c = *_p;
            if (c == '"') {
                ++_p;
                _out.push_back('"');
                return true;
            }
            if (c == '\\') {
                if (!escape())
                    return false;
                continue;
            }
            if (c < 0x80)
                return false; // a control character
            const int length = utf8SequenceLength(_p, _end);
            if (length == 0)
                return false;
            _out.append(reinterpret_cast<const char*>(_p), static_cast<std::size_t>(length));
            _p += length;
        }
    }

private:
    enum class Opening { refused, closed, open };

    // The '{' or '[' that is next, written, at its own depth: refused beyond the nesting limit,
    // closed when `close` follows at once (written too), else open.
    Opening open(int depth, char close)
    {
        if (depth > maxJsonNesting)
            return Opening::refused;
        _out.push_back(static_cast<char>(*_p));
        ++_p;
        skipSpace();
        if (peek() != static_cast<unsigned char>(close))
            return Opening::open;
        ++_p;
        _out.push_back(close);
        return Opening::closed;
    }

    // An escape whose '\\' is next.
    bool escape()
    {
        if (_end - _p < 2)
            return false;
        const unsigned char kind = _p[1];
        _p += 2;
        switch (kind) {
        case '"':
        case '\\':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            // Written as read: these are the escapes the compact form uses for these characters.
            _out.push_back('\\');
            _out.push_back(static_cast<char>(kind));
            return true;
        case '/':
            _out.push_back('/');
            return true;
        case 'u':
            return unicodeEscape();
        default:
            return false;
        }
    }

    // Four hex digits, or -1.
    int hexQuad()
    {
        if (_end - _p < 4)
            return -1;
        int value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(static_cast<char>(_p[i]));
            if (digit < 0)
                return -1;
            value = value * 16 + digit;
        }
        _p += 4;
        return value;
    }

    // The digits of a \u escape; a high surrogate must be followed by the escape of a low one.
    bool unicodeEscape()
    {
        const int unit = hexQuad();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF))
            return false;
        char32_t cp = static_cast<char32_t>(unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (_end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
                return false;
            _p += 2;
            const int low = hexQuad();
            if (low < 0xDC00 || low > 0xDFFF)
                return false;
            cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        }
        appendTextCharacter(_out, cp);
        return true;
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(_end - _p) < word.size()
            || std::string_view(reinterpret_cast<const char*>(_p), word.size()) != word)
            return false;
        _p += word.size();
        _out.append(word);
        return true;
    }

    bool digits()
    {
        if (_p == _end || !isDigit(static_cast<char>(*_p)))
            return false;
        while (_p < _end && isDigit(static_cast<char>(*_p)))
            ++_p;
        return true;
    }

    bool number()
    {
        const unsigned char* start = _p;
        if (*_p == '-')
            ++_p;
        if (_p == _end)
            return false;
        if (*_p == '0')
            ++_p;
        else if (!digits())
            return false;
        bool fraction = false;
        if (_p < _end && *_p == '.') {
            ++_p;
            if (!digits())
                return false;
            fraction = true;
        }
        if (_p < _end && (*_p == 'e' || *_p == 'E')) {
            ++_p;
            if (_p < _end && (*_p == '+' || *_p == '-'))
                ++_p;
            if (!digits())
                return false;
            fraction = true;
        }
        const std::string_view token(reinterpret_cast<const char*>(start), static_cast<std::size_t>(_p - start));
        double value = 0;
        if (!fraction) {
            // Any number of digits is kept, but the reader refuses one beyond the range of a double.
            if (token.size() > 19
                && std::from_chars(token.data(), token.data() + token.size(), value).ec
                       == std::errc::result_out_of_range)
                return false;
            _out.append(token == "-0" ? std::string_view("0") : token);
            return true;
        }
        const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (error == std::errc::result_out_of_range) {
            if (overflows(token))
                return false; // the reader refuses a number it cannot hold
            value = token.front() == '-' ? -0.0 : 0.0;
        } else if (error != std::errc() || end != token.data() + token.size()) {
            return false;
        }
        _out.append(Json(value).dump());
        return true;
    }

    // The key of a written member, its quotes included.
    std::string_view keyText(const WrittenMember& member) const
    {
        const std::size_t key = member.member + (_out[member.member] == ',' ? 1 : 0);
        return std::string_view(_out).substr(key, member.value - 1 - key);
    }

    // The members of the object being written (those of _members from `first` on): a member whose
    // key an earlier member has is found in time linear in the members, and the object's text is
    // written again once, when it closes, only when it had such a member.
    class MemberIndex {
    public:
        MemberIndex(Compactor& reader, std::size_t first)
            : _reader(reader), _first(first), _index(0, Hash{&reader}, SameKey{&reader})
        {}
        MemberIndex(const MemberIndex&) = delete;
        MemberIndex& operator=(const MemberIndex&) = delete;
        ~MemberIndex() { _reader._members.resize(_first); }

        void add(WrittenMember written)
        {
            std::vector<WrittenMember>& members = _reader._members;
            const std::size_t at = members.size();
            members.push_back(written);
            const std::optional<std::size_t> earlier = earlierOfKey(at);
            if (!earlier)
                return;
            members[*earlier].latest = static_cast<std::uint32_t>(at - _first);
            members[at].superseded = true;
            _superseded = true;
        }

        // Before the object's '}' is written: with a member superseded, the object's text from its
        // '{' is written again, each key once in its first place with its last value.
        void close(std::size_t objectStart)
        {
            if (!_superseded)
                return;
            std::string& out = _reader._out;
            const std::vector<WrittenMember>& members = _reader._members;
            const auto end = [&](std::size_t i) { return i + 1 < members.size() ? members[i + 1].member : out.size(); };
            std::string rewritten = "{";
            for (std::size_t i = _first; i < members.size(); ++i) {
                const WrittenMember& member = members[i];
                if (member.superseded)
                    continue;
                if (rewritten.size() > 1)
                    rewritten.push_back(',');
                rewritten.append(_reader.keyText(member)).push_back(':');
                const std::size_t from = member.latest ? _first + member.latest : i;
                rewritten.append(std::string_view(out).substr(members[from].value, end(from) - members[from].value));
            }
            out.resize(objectStart);
            out.append(rewritten);
        }

    private:
        struct Hash {
            const Compactor* reader;
            std::size_t operator()(std::size_t i) const { return reader->_members[i].keyHash; }
        };
        struct SameKey {
            const Compactor* reader;
            bool operator()(std::size_t a, std::size_t b) const
            {
                const WrittenMember& x = reader->_members[a];
                const WrittenMember& y = reader->_members[b];
                return x.keyHash == y.keyHash && reader->keyText(x) == reader->keyText(y);
            }
        };

        // The earlier member of the object with the key of the member at `at`, if any.
        std::optional<std::size_t> earlierOfKey(std::size_t at)
        {
            const std::vector<WrittenMember>& members = _reader._members;
            if (at - _first < kMembersScanned) {
                for (std::size_t i = _first; i < at; ++i) {
                    if (!members[i].superseded && SameKey{&_reader}(i, at))
                        return i;
                }
                return std::nullopt;
            }
            if (_index.empty()) {
                for (std::size_t i = _first; i < at; ++i) {
                    if (!members[i].superseded)
                        _index.insert(i);
                }
            }
            const auto [found, added] = _index.insert(at);
            if (added)
                return std::nullopt;
            return *found;
        }

        Compactor& _reader;
        std::size_t _first;
        bool _superseded = false;
        std::unordered_set<std::size_t, Hash, SameKey> _index;
    };

    const unsigned char* _begin;
    const unsigned char* _p;
    const unsigned char* _end;
    std::string& _out;
    std::vector<WrittenMember> _members; // of the objects being written, outermost first
};

// The objects of a list as read: each either where the text read holds it in its compact form
// already, or written into `written` when the text holds it in another form.
struct ReadObjects {
    bool viewInText = false; // whether objects are looked for in the text at all (it will be kept)
    std::string written;
    std::vector<JsonObjectList::Span> spans;
    std::vector<bool> inText;                   // per object: whether its span is in the text read (else in `written`)
    const FirstObjects* firstObjects = nullptr; // told once, when the first objects are read
};

// The first objects read so far, copied into a list of their own, told to objects.firstObjects.
void tellFirstObjects(std::string_view text, ReadObjects& objects)
{
    const FirstObjects* tell = std::exchange(objects.firstObjects, nullptr);
    std::string buffer;
    std::vector<JsonObjectList::Span> spans;
    spans.reserve(objects.spans.size());
    for (std::size_t i = 0; i < objects.spans.size(); ++i) {
        const JsonObjectList::Span span = objects.spans[i];
        const std::string_view from = objects.inText[i] ? text : std::string_view(objects.written);
        spans.push_back({static_cast<std::uint32_t>(buffer.size()), span.size});
        buffer.append(from.substr(span.offset, span.size));
    }
    (*tell)(JsonObjectList(std::make_shared<const std::string>(std::move(buffer)), std::move(spans)));
}

// Reads the elements of an array whose '[' is next (at depth), keeping the objects and dropping the
// rest.
bool readObjectElements(Compactor& reader, int depth, std::string_view text, ReadObjects& objects)
{
    if (depth > maxJsonNesting || !reader.consume('['))
        return false;
    if (reader.peek() == ']')
        return reader.consume(']');
    std::string& buffer = objects.written;
    for (;;) {
        const std::size_t start = buffer.size();
        const std::size_t from = reader.position();
        const bool isObject = reader.peek() == '{';
        if (!reader.value(depth))
            return false;
        if (isObject) {
            const std::size_t to = reader.position();
            if (buffer.size() > kMaxBuffer || to > kMaxBuffer)
                return false;
            const std::size_t size = buffer.size() - start;
            // Most answers hold their objects in the compact form already: those are viewed where
            // they are, not kept twice.
            const bool asWritten =
                objects.viewInText && text.substr(from, to - from) == std::string_view(buffer).substr(start);
            if (asWritten)
                buffer.resize(start);
            objects.spans.push_back(
                {static_cast<std::uint32_t>(asWritten ? from : start), static_cast<std::uint32_t>(size)});
            objects.inText.push_back(asWritten);
            if (objects.firstObjects && objects.spans.size() == firstObjectsCount)
                tellFirstObjects(text, objects);
        } else {
            buffer.resize(start);
        }
        reader.skipSpace();
        if (reader.peek() == ',') {
            reader.consume(',');
            continue;
        }
        return reader.consume(']');
    }
}

// What reading a whole document gave: whether it was JSON, and the objects of the array found
// (none when the document's value was not of the wanted shape).
struct ReadDocument {
    bool valid = false;
    bool found = false;
    ReadObjects objects;
};

std::shared_ptr<const std::string> sharedBuffer(std::string&& buffer)
{
    // Copied smaller only when much of it is unused.
    if (buffer.capacity() - buffer.size() > buffer.size() / 8)
        buffer.shrink_to_fit();
    return std::make_shared<const std::string>(std::move(buffer));
}

// The list of the objects read from text. When every object is in the text as it stands and the
// text is given up (`keep`), the text itself becomes the list's buffer; otherwise the objects are
// gathered into a buffer of their own.
JsonObjectList makeList(std::string_view text, ReadObjects&& objects, std::string* keep)
{
    if (objects.spans.empty())
        return JsonObjectList();
    std::size_t total = 0;
    for (const JsonObjectList::Span span : objects.spans)
        total += span.size;
    const bool allInText =
        std::all_of(objects.inText.begin(), objects.inText.end(), [](bool inText) { return inText; });
    // Kept only when the objects are most of it: a few objects must not hold a long text alive.
    // Its spare room is not made smaller: that would copy it, and room never written costs nothing.
    if (allInText && keep && total >= keep->size() / 2)
        return JsonObjectList(std::make_shared<const std::string>(std::move(*keep)), std::move(objects.spans));
    const bool noneInText =
        std::none_of(objects.inText.begin(), objects.inText.end(), [](bool inText) { return inText; });
    if (noneInText)
        return JsonObjectList(sharedBuffer(std::move(objects.written)), std::move(objects.spans));
    std::string buffer;
    buffer.reserve(total);
    for (std::size_t i = 0; i < objects.spans.size(); ++i) {
        JsonObjectList::Span& span = objects.spans[i];
        const std::string_view from = objects.inText[i] ? text : std::string_view(objects.written);
        const std::size_t offset = buffer.size();
        buffer.append(from.substr(span.offset, span.size));
        span.offset = static_cast<std::uint32_t>(offset);
    }
    return JsonObjectList(sharedBuffer(std::move(buffer)), std::move(objects.spans));
}

// One member of an envelope's top object, its key next: the objects of a "data" list are collected
// (replacing those of an earlier "data" member), any other value is only checked. dataIsArray tells
// whether the last "data" member read is a list.
bool readEnvelopeMember(Compactor& reader, std::string_view text, ReadObjects& objects, bool& dataIsArray)
{
    std::string& buffer = objects.written;
    const std::size_t mark = buffer.size();
    if (reader.peek() != '"' || !reader.text())
        return false;
    const bool isData = std::string_view(buffer).substr(mark) == "\"data\"";
    buffer.resize(mark);
    if (!reader.consume(':'))
        return false;
    if (!isData) {
        const bool read = reader.value(1);
        buffer.resize(mark);
        return read;
    }
    objects.written.clear();
    objects.spans.clear();
    objects.inText.clear();
    dataIsArray = reader.peek() == '[';
    if (dataIsArray)
        return readObjectElements(reader, 2, text, objects);
    const bool read = reader.value(1);
    buffer.clear();
    return read;
}

// An envelope: an object whose (last) "data" member is an array.
ReadDocument readEnvelope(std::string_view text, bool kept, const FirstObjects* firstObjects = nullptr)
{
    ReadDocument result;
    result.objects.viewInText = kept;
    result.objects.firstObjects = firstObjects;
    Compactor reader(text, result.objects.written);
    if (!reader.start())
        return result;
    if (reader.peek() != '{') {
        result.valid = reader.value(0) && reader.finish(text);
        return result;
    }
    reader.consume('{');
    bool dataIsArray = false;
    if (reader.peek() != '}') {
        do {
            if (!readEnvelopeMember(reader, text, result.objects, dataIsArray))
                return result;
            reader.skipSpace();
        } while (reader.peek() == ',' && reader.consume(','));
    }
    if (!reader.consume('}'))
        return result;
    result.valid = reader.finish(text);
    result.found = result.valid && dataIsArray;
    return result;
}

// A stored list: an array.
ReadDocument readArray(std::string_view text)
{
    ReadDocument result;
    Compactor reader(text, result.objects.written);
    if (!reader.start())
        return result;
    const bool isArray = reader.peek() == '[';
    if (isArray ? !readObjectElements(reader, 1, text, result.objects) : !reader.value(0))
        return result;
    result.valid = reader.finish(text);
    result.found = result.valid && isArray;
    return result;
}

} // namespace

JsonObjectList::JsonObjectList() : _buffer(std::make_shared<const std::string>()) {}

JsonObjectList::JsonObjectList(std::shared_ptr<const std::string> buffer, std::vector<Span> spans)
    : _buffer(std::move(buffer)), _spans(std::move(spans))
{}

JsonObjectList JsonObjectList::fromObjects(const std::vector<Json>& objects)
{
    std::string buffer;
    std::vector<Span> spans;
    spans.reserve(objects.size());
    for (const Json& object : objects) {
        if (!object.is_object())
            throw std::invalid_argument("Only objects can be held in an object list.");
        const std::size_t start = buffer.size();
        try {
            buffer.append(object.dump(-1, ' ', false, Json::error_handler_t::strict));
        } catch (const Json::type_error&) {
            throw std::invalid_argument("An object holds text that is not UTF-8.");
        }
        if (buffer.size() > kMaxBuffer)
            throw std::invalid_argument("The objects are too large to hold as one list.");
        spans.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(buffer.size() - start)});
    }
    return JsonObjectList(sharedBuffer(std::move(buffer)), std::move(spans));
}

std::string_view JsonObjectList::text(std::size_t index) const
{
    const Span span = _spans[index];
    return std::string_view(*_buffer).substr(span.offset, span.size);
}

Json JsonObjectList::object(std::size_t index) const { return parseStoredJson(text(index)); }

std::vector<Json> JsonObjectList::objects() const
{
    std::vector<Json> result;
    result.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        result.push_back(object(i));
    return result;
}

std::string JsonObjectList::arrayText() const
{
    std::string out;
    out.reserve(_buffer->size() + _spans.size() + 2);
    out.push_back('[');
    for (std::size_t i = 0; i < size(); ++i) {
        if (i > 0)
            out.push_back(',');
        out.append(text(i));
    }
    out.push_back(']');
    return out;
}

bool JsonObjectList::operator==(const JsonObjectList& other) const
{
    if (size() != other.size())
        return false;
    for (std::size_t i = 0; i < size(); ++i) {
        if (text(i) != other.text(i))
            return false;
    }
    return true;
}

std::optional<JsonObjectList> readDataArrayObjects(std::string_view text)
{
    ReadDocument read = readEnvelope(text, false);
    if (!read.found)
        return std::nullopt;
    return makeList(text, std::move(read.objects), nullptr);
}

std::optional<JsonObjectList> readDataArrayObjectsInPlace(std::string text, const FirstObjects& firstObjects)
{
    ReadDocument read = readEnvelope(text, true, firstObjects ? &firstObjects : nullptr);
    if (!read.found)
        return std::nullopt;
    return makeList(text, std::move(read.objects), &text);
}

std::optional<JsonObjectList> readStoredObjectList(std::string_view text)
{
    ReadDocument read = readArray(text);
    if (!read.valid) {
        parseStoredJson(text); // throws the reader's own error for the text
        throw Json::parse_error::create(101, 0, "the stored list cannot be read", nullptr);
    }
    if (!read.found)
        return std::nullopt;
    return makeList(text, std::move(read.objects), nullptr);
}

} // namespace kelbrook
