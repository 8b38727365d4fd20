#pragma once

#include "core/json/json_object_list.h"
#include "core/json/json_object_text.h"
#include "core/json/json_value.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

// The envelope of the service's answers: an error body carries the message to show, and an answer's
// object or list lies in its "data" member.

// The message to show for an error body (any text, any shape).
std::string readApiMessage(std::string_view body);

// The object inside the "data" member; ApiException 500 when there is none.
Json readDataObject(const Json& value);

// The objects inside the "data" array, other elements skipped; ApiException 500 when there is none.
std::vector<Json> readDataList(const Json& value);

// The same two readers for a value the caller gives up: the result is moved out instead of copied.
Json readDataObject(Json&& value);
std::vector<Json> readDataList(Json&& value);

// The object inside the "data" member of a service answer's text, in compact text and without
// building a JSON value: what readDataObject(parseServiceJson(text)) gives, with the same refusals,
// except that a whole number keeps all its digits and stays a number. ApiException 500 ("The shop
// returned an unexpected response.") when the text is not JSON, nests arrays and objects deeper than
// maxJsonNesting, or has no "data" object.
JsonObjectText readDataObjectText(std::string_view text);

// The same for an answer that need not carry an object (what a sent request gives back): its "data"
// object when it has one, else the empty object, also for an empty text. ApiException 500 when the
// text is not empty and not JSON.
JsonObjectText readDataObjectTextIfAny(std::string_view text);

// The objects of the "data" array of a service answer's text, in order, other elements skipped: what
// readDataList(parseServiceJson(text)) gives, with the same refusals, in compact text and without
// building a JSON value for the whole answer. A whole number keeps all its digits. ApiException 500
// ("The shop returned an unexpected response.") when the text is not JSON, nests arrays and objects
// deeper than maxJsonNesting, or has no "data" array.
JsonObjectList readDataListText(std::string_view text);

// The same, given the text to keep: when the text holds every object in its compact form already
// (as a service writes them), the list views the objects where they are instead of copying them.
// firstObjects, when set, is told the first objects of the first "data" array as soon as they are
// read.
JsonObjectList readDataListTextInPlace(std::string text, const FirstObjects& firstObjects = {});

} // namespace kelbrook
