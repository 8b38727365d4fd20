// How long a customer's and a machine's rentals take to find in a long rental list: the work the
// details sheet does once per list when it opens (and again when the list reloads).

#include "core/api/service_envelope.h"
#include "core/records/record_history.h"
#include "core/records/shop_record.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// count rentals shaped like the shop service's, among 500 customers and 200 machines.
std::string nestedRentals(int count)
{
    kelbrook::Json data = kelbrook::Json::array();
    for (int i = 0; i < count; ++i) {
        kelbrook::Json rental = kelbrook::Json::object();
        rental["id"] = 3000000 + i;
        rental["number"] = "RN-PN-" + std::to_string(100000 + i);
        rental["customer"] = {{"id", 1000 + i % 500},
                              {"full_name", "Customer " + std::to_string(i % 500)},
                              {"mobile", "+9198" + std::to_string(20000000 + i % 500)}};
        rental["equipment"] = {{"id", 2000 + i % 200},
                               {"name", "Machine " + std::to_string(i % 200)},
                               {"code", "EQ-PN-" + std::to_string(i % 200)}};
        rental["status"] = i % 3 == 0 ? "RETURNED" : "ACTIVE";
        rental["starts_at"] = "2026-" + std::to_string(10 + i % 3) + "-" + std::to_string(10 + i % 18);
        rental["ends_at"] = "2026-12-18";
        rental["rent_paise"] = 75000;
        rental["deposit_paise"] = 300000;
        data.push_back(std::move(rental));
    }
    return kelbrook::Json{{"data", std::move(data)}}.dump();
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kelbrook;
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::vector<ShopRecord> rentals = shopRecords(readDataListText(nestedRentals(count)));
    const Json customer = Json::parse(R"({"id":1007,"full_name":"Customer 7","mobile":"+919820000007"})");
    const Json machine = Json::parse(R"({"id":2007,"code":"EQ-PN-7","name":"Machine 7"})");
    for (const auto& [name, subject] : {std::pair{"customer", customer}, std::pair{"machine", machine}}) {
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer clock;
            clock.start();
            const std::vector<ShopRecord> found = rentalHistory(subject, rentals);
            std::printf("rentals=%d subject=%s found=%zu history_ms=%.1f\n", count, name, found.size(),
                        clock.nsecsElapsed() / 1e6);
        }
    }
    return 0;
}
