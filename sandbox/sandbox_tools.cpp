// The assistant's tools: searches over a shop's machines, customers and rentals.

#include "sandbox_handlers.h"
#include "sandbox_helpers.h"

#include <utility>
#include <vector>

namespace kelbrook::sandbox {

namespace {

// Caps the rows one tool call returns. The 26th match and later are never collected.
constexpr std::size_t toolRowLimit = 25;

// Describes one search: which shop list it reads and which members of each record it tests against
// the search text.
struct Tool {
    const char* name;
    const char* listKey;            // the shop's list it searches
    std::vector<const char*> keys;  // the members of a record it looks in
    std::vector<const char*> parts; // the objects inside a record it also looks in, by partKeys
};

// These members are tested inside every nested object a tool names in parts, for example a
// rental's customer.full_name or equipment.code.
const std::vector<const char*> partKeys = {"full_name", "name", "code", "mobile"};

const std::vector<Tool> tools = {
    {"equipment.search", "equipment", {"name", "code", "qr_text", "category", "status"}, {}},
    {"customers.search", "customers", {"full_name", "mobile", "city", "kyc_status"}, {}},
    {"rentals.list", "rentals", {"number", "status"}, {"customer", "equipment"}},
};

const Tool* findTool(const std::string& name)
{
    for (const Tool& tool : tools)
        if (name == tool.name)
            return &tool;
    return nullptr;
}

// Whether the record holds the lower-case search text in one of the members the tool looks in.
bool toolMatches(const Tool& tool, const Json& record, const std::string& needle)
{
    // An empty search matches every record, so the call returns the first 25 of the list.
    if (needle.empty())
        return true;
    for (const char* key : tool.keys)
        if (contains(record.value(key, Json()), needle))
            return true;
    for (const char* part : tool.parts)
        for (const char* key : partKeys)
            if (contains(record.value(part, Json::object()).value(key, Json()), needle))
                return true;
    return false;
}

Json toolRows(const Tool& tool, const Json& shop, const std::string& needle)
{
    Json rows = Json::array();
    // A shop that lacks the list yields no rows.
    for (const Json& record : shop.value(tool.listKey, Json::array())) {
        if (!toolMatches(tool, record, needle))
            continue;
        rows.push_back(record);
        // The loop stops as soon as the limit is reached, so the rest of the list is not scanned.
        if (rows.size() == toolRowLimit)
            break;
    }
    return rows;
}

} // namespace

// Reads {"tool": name, "q": text} from the body and answers {"data": {"tool", "q"?, "rows"}}. The
// call needs call.shop to be set.
SandboxReply runTool(SandboxCall& call)
{
    const std::optional<Json> body = parseObject(call.request.body);
    if (!body)
        return SandboxReply::error(422, sendAnObjectMessage);
    const auto toolName = body->find("tool");
    if (toolName == body->end() || !toolName->is_string())
        return SandboxReply::fieldError(422, "tool", "Choose a tool.");
    const std::string name = toolName->get<std::string>();
    std::string needle;
    // "q" is optional. When present it must be a string.
    if (const auto q = body->find("q"); q != body->end()) {
        if (!q->is_string())
            return SandboxReply::fieldError(422, "q", "The search must be text.");
        // The search is trimmed and lowered, so "  Drill " becomes "drill". A q made only of
        // spaces becomes empty and matches everything.
        needle = lowered(trimmed(q->get<std::string>()));
    }
    // The tool name is looked up only after q is checked, so a request with both a bad q and an
    // unknown tool gets the q error.
    const Tool* tool = findTool(name);
    if (tool == nullptr)
        return SandboxReply::fieldError(422, "tool", "The assistant has no tool named " + name + ".");

    Json data = Json::object();
    data["tool"] = name;
    // The normalised search is echoed only when it is not empty.
    if (!needle.empty())
        data["q"] = needle;
    data["rows"] = toolRows(*tool, *call.shop, needle);
    return SandboxReply::data(std::move(data));
}

} // namespace kelbrook::sandbox
