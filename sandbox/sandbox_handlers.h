#pragma once

#include "sandbox_state.h"

#include <functional>
#include <string>
#include <vector>

// The sandbox's request handlers, one source file per resource. The route table (sandbox_routes.cpp)
// decides which handler answers a request and checks who may call it before the handler runs.
namespace kelbrook::sandbox {

// One request on its way through a handler, with what routing and the route's guard found out.
struct SandboxCall {
    SandboxCall(SandboxData& data, const SandboxRequest& request) : data(data), request(request) {}

    SandboxData& data;
    const SandboxRequest& request;
    std::vector<std::string> pathParts;      // the groups of the route's path pattern, e.g. a rental id
    const SandboxAccount* account = nullptr; // the signed-in account; null on routes open to anyone
    std::string token;                       // that account's bearer token
    Json* shop = nullptr;                    // the shop named by X-Company-Id, on shop routes
};

using SandboxHandler = std::function<SandboxReply(SandboxCall&)>;

// What a shop POST answers when its body is not a JSON object.
inline constexpr const char* sendAnObjectMessage = "Send a JSON object.";

// sandbox_auth.cpp: POST /auth/login and POST /auth/logout.
SandboxReply signIn(SandboxCall& call);
SandboxReply signOut(SandboxCall& call);

// sandbox_platform.cpp: the platform console's pages, read from the seed's "platform" object.
SandboxHandler platformObject(std::string key);
SandboxHandler platformList(std::string key);

// sandbox_records.cpp: a shop's lists and objects, the equipment search and the reports.
SandboxHandler shopList(std::string key);
SandboxHandler shopObject(std::string key);
SandboxReply searchEquipment(SandboxCall& call);
SandboxReply dailyReport(SandboxCall& call);
SandboxReply reportDetails(SandboxCall& call);

// sandbox_rentals.cpp: POST /rentals/{id}/transition.
SandboxReply moveRental(SandboxCall& call);
// Takes a machine back: the rental becomes RETURNED, the machine AVAILABLE (MAINTENANCE when
// DAMAGED). Shared with the return drafts.
void acceptReturn(SandboxCall& call, Json& rental, Json* machine, const std::string& condition);

// sandbox_customers.cpp: POST /customers.
SandboxReply createCustomer(SandboxCall& call);

// sandbox_drafts.cpp: POST /sync/drafts.
SandboxReply applyDraft(SandboxCall& call);

// sandbox_tools.cpp: POST /ai/tools.
SandboxReply runTool(SandboxCall& call);

} // namespace kelbrook::sandbox
