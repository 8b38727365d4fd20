#pragma once

#include "sandbox_state.h"

namespace kelbrook::sandbox {

// Answers a request with the first route of the table whose method and path pattern match it, once
// the route's guard lets the caller through.
SandboxReply dispatch(SandboxData& data, const SandboxRequest& request);

} // namespace kelbrook::sandbox
