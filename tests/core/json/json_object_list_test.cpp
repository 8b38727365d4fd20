// The list reader that keeps objects as compact text, on lists this program stored: what the JSON
// value reader reads, and its refusals.
#include "core/json/json_object_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelbrook {
namespace {

// Wraps inner in depth pairs of brackets, so nested(2, "x") gives "[[x]]"; the "too deep" case
// adds one more pair around it.
std::string nested(int depth, const std::string& inner)
{
    return std::string(static_cast<std::size_t>(depth), '[') + inner
           + std::string(static_cast<std::size_t>(depth), ']');
}

// One stored text, with a name that is shown in the trace when a case fails.
struct Answer {
    const char* name;
    std::string text;
};

TEST(ListReading, StoredListsAreReadAsTheValueReaderReadThem)
{
    const Answer stored[] = {
        {"objects and others", R"([1,{"id":"x","a":{"b":[1,2.50]}},"t",null,[],{"id":"y"}])"},
        {"empty", "[]"},
        {"not a list", R"({"data":[]})"},
        {"a number", "7"},
        {"not JSON", R"([{"id":)"},
        {"too deep", "[" + nested(512, "") + "]"},
        {"number too large", R"([{"id":1e999}])"},
        {"nothing", ""},
    };
    // Each text is first read with parseStoredJson to build the expected answer. For an array,
    // that answer is its object elements in order; for anything else it is nullopt. If that reader
    // throws, its exception id becomes the refusal that readStoredObjectList must repeat.
    for (const Answer& c : stored) {
        SCOPED_TRACE(c.name);
        std::optional<std::vector<Json>> expected;
        std::optional<int> refusal; // the reader's exception id
        try {
            const Json value = parseStoredJson(c.text);
            if (value.is_array()) {
                expected.emplace();
                for (const Json& element : value)
                    if (element.is_object())
                        expected->push_back(element);
            }
        } catch (const Json::exception& e) {
            refusal = e.id;
        }
        // A refused text must make readStoredObjectList throw a Json::exception with the same id,
        // rather than return nullopt.
        if (refusal) {
            try {
                readStoredObjectList(c.text);
                ADD_FAILURE() << "read";
            } catch (const Json::exception& e) {
                EXPECT_EQ(e.id, *refusal);
            }
            continue;
        }
        const std::optional<JsonObjectList> actual = readStoredObjectList(c.text);
        // A non-array such as {"data":[]} or 7 must give nullopt. An array must give exactly its
        // objects, so 1, "t", null and [] are dropped from the first case.
        ASSERT_EQ(actual.has_value(), expected.has_value());
        if (actual) {
            EXPECT_EQ(actual->objects(), *expected);
        }
    }
}

} // namespace
} // namespace kelbrook
