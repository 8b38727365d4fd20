#include "core/records/shop_record.h"

#include "core/api/background_work.h"
#include "core/json/json_number.h"
#include "core/json/json_text_value.h"
#include "core/money/inr.h"
#include "core/text/utf8_decode.h"
#include "core/text/utf8_text.h"

#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <forward_list>
#include <future>
#include <optional>
#include <utility>

namespace kelbrook {

namespace {

constexpr std::string_view kMoneySuffix = "_paise";
constexpr std::string_view kSeparator = " \u00B7 ";

constexpr std::array<std::string_view, 7> kNameKeys = {"full_name", "name", "number",      "customer_name",
                                                       "action",    "code", "entry_number"};
constexpr std::array<std::string_view, 5> kFactKeys = {"status", "mobile", "kyc_status", "city", "entity_type"};

bool isMoneyKey(std::string_view key) { return key.ends_with(kMoneySuffix); }

// The rules below read a value through one of two views with the same operations: a JSON value
// (JsonView), or the compact JSON text that records hold (TextView).

class JsonView {
public:
    explicit JsonView(const Json& value) : _value(&value) {}

    bool isObject() const { return _value->is_object(); }
    bool isArray() const { return _value->is_array(); }
    bool isString() const { return _value->is_string(); }
    bool isNumber() const { return _value->is_number(); }
    bool isNullOrObject() const
    {
        return !_value->is_array() && !_value->is_number() && !_value->is_string() && !_value->is_boolean();
    }
    const std::string& string() const { return _value->get_ref<const std::string&>(); }
    std::string plain() const { return plainText(*_value); }
    std::string number() const { return numberText(*_value); }
    std::optional<std::int64_t> whole() const { return wholeNumberOf(*_value); }

    // The member under key, or nothing when the value is not an object or has no such member.
    std::optional<JsonView> member(std::string_view key) const
    {
        if (!isObject())
            return std::nullopt;
        for (auto it = _value->begin(); it != _value->end(); ++it) {
            if (it.key() == key)
                return JsonView(it.value());
        }
        return std::nullopt;
    }

    template <class Visit>
    void forEachMember(Visit&& visit) const
    {
        if (!isObject())
            return;
        for (auto it = _value->begin(); it != _value->end(); ++it)
            visit(std::string_view(it.key()), JsonView(it.value()));
    }

    template <class Visit>
    void forEachElement(Visit&& visit) const
    {
        if (!isArray())
            return;
        for (const Json& element : *_value)
            visit(JsonView(element));
    }

private:
    const Json* _value;
};

class TextView {
public:
    using Member = std::pair<std::string_view, JsonTextValue>;

    // index: where to keep the members once read (reused from record to record), or none.
    explicit TextView(JsonTextValue value, std::vector<Member>* index = nullptr) : _value(value), _index(index) {}
    // A copy reads its members again, into storage of its own.
    TextView(const TextView& other) : _value(other._value) {}
    TextView& operator=(const TextView&) = delete;

    bool isObject() const { return _value.isObject(); }
    bool isArray() const { return _value.isArray(); }
    bool isString() const { return _value.isString(); }
    bool isNumber() const { return _value.isNumber(); }
    bool isNullOrObject() const { return _value.isNull() || _value.isObject(); }
    std::string string() const { return _value.string(); }
    // The compact text is the dump of the value, so numbers, objects and lists are their own text.
    std::string plain() const
    {
        if (_value.isString())
            return _value.string();
        if (_value.isNull())
            return {};
        return std::string(_value.text());
    }
    std::string number() const { return std::string(_value.text()); }
    std::optional<std::int64_t> whole() const { return wholeNumberOf(_value.number()); }

    std::optional<TextView> member(std::string_view key) const
    {
        if (!indexed()) {
            std::optional<TextView> found;
            _value.forEachMember([&](std::string_view name, JsonTextValue value) {
                if (name == key)
                    found.emplace(value);
                return !found;
            });
            return found;
        }
        for (const auto& [name, value] : members()) {
            if (name == key)
                return TextView(value);
        }
        return std::nullopt;
    }

    template <class Visit>
    void forEachMember(Visit&& visit) const
    {
        if (!indexed()) {
            _value.forEachMember([&visit](std::string_view name, JsonTextValue value) {
                visit(name, TextView(value));
                return true;
            });
            return;
        }
        for (const auto& [name, value] : members())
            visit(name, TextView(value));
    }

    template <class Visit>
    void forEachElement(Visit&& visit) const
    {
        _value.forEachElement([&visit](JsonTextValue element) {
            visit(TextView(element));
            return true;
        });
    }

private:
    // Objects of more members than this are read where they lie at each look instead of through an
    // index: the rules look at a dozen keys, and an index of a very wide object would cost several
    // times its text.
    static constexpr std::size_t kMembersIndexed = 64;

    enum class Index { unread, read, tooWide };

    // Whether the members are looked up through the index (reading them into it the first time).
    bool indexed() const
    {
        if (_state == Index::unread)
            readMembers();
        return _state == Index::read;
    }

    // The members, read once: the rules look several keys up in the same object.
    const std::vector<Member>& members() const { return _index ? *_index : _own; }

    void readMembers() const
    {
        std::vector<Member>& members = _index ? *_index : _own;
        members.clear();
        _state = Index::read;
        const std::string_view text = _value.text();
        _value.forEachMember([&](std::string_view key, JsonTextValue value) {
            if (members.size() == kMembersIndexed) {
                _state = Index::tooWide;
                return false;
            }
            const bool inText = key.data() >= text.data() && key.data() < text.data() + text.size();
            members.emplace_back(inText ? key : std::string_view(_unescapedKeys.emplace_front(key)), value);
            return true;
        });
        if (_state == Index::tooWide) {
            members.clear();
            _unescapedKeys.clear();
        }
    }

    JsonTextValue _value;
    std::vector<Member>* _index = nullptr;
    mutable std::vector<Member> _own;
    mutable Index _state = Index::unread;
    mutable std::forward_list<std::string> _unescapedKeys; // keys that held an escape, read
};

template <class View>
std::string idTextOf(const View& record)
{
    const std::optional<View> id = record.member("id");
    return id ? id->plain() : std::string();
}

template <class View>
std::string titleOf(const View& record)
{
    for (const std::string_view key : kNameKeys) {
        const std::optional<View> value = record.member(key);
        if (!value || !value->isString())
            continue;
        std::string trimmed = trimText(value->string());
        if (!trimmed.empty())
            return trimmed;
    }
    // An id whose text is empty (an empty string) cannot serve as a title either.
    std::string id = idTextOf(record);
    if (!id.empty())
        return id;
    return "Record";
}

template <class View>
std::string subtitleOf(const View& record, std::string_view title)
{
    if (!record.isObject())
        return {};
    std::string out;
    const auto append = [&out](std::string_view part) {
        if (!out.empty())
            out.append(kSeparator);
        out.append(part);
    };
    for (const std::string_view key : kFactKeys) {
        const std::optional<View> value = record.member(key);
        if (!value || !value->isString())
            continue;
        const std::string text = value->string();
        if (!text.empty() && text != title)
            append(text);
    }
    record.forEachMember([&append](std::string_view key, const View& value) {
        if (!isMoneyKey(key))
            return;
        if (const auto paise = value.whole())
            append(formatInr(*paise));
    });
    return out;
}

template <class View>
std::string scalarTextOf(std::string_view key, const View& value)
{
    if (value.isNullOrObject())
        return {};
    if (value.isArray()) {
        std::string out;
        value.forEachElement([&out](const View& element) {
            const std::optional<View> name = element.member("name");
            if (!name)
                return;
            const std::string text = name->plain();
            if (text.empty())
                return;
            if (!out.empty())
                out.append(", ");
            out.append(text);
        });
        return out;
    }
    if (value.isNumber()) {
        if (isMoneyKey(key))
            return formatInr(value.whole().value_or(0));
        return value.number();
    }
    return value.plain(); // a text or a boolean
}

template <class View>
std::vector<DetailLine> detailsOf(const View& record)
{
    std::vector<DetailLine> lines;
    const auto add = [&lines](std::string_view key, const View& value) {
        std::string text = scalarTextOf(key, value);
        if (!text.empty())
            lines.push_back({fieldLabel(key), std::move(text)});
    };
    record.forEachMember([&add](std::string_view key, const View& value) {
        if (key == "id")
            return;
        if (!value.isObject()) {
            add(key, value);
            return;
        }
        value.forEachMember(add);
    });
    return lines;
}

// The first character of a piece in upper case (full Unicode case mapping); an invalid byte stays.
void appendCapitalised(std::string& out, std::string_view piece)
{
    const auto lead = static_cast<unsigned char>(piece.front());
    if (lead < 0x80) {
        out.push_back(lead >= 'a' && lead <= 'z' ? static_cast<char>(lead - 'a' + 'A') : piece.front());
        out.append(piece.substr(1));
        return;
    }
    const Utf8Char first = decodeUtf8At(piece, 0);
    if (first.valid) {
        const char32_t cp = first.codePoint;
        out.append(QString::fromUcs4(&cp, 1).toUpper().toStdString());
    } else {
        out.append(piece.substr(0, first.length));
    }
    out.append(piece.substr(first.length));
}

} // namespace

std::string plainText(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get_ref<const std::string&>();
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return numberText(value);
    case Json::value_t::object:
    case Json::value_t::array:
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    default:
        return {};
    }
}

std::string recordTitle(const Json& record) { return titleOf(JsonView(record)); }

std::string recordSubtitle(const Json& record)
{
    const JsonView view(record);
    return subtitleOf(view, titleOf(view));
}

std::vector<DetailLine> recordDetails(const Json& record) { return detailsOf(JsonView(record)); }

std::vector<DetailLine> recordDetails(const ShopRecord& record)
{
    return detailsOf(TextView(JsonTextValue(record.raw().text())));
}

std::string recordTitle(const JsonObjectText& object) { return titleOf(TextView(object.view())); }

std::string recordSubtitle(const JsonObjectText& object)
{
    const TextView view(object.view());
    return subtitleOf(view, titleOf(view));
}

std::vector<DetailLine> recordDetails(const JsonObjectText& object) { return detailsOf(TextView(object.view())); }

std::string plainText(JsonTextValue value) { return TextView(value).plain(); }

std::string fieldLabel(std::string_view key)
{
    if (isMoneyKey(key))
        key.remove_suffix(kMoneySuffix.size());
    std::string out;
    out.reserve(key.size());
    std::size_t pos = 0;
    while (pos <= key.size()) {
        std::size_t end = key.find('_', pos);
        if (end == std::string_view::npos)
            end = key.size();
        if (end > pos) {
            if (!out.empty())
                out.push_back(' ');
            appendCapitalised(out, key.substr(pos, end - pos));
        }
        pos = end + 1;
    }
    return out;
}

std::string scalarText(std::string_view key, const Json& value) { return scalarTextOf(key, JsonView(value)); }

// ---- Records ------------------------------------------------------------------------------------

// What the records of one list (or one record) share: the objects' text and the texts worked out
// from them, and how many records share it.
struct RecordObject::Storage {
    std::shared_ptr<const std::string> objects;
    // Worked-out texts, in blocks that are never made larger than their first capacity, so that
    // what records view in them never moves.
    std::forward_list<std::string> derived;
    mutable std::atomic<std::size_t> shares{0};

    static constexpr std::size_t kBlockBytes = 64 * 1024;

    // Keeps a copy of text here; a view of the copy.
    std::string_view keep(std::string_view text)
    {
        if (text.empty())
            return {};
        if (derived.empty() || derived.front().capacity() - derived.front().size() < text.size()) {
            derived.emplace_front();
            derived.front().reserve(std::max(kBlockBytes, text.size()));
        }
        std::string& block = derived.front();
        const std::size_t at = block.size();
        block.append(text);
        return std::string_view(block).substr(at, text.size());
    }

    const Storage* share() const
    {
        shares.fetch_add(1, std::memory_order_relaxed);
        return this;
    }

    static void release(const Storage* storage)
    {
        if (storage && storage->shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete storage;
    }
};

RecordObject::RecordObject(const RecordObject& other)
    : _storage(other._storage ? other._storage->share() : nullptr), _offset(other._offset), _size(other._size)
{}

RecordObject::RecordObject(RecordObject&& other) noexcept
    : _storage(std::exchange(other._storage, nullptr)), _offset(other._offset), _size(other._size)
{}

RecordObject& RecordObject::operator=(const RecordObject& other)
{
    if (this != &other)
        *this = RecordObject(other);
    return *this;
}

RecordObject& RecordObject::operator=(RecordObject&& other) noexcept
{
    if (this != &other) {
        Storage::release(_storage);
        _storage = std::exchange(other._storage, nullptr);
        _offset = other._offset;
        _size = other._size;
    }
    return *this;
}

RecordObject::~RecordObject() { Storage::release(_storage); }

std::string_view RecordObject::text() const
{
    if (!_storage)
        return {};
    return std::string_view(*_storage->objects).substr(_offset, _size);
}

Json RecordObject::value() const
{
    if (!_storage)
        return Json();
    return parseStoredJson(text());
}

std::optional<Json> RecordObject::member(std::string_view key) const
{
    std::optional<Json> found;
    JsonTextValue(text()).forEachMember([&](std::string_view name, JsonTextValue value) {
        if (name != key)
            return true;
        found = parseStoredJson(value.text());
        return false;
    });
    return found;
}

std::optional<JsonTextValue> RecordObject::memberView(std::string_view key) const
{
    std::optional<JsonTextValue> found;
    JsonTextValue(text()).forEachMember([&](std::string_view name, JsonTextValue value) {
        if (name == key)
            found = value;
        return !found;
    });
    return found;
}

namespace {

constexpr std::string_view kNoTitle = "Record";

} // namespace

// Makes records: the one place that knows how their storage is laid out.
struct RecordBuilder {
    using Storage = RecordObject::Storage;

    // A worked-out text as records view it: where the object's text already holds those characters
    // (an id or a title that is a text of the object as it stands), else a copy kept in the storage.
    // The title every object without a name shares is not copied at all.
    static std::string_view placeDerived(Storage& storage, std::string_view object, std::string_view text)
    {
        if (text.empty())
            return {};
        if (text == kNoTitle)
            return kNoTitle;
        const std::size_t found = object.find(text);
        if (found != std::string_view::npos)
            return object.substr(found, text.size());
        return storage.keep(text);
    }

    template <class View>
    static ShopRecord make(Storage& storage, const View& object, std::string_view objectText, JsonObjectList::Span span)
    {
        ShopRecord record;
        record._id = placeDerived(storage, objectText, idTextOf(object));
        const std::string title = titleOf(object);
        record._title = placeDerived(storage, objectText, title);
        record._subtitle = storage.keep(subtitleOf(object, title));
        record._raw = RecordObject(storage.share(), span.offset, span.size);
        return record;
    }

    static ShopRecord fromJson(const Json& object)
    {
        // Worked out from the value itself: an object built in code may hold what its text cannot
        // (bytes that are not UTF-8, which the text replaces).
        auto* storage = new Storage;
        std::string text = object.dump(-1, ' ', false, Json::error_handler_t::replace);
        const auto size = static_cast<std::uint32_t>(text.size());
        storage->objects = std::make_shared<const std::string>(std::move(text));
        // Only the id and title found in the object's text are viewed there; the text of a value
        // built in code may differ from its characters, so nothing else is looked for in it.
        const RecordObject owner(storage->share(), 0, size);
        return make(*storage, JsonView(object), std::string_view(), {0, size});
    }

    // The records of the objects from first to end (not included), in their places: a part of a
    // list, with a storage of its own for the texts it works out.
    static void fromPart(const JsonObjectList& objects, std::size_t first, std::size_t end,
                         std::vector<ShopRecord>& records)
    {
        auto* storage = new Storage;
        storage->objects = objects.buffer();
        const RecordObject owner(storage->share(), 0, 0); // holds the storage while records are made
        std::vector<TextView::Member> members;            // reused: one record's members at a time
        for (std::size_t i = first; i < end; ++i) {
            const std::string_view text = objects.text(i);
            const TextView object(JsonTextValue(text), &members);
            records[i] = make(*storage, object, text, objects.span(i));
        }
    }

    // A long list is made in up to kListParts parts at once, each of at least kRecordsPerPartAtLeast.
    static constexpr std::size_t kListParts = 4;
    static constexpr std::size_t kRecordsPerPartAtLeast = 8192;

    static std::vector<ShopRecord> fromList(const JsonObjectList& objects)
    {
        const std::size_t count = objects.size();
        std::vector<ShopRecord> records(count);
        const std::size_t parts = std::clamp<std::size_t>(count / kRecordsPerPartAtLeast, 1, kListParts);
        const std::size_t size = (count + parts - 1) / parts;
        // The later parts on threads of their own, the first on this one.
        std::vector<std::future<void>> later;
        for (std::size_t part = 1; part < parts; ++part) {
            const std::size_t first = part * size;
            const std::size_t end = std::min(count, first + size);
            later.push_back(std::async(std::launch::async,
                                       [&objects, &records, first, end] { fromPart(objects, first, end, records); }));
        }
        fromPart(objects, 0, std::min(count, size), records);
        for (auto& part : later)
            part.get(); // rethrows a part's failure
        return records;
    }
};

ShopRecord ShopRecord::fromJson(const Json& object) { return RecordBuilder::fromJson(object); }

std::vector<ShopRecord> shopRecords(const JsonObjectList& objects) { return RecordBuilder::fromList(objects); }

QCoro::Task<std::vector<ShopRecord>> shopRecordsOffTheWindow(JsonObjectList objects)
{
    // A short list is made where it is: handing it to another thread would cost more.
    constexpr std::size_t kMadeInPlaceBytes = 64 * 1024;
    if (objects.buffer()->size() < kMadeInPlaceBytes)
        co_return shopRecords(objects);
    auto records = std::make_shared<std::vector<ShopRecord>>();
    auto making = runInBackground([records, objects = std::move(objects)] { *records = shopRecords(objects); });
    co_await making;
    std::vector<ShopRecord> result = std::move(*records);
    co_return result;
}

} // namespace kelbrook
