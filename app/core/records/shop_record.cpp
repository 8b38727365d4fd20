#include "core/records/shop_record.h"

#include "core/money/inr.h"
#include "core/text/number_text.h"
#include "core/text/utf8_decode.h"
#include "core/text/utf8_text.h"

#include <QString>

#include <array>

namespace kelbrook {

namespace {

constexpr std::string_view kMoneySuffix = "_paise";
constexpr std::string_view kSeparator = " \u00B7 ";

constexpr std::array<std::string_view, 7> kNameKeys = {"full_name", "name", "number",      "customer_name",
                                                       "action",    "code", "entry_number"};
constexpr std::array<std::string_view, 5> kFactKeys = {"status", "mobile", "kyc_status", "city", "entity_type"};

bool isMoneyKey(std::string_view key) { return key.ends_with(kMoneySuffix); }

// The member under key, or null when the value is not an object or has no such member.
const Json* member(const Json& object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == key)
            return &it.value();
    }
    return nullptr;
}

std::string idText(const Json& record)
{
    const Json* id = member(record, "id");
    return id ? plainText(*id) : std::string();
}

std::string subtitleFor(const Json& record, const std::string& title)
{
    if (!record.is_object())
        return {};
    std::string out;
    const auto append = [&out](std::string_view part) {
        if (!out.empty())
            out.append(kSeparator);
        out.append(part);
    };
    for (const std::string_view key : kFactKeys) {
        const Json* value = member(record, key);
        if (value == nullptr || !value->is_string())
            continue;
        const auto& text = value->get_ref<const std::string&>();
        if (!text.empty() && text != title)
            append(text);
    }
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (!isMoneyKey(it.key()))
            continue;
        if (const auto paise = wholeNumberOf(it.value()))
            append(formatInr(*paise));
    }
    return out;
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

std::string recordTitle(const Json& record)
{
    for (const std::string_view key : kNameKeys) {
        const Json* value = member(record, key);
        if (value == nullptr || !value->is_string())
            continue;
        std::string trimmed = trimText(value->get_ref<const std::string&>());
        if (!trimmed.empty())
            return trimmed;
    }
    // An id whose text is empty (an empty string) cannot serve as a title either.
    std::string id = idText(record);
    if (!id.empty())
        return id;
    return "Record";
}

std::string recordSubtitle(const Json& record) { return subtitleFor(record, recordTitle(record)); }

std::vector<DetailLine> recordDetails(const Json& record)
{
    std::vector<DetailLine> lines;
    if (!record.is_object())
        return lines;
    const auto add = [&lines](std::string_view key, const Json& value) {
        std::string text = scalarText(key, value);
        if (!text.empty())
            lines.push_back({fieldLabel(key), std::move(text)});
    };
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (it.key() == "id")
            continue;
        const Json& value = it.value();
        if (!value.is_object()) {
            add(it.key(), value);
            continue;
        }
        for (auto inner = value.begin(); inner != value.end(); ++inner)
            add(inner.key(), inner.value());
    }
    return lines;
}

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

std::string scalarText(std::string_view key, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::object:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        return {};
    case Json::value_t::array: {
        std::string out;
        for (const Json& element : value) {
            if (!element.is_object())
                continue;
            const Json* name = member(element, "name");
            if (name == nullptr)
                continue;
            const std::string text = plainText(*name);
            if (text.empty())
                continue;
            if (!out.empty())
                out.append(", ");
            out.append(text);
        }
        return out;
    }
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        if (isMoneyKey(key))
            return formatInr(wholeNumberOf(value).value_or(0));
        return numberText(value);
    case Json::value_t::string:
    case Json::value_t::boolean:
        return plainText(value);
    }
    return {};
}

ShopRecord ShopRecord::fromJson(const Json& object)
{
    ShopRecord record;
    record.id = idText(object);
    record.title = recordTitle(object);
    record.subtitle = subtitleFor(object, record.title);
    record.raw = object;
    return record;
}

} // namespace kelbrook
