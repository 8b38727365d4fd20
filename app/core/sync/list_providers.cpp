#include "core/sync/list_providers.h"

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"

#include <QCoreApplication>
#include <QPointer>

#include <optional>
#include <string>
#include <utility>

namespace kelbrook {

namespace {

QCoro::Task<ShopList> toShopList(JsonObjectList objects, bool fromCache)
{
    ShopList list;
    auto making = shopRecordsOffTheWindow(std::move(objects));
    list.records = co_await making;
    list.fromCache = fromCache;
    co_return list;
}

// Where one load puts the first rows it has read: shown only while that load is its provider's
// current one, and dropped when the load ends (this lives in its frame).
class FirstRowsOfLoad {
public:
    FirstRowsOfLoad(Ref ref, std::string path)
        : _ref(ref), _path(std::move(path)), _rows(&ref.notifier(listFirstRowsProvider))
    {}
    FirstRowsOfLoad(const FirstRowsOfLoad&) = delete;
    FirstRowsOfLoad& operator=(const FirstRowsOfLoad&) = delete;
    ~FirstRowsOfLoad()
    {
        if (_rows && _shown)
            _rows->drop(_path, _shown);
    }

    // What to tell the reader: makes the records on the reading thread, then shows them from the
    // window's. The reading may outlive this load.
    static FirstObjects teller(const std::shared_ptr<FirstRowsOfLoad>& load)
    {
        return [weak = std::weak_ptr<FirstRowsOfLoad>(load)](JsonObjectList objects) {
            auto rows = std::make_shared<const ShopList>(ShopList{shopRecords(objects), false, std::nullopt});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak, rows] {
                    if (const std::shared_ptr<FirstRowsOfLoad> load = weak.lock())
                        load->show(rows);
                },
                Qt::QueuedConnection);
        };
    }

private:
    void show(std::shared_ptr<const ShopList> rows)
    {
        if (!_rows || !_ref.mounted())
            return;
        _shown = rows;
        _rows->show(_path, std::move(rows));
    }

    Ref _ref;
    std::string _path;
    QPointer<ListFirstRowsController> _rows;
    std::shared_ptr<const ShopList> _shown;
};

} // namespace

std::shared_ptr<const ShopList> ListFirstRows::of(const std::string& path) const
{
    const auto found = byPath.find(path);
    return found == byPath.end() ? nullptr : found->second;
}

void ListFirstRowsController::show(const std::string& path, std::shared_ptr<const ShopList> rows)
{
    ListFirstRows next = state();
    next.byPath[path] = std::move(rows);
    setState(std::move(next));
}

void ListFirstRowsController::drop(const std::string& path, const std::shared_ptr<const ShopList>& rows)
{
    if (state().of(path) != rows)
        return;
    ListFirstRows next = state();
    next.byPath.erase(path);
    setState(std::move(next));
}

const NotifierProvider<ListFirstRowsController> listFirstRowsProvider;

const AsyncFamily<ShopList> listProvider{[](Ref ref, std::string path) -> QCoro::Task<ShopList> {
    const std::optional<ShopSession> session = ref.watch(sessionProvider);
    if (!session)
        throw ApiException::signInFirst();
    // Held in this frame: the providers may be rebuilt while the load is out.
    const std::shared_ptr<ShopStore> store = ref.watch(shopStoreProvider);
    const std::shared_ptr<ShopApi> api = ref.watch(shopApiProvider);

    auto firstRows = std::make_shared<FirstRowsOfLoad>(ref, path);

    std::optional<ApiException> failure;
    try {
        auto loading = api->getListTellingFirst(*session, path, FirstRowsOfLoad::teller(firstRows));
        JsonObjectList objects = co_await loading;
        auto listing = toShopList(objects, false);
        ShopList list = co_await listing;
        // The records share the objects' text with the store's copy: nothing is copied.
        auto saving = store->saveList(session->companyId, path, std::move(objects)); // nothing for other paths
        co_await saving;
        co_return list;
    } catch (const ApiException& e) {
        failure = e; // anything else (the database failing to save) passes through
    }
    firstRows.reset(); // the rows of a list that failed are not shown a moment longer
    // The service failed: the shop's last good copy, if there is one.
    auto reading = store->readList(session->companyId, path);
    std::optional<JsonObjectList> copy = co_await reading;
    if (!copy)
        throw *failure;
    auto listing = toShopList(std::move(*copy), true);
    ShopList list = co_await listing;
    auto dating = store->listSavedAt(session->companyId, path);
    if (const std::optional<UnixTime> saved = co_await dating)
        list.savedAtSeconds = saved->time_since_epoch().count();
    co_return list;
}};

const AsyncFamily<JsonObjectText> objectProvider{[](Ref ref, std::string path) -> QCoro::Task<JsonObjectText> {
    const std::optional<ShopSession> session = ref.watch(sessionProvider);
    if (!session)
        throw ApiException::signInFirst();
    const std::shared_ptr<ShopApi> api = ref.watch(shopApiProvider);
    auto loading = api->getObject(*session, std::move(path));
    JsonObjectText object = co_await loading;
    co_return object;
}};

} // namespace kelbrook
