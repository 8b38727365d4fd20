#pragma once

#include "core/records/shop_record.h"

#include <string>
#include <string_view>

namespace kelbrook {

// The texts a list's filter looks in, for one record, one per line: its number, title, subtitle,
// customer, mobile, machine name, machine code and the machine's QR label text ("qr_text"), from the
// record itself or its nested "customer" and "equipment". Read straight from the record's text.
std::string recordSearchText(const ShopRecord& record);

// What a filter looks for: the typed text with the white space around it dropped, letters compared
// ignoring case. A text that reads like a telephone number ("98143 95582", "+91 98143-95582") is
// also looked for without its spaces and hyphens, so that it finds the mobile as it is stored.
class RecordNeedle {
public:
    explicit RecordNeedle(std::string_view typed);

    // An empty needle is held by every record.
    bool isEmpty() const { return _utf8.empty(); }
    // Whether the search text of a record (recordSearchText) holds the needle.
    bool isHeldBy(std::string_view searchText) const;

private:
    std::string _utf8;  // trimmed
    bool _ascii = true; // compared byte by byte; otherwise with Unicode's case folding
    std::string _lower; // the needle in lower case (ASCII letters) when it is ASCII
    std::string _phone; // without spaces and hyphens, when it reads like a telephone number
};

// Whether the record holds the text: the one filter rule of every list of records.
bool recordMatchesText(const ShopRecord& record, std::string_view text);

} // namespace kelbrook
