/*
 * Builds the JSON text of a list envelope: a "data" array of `count` made-up rental objects, plus
 * a "meta" object holding the total and page 1. Field values cycle through fixed tables by index,
 * so the same count always gives the same text.
 */
#pragma once

// Test data shared by the benchmarks: list envelopes shaped like the shop service's.

#include "core/json/json_value.h"

#include <string>

namespace kelbrook::bench {

// A list envelope of `count` rental objects shaped like the service's.
inline std::string rentalEnvelope(int count)
{
    static const char* const statuses[] = {"RESERVED", "READY_FOR_HANDOVER", "ACTIVE", "OVERDUE", "RETURNED", "CLOSED"};
    static const char* const machines[] = {"JCB 3DX Backhoe Loader", "Tata Hitachi EX 200 Excavator",
                                           "Ajax Fiori ARGO 4000 Mixer", "Kirloskar 62.5 kVA Generator",
                                           "Escorts Hydra 14 Crane"};
    static const char* const customers[] = {
        "Ravi Kumar Patil", "Asha Deshmukh", "Mohammed Irfan Shaikh",
        "\xE0\xA4\xB8\xE0\xA5\x81\xE0\xA4\xA8\xE0\xA5\x80\xE0\xA4\xB2 \xE0\xA4\x9C\xE0\xA4\xBE\xE0\xA4\xA7\xE0\xA4\xB5",
        "Priya Nair"};
    Json data = Json::array();
    for (int i = 0; i < count; ++i) {
        Json rental = Json::object();
        // Adding the index to a fixed base keeps each id and code unique within one envelope.
        rental["id"] = "rnt_01JF" + std::to_string(1000000 + i);
        rental["code"] = "RN-2026-" + std::to_string(100000 + i);
        // The modulus must match each table's length (6, 5, 5); for example, i = 7 picks
        // statuses[1], customers[2] and machines[2].
        rental["status"] = statuses[i % 6];
        rental["customer_name"] = customers[i % 5];
        rental["customer_mobile"] = "+9198" + std::to_string(20000000 + i);
        rental["equipment_name"] = machines[i % 5];
        rental["branch_name"] = "Pune Hadapsar";
        rental["start_date"] = "2026-12-01";
        rental["end_date"] = "2026-12-15";
        // Repeats every 7 rentals; for example, i = 3 gives 450000 + 75000 = 525000.
        rental["daily_rate_paise"] = 450000 + (i % 7) * 25000;
        rental["deposit_paise"] = 2000000;
        // Every third rental has a zero balance; i = 2 gives 250100.
        rental["balance_paise"] = (i % 3) * 125050;
        rental["agreement_accepted"] = i % 2 == 0;
        data.push_back(std::move(rental));
    }
    Json envelope = Json::object();
    envelope["data"] = std::move(data);
    // For a count of zero or less, the data array stays empty.
    envelope["meta"] = Json{{"total", count}, {"page", 1}};
    return envelope.dump();
}

} // namespace kelbrook::bench
