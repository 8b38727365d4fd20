#pragma once

#include "core/json/json_object_list.h"
#include "core/json/json_object_text.h"
#include "core/json/json_text_value.h"
#include "core/json/json_value.h"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelbrook {

// One labelled line of a record's details. The value of a produced line is never empty.
struct DetailLine {
    std::string label;
    std::string value;
};

// The title of a service object: the first name-like key ("full_name", "name", "number",
// "customer_name", "action", "code", "entry_number") holding non-blank text, trimmed; else the
// "id" in text form; else "Record". Never empty. Any JSON value is accepted.
std::string recordTitle(const Json& record);

// The short facts ("status", "mobile", "kyc_status", "city", "entity_type") that are non-empty text
// and differ from the title, then every number under a key ending in "_paise" as rupees, joined
// with " · ". May be empty.
std::string recordSubtitle(const Json& record);

// Every entry of the record in order except the top-level "id", each non-empty scalarText as one
// line; an object value contributes its own entries (one level deep) instead of a line.
std::vector<DetailLine> recordDetails(const Json& record);

// The label of a key: a "_paise" ending dropped, split at "_", each piece's first character in upper
// case, joined with single spaces ("late_fee_paise" gives "Late Fee").
std::string fieldLabel(std::string_view key);

// The display text of one value under its key: rupees for a number under a "_paise" key, the "name"
// values of a list's objects joined with ", ", text unchanged, numbers as read, "true"/"false";
// empty text for null and objects.
std::string scalarText(std::string_view key, const Json& value);

// A value as plain text: text unchanged, numbers as read (42, 2.5, 12.0), "true"/"false", empty
// for null, and compact JSON for an object or a list (invalid UTF-8 inside replaced, never an error).
std::string plainText(const Json& value);
// The same for a value where it lies in compact text: a whole number of any size in all its digits.
std::string plainText(JsonTextValue value);

// The object of a record, held as its compact JSON text in storage that the records of one list
// share; the full value is built only when asked for.
class RecordObject {
public:
    RecordObject() = default;
    RecordObject(const RecordObject& other);
    RecordObject(RecordObject&& other) noexcept;
    RecordObject& operator=(const RecordObject& other);
    RecordObject& operator=(RecordObject&& other) noexcept;
    ~RecordObject();

    // The object's compact JSON text (empty for a record made by default).
    std::string_view text() const;
    // The object as a JSON value; null for a record made by default.
    Json value() const;
    // The value of one member, built alone (cheaper than value() for a look at one key); nothing
    // when the object has no such member.
    std::optional<Json> member(std::string_view key) const;
    // The value of one member where it lies in the object's text, built not at all (a whole number
    // of any size keeps every digit); nothing when the object has no such member.
    std::optional<JsonTextValue> memberView(std::string_view key) const;

    bool operator==(const RecordObject& other) const { return text() == other.text(); }
    bool operator==(const Json& other) const { return value() == other; }

private:
    friend struct RecordBuilder;
    struct Storage;

    // Takes a share of storage (whose count of shares the caller has already raised).
    RecordObject(const Storage* storage, std::uint32_t offset, std::uint32_t size)
        : _storage(storage), _offset(offset), _size(size)
    {}

    // The storage is shared through a count of its own rather than a shared_ptr: a list may hold
    // millions of records, and this keeps each one pointer smaller.
    const Storage* _storage = nullptr;
    std::uint32_t _offset = 0;
    std::uint32_t _size = 0;
};

// One service object ready for a list; title and subtitle are worked out once, when it is built.
// The texts view storage that the record holds through its object: they stay valid as long as the
// record (or a copy of it) lives. Only the reader that makes records sets them.
class ShopRecord {
public:
    ShopRecord() = default;

    // The object's "id" in text form; empty when missing or null.
    std::string_view id() const { return _id; }
    // recordTitle of the object.
    std::string_view title() const { return _title; }
    // recordSubtitle of the object.
    std::string_view subtitle() const { return _subtitle; }
    // The object as received.
    const RecordObject& raw() const { return _raw; }

    static ShopRecord fromJson(const Json& object);

    bool operator==(const ShopRecord&) const = default;

private:
    friend struct RecordBuilder;

    std::string_view _id;
    std::string_view _title;
    std::string_view _subtitle;
    RecordObject _raw;
};

// One record per object of the list, in order, sharing the list's text.
std::vector<ShopRecord> shopRecords(const JsonObjectList& objects);

// The same records, made on another thread when the list is long, so that the window's thread goes
// on drawing meanwhile; the awaiting coroutine resumes on its own thread.
QCoro::Task<std::vector<ShopRecord>> shopRecordsOffTheWindow(JsonObjectList objects);

// The details of a record as recordDetails gives them for its object; whole numbers keep every
// digit they were read with.
std::vector<DetailLine> recordDetails(const ShopRecord& record);

// The same rules for an object answer, read where it lies in its compact text: a whole number of any
// size is a number with every digit, as in a list's records.
std::string recordTitle(const JsonObjectText& object);
std::string recordSubtitle(const JsonObjectText& object);
std::vector<DetailLine> recordDetails(const JsonObjectText& object);

} // namespace kelbrook
