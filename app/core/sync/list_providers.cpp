#include "core/sync/list_providers.h"

#include "core/api/api_exception.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPointer>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelbrook {

namespace {

// What the job that read a list leaves for its load: the list's records, and its saved copy on its
// way to the database worker (started there, as soon as the list was read).
struct ReadList {
    std::vector<ShopRecord> records;
    QFuture<void> saved;
};

// Tells the reading job to make the records and start the saved copy beside them (the store holds
// only the database, which outlives the load).
std::function<void(const JsonObjectList&)> makeRecordsAndSave(std::shared_ptr<ReadList> read,
                                                              std::shared_ptr<ShopStore> store, std::string companyId,
                                                              std::string path)
{
    return [read = std::move(read), store = std::move(store), companyId = std::move(companyId),
            path = std::move(path)](const JsonObjectList& objects) {
        read->saved = store->startSavingList(companyId, path, objects); // shares the objects' text
        read->records = shopRecords(objects);
    };
}

// The loaded list, once its saved copy is written: a copy that fails to be written fails the load.
QCoro::Task<ShopList> savedShopList(std::shared_ptr<ReadList> read)
{
    co_await read->saved; // rethrows the database's failure
    if (read->saved.isCanceled())
        throw std::runtime_error("The database was closed before the statement ran.");
    ShopList list;
    list.records = std::move(read->records);
    list.fromCache = false;
    co_return list;
}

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
        // One job reads the answer, makes its records and starts the saved copy (nothing for other
        // paths); the list is yielded once the copy is written. The records share the objects' text
        // with the store's copy: nothing is copied.
        auto read = std::make_shared<ReadList>();
        ListReading reading{FirstRowsOfLoad::teller(firstRows),
                            makeRecordsAndSave(read, store, session->companyId, path)};
        auto loading = api->getListReading(*session, path, std::move(reading));
        co_await loading;
        auto saving = savedShopList(std::move(read));
        ShopList list = co_await saving;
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
