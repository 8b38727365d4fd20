#pragma once

#include "core/api/shop_session.h"
#include "core/json/json_object_list.h"
#include "core/json/json_object_text.h"
#include "core/json/json_value.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelbrook {

// What a list call tells the thread that reads its answer (any thread), besides giving the list.
struct ListReading {
    // Its first objects while the rest is still being read, when the list is long enough.
    FirstObjects firstObjects;
    // The whole list once it is read and before the call resumes, on the reading thread: the work
    // that follows the reading (making the list's records, starting its saved copy) is done there,
    // in the same job, rather than in another crossing of threads. Not told a list that failed.
    std::function<void(const JsonObjectList& objects)> whenRead;
};

// How the whole program reaches the shop service. Every operation fails with ApiException (and, for
// what is not the service's fault, the underlying exception). Arguments are taken by value: the
// coroutines outlive their callers' temporaries.
class ShopApi {
public:
    virtual ~ShopApi() = default;

    virtual QCoro::Task<ShopLogin> login(std::string identifier, std::string password) = 0;
    virtual QCoro::Task<void> logout(std::string accessToken) = 0;
    virtual QCoro::Task<JsonObjectList> getList(ShopSession session, std::string path) = 0;
    // The same list, telling firstObjects (on any thread) its first objects while the rest is still
    // being read, when the list is long enough to be worth it. The list still ends as getList ends it.
    QCoro::Task<JsonObjectList> getListTellingFirst(ShopSession session, std::string path, FirstObjects firstObjects)
    {
        return getListReading(std::move(session), std::move(path), ListReading{std::move(firstObjects), {}});
    }
    // The same list, telling reading what it asks for on the thread that reads the answer. Unless a
    // client reads its lists off the window's thread, it tells them where the list arrives.
    virtual QCoro::Task<JsonObjectList> getListReading(ShopSession session, std::string path, ListReading reading)
    {
        auto loading = getList(std::move(session), std::move(path));
        JsonObjectList objects = co_await loading;
        if (reading.whenRead)
            reading.whenRead(objects);
        co_return objects;
    }
    // An object answer comes as its compact text: a whole number of any size stays a number with
    // every digit, as in a list.
    virtual QCoro::Task<JsonObjectText> getObject(ShopSession session, std::string path) = 0;
    virtual QCoro::Task<JsonObjectText> post(ShopSession session, std::string path, Json body,
                                             std::optional<std::string> idempotencyKey = std::nullopt) = 0;
    virtual QCoro::Task<JsonObjectText> platformObject(std::string accessToken, std::string path) = 0;
    virtual QCoro::Task<JsonObjectList> platformList(std::string accessToken, std::string path) = 0;

    // Ends the calls still in flight as unreachable, so that what awaits them resumes now and lets go
    // of what it holds (the app calls this as it closes). Calls made later are not affected.
    virtual void abortCalls() {}
};

// The service base address built into the program (a shop's own build may set another).
inline constexpr const char* defaultServiceBaseUrl = KELBROOK_SERVICE_BASE_URL;

} // namespace kelbrook
