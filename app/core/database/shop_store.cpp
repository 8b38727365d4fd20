/*
 * Keeps two kinds of shop data in the local database: cached copies of a few server lists, and
 * drafts of rentals, returns and payments that wait until they are sent. Each call builds a job
 * lambda that owns copies of its arguments and hands it to AppDatabase, which runs it on the
 * database worker while the coroutine awaits the result. draftPayload checks and normalizes drafts
 * before they are saved, and each draft gets a time-ordered random id. Drafts are read back
 * through _draft, which marks an unreadable payload as a conflict instead of dropping it.
 */
#include "core/database/shop_store.h"

#include "core/database/database_tables.h"
#include "core/text/utf8_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <random>

namespace kelbrook {

namespace {

// Only these list paths are cached; startSavingList does nothing for any other path.
constexpr std::array<std::string_view, 3> cachedPaths = {"/customers", "/equipment", "/rentals"};

// These keys are refused by exact name. isRefusedKey also refuses any key ending in _paise, so
// "late_fee_paise" is refused even though it is not listed here.
constexpr std::array<std::string_view, 11> refusedKeys = {
    "price",      "amount",    "amount_paise", "rate", "total", "deposit", "deposit_paise", "approved_cost_paise",
    "company_id", "branch_id", "status"};

// These are the accepted values of a return's condition, compared exactly, so "good" in lower case
// is refused.
constexpr std::array<std::string_view, 5> conditions = {"NEW", "GOOD", "FAIR", "WORN", "DAMAGED"};

// These are the accepted values of a payment's purpose, compared exactly, as for conditions.
constexpr std::array<std::string_view, 7> purposes = {"ADVANCE",  "DEPOSIT", "RENTAL", "BALANCE",
                                                      "LATE_FEE", "DAMAGE",  "REFUND"};

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool isRefusedKey(std::string_view key) { return isOneOf(refusedKeys, key) || key.ends_with("_paise"); }

// The payload as stored: compact, key order kept. Text that is not valid UTF-8 is refused by the
// writer rather than stored in a form that could not be read back.
std::string payloadText(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

std::uint32_t randomWord()
{
    // std::random_device draws on the operating system's cryptographic source (getrandom, the
    // CPU's generator or rand_s); one per thread, never shared.
    thread_local std::random_device device;
    return device();
}

} // namespace

// Builds a 16-byte id from six big-endian bytes of milliseconds followed by random bytes, printed
// as 36 lowercase hex characters with hyphens. Because the timestamp leads and has a fixed width,
// ids from a later millisecond sort after earlier ones as text.
std::string newDraftId(std::chrono::system_clock::time_point now)
{
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // 48 bits of Unix milliseconds; instants outside that range are clamped.
    const std::uint64_t stamp =
        millis < 0 ? 0 : std::min<std::uint64_t>(static_cast<std::uint64_t>(millis), (1ULL << 48) - 1);

    std::array<std::uint8_t, 16> bytes{};
    // Byte 0 takes the highest of the 48 bits. For stamp 1, bytes 0 to 4 are zero and byte 5 is 1,
    // so the text begins 00000000-0001.
    for (int i = 0; i < 6; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(stamp >> (8 * (5 - i)));
    // Three draws, at i = 6, 10 and 14, fill bytes 6 to 15; the last draw has room for only two of
    // its four bytes.
    for (std::size_t i = 6; i < 16; i += 4) {
        const std::uint32_t word = randomWord();
        for (std::size_t j = 0; j < 4 && i + j < 16; ++j)
            bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
    // The top four bits of byte 6 and the top two bits of byte 8 are overwritten after the random
    // fill, leaving 74 random bits.
    bytes[6] = static_cast<std::uint8_t>(0x70 | (bytes[6] & 0x0F)); // version 7
    bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F)); // variant 10

    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

ShopStore::ShopStore(std::shared_ptr<AppDatabase> database, Clock clock)
    : _database(std::move(database)), _clock(std::move(clock))
{
    if (!_clock)
        _clock = [] { return std::chrono::system_clock::now(); };
}

bool ShopStore::isCachedPath(std::string_view path) { return isOneOf(cachedPaths, path); }

// Every coroutine below builds its job and its task as named locals before awaiting: g++ 12 can
// mishandle objects captured by a lambda that is a temporary of a co_await expression.

// ---- List cache --------------------------------------------------------------------------------

QCoro::Task<void> ShopStore::saveList(std::string companyId, std::string path, JsonObjectList items)
{
    QFuture<void> saved = startSavingList(std::move(companyId), std::move(path), std::move(items));
    co_await saved; // rethrows the database's failure
    // The future can finish cancelled without carrying an exception. That case is reported as a
    // failure so the caller never mistakes it for a completed save.
    if (saved.isCanceled())
        throw std::runtime_error("The database was closed before the statement ran.");
}

QFuture<void> ShopStore::startSavingList(std::string companyId, std::string path, JsonObjectList items)
{
    // A path outside cachedPaths yields an already finished future, so callers can await every
    // save the same way.
    if (!isCachedPath(path))
        return QtFuture::makeReadyFuture();
    // The time is read on the calling thread, so the stored cachedAt is when the save was asked
    // for, not when the worker reached it.
    const auto now = _clock();
    std::function<void(DatabaseSession&)> job = [companyId = std::move(companyId), path = std::move(path),
                                                 items = std::move(items), now](DatabaseSession& session) mutable {
        // Written on the worker: a long list never holds up the UI thread. The objects are already
        // compact JSON text; the array is their texts joined.
        session.cachedLists.insert(CachedListsCompanion::insert(companyId, path, items.arrayText(), now),
                                   InsertMode::replace);
    };
    return _database->start(std::move(job));
}

QCoro::Task<std::optional<JsonObjectList>> ShopStore::readList(std::string companyId, std::string path)
{
    // The coroutine frame holds its own copy of the shared pointer, so the database stays alive
    // across the suspension even if the store is destroyed in the meantime; the other coroutines
    // do the same.
    const std::shared_ptr<AppDatabase> database = _database;
    std::function<std::optional<JsonObjectList>(DatabaseSession&)> job =
        [companyId = std::move(companyId),
         path = std::move(path)](DatabaseSession& session) -> std::optional<JsonObjectList> {
        std::optional<CachedList> row = session.cachedLists.selectByKey(companyId, path);
        if (!row)
            return std::nullopt;
        // The stored array text is parsed inside the job, on the worker, rather than on the
        // calling thread.
        return readStoredObjectList(row->payload);
    };
    QCoro::Task<std::optional<JsonObjectList>> read = database->run<std::optional<JsonObjectList>>(std::move(job));
    co_return co_await read;
}

QCoro::Task<std::optional<UnixTime>> ShopStore::listSavedAt(std::string companyId, std::string path)
{
    const std::shared_ptr<AppDatabase> database = _database;
    std::function<std::optional<UnixTime>(DatabaseSession&)> job =
        [companyId = std::move(companyId),
         path = std::move(path)](DatabaseSession& session) -> std::optional<UnixTime> {
        std::optional<CachedList> row = session.cachedLists.selectByKey(companyId, path);
        if (!row)
            return std::nullopt;
        return row->cachedAt;
    };
    QCoro::Task<std::optional<UnixTime>> read = database->run<std::optional<UnixTime>>(std::move(job));
    co_return co_await read;
}

// ---- Draft checks ------------------------------------------------------------------------------

Json ShopStore::draftPayload(const std::string& kind, const Json& fields)
{
    // Only these three kinds may be drafted; any other kind is refused before its fields are
    // looked at.
    if (kind != "rental" && kind != "return" && kind != "payment")
        throw DraftRejected("That decision stays on the server.");

    Json result = Json::object();
    // Fields that are not an object leave the result empty, so the required-field check below
    // refuses the draft.
    if (fields.is_object()) {
        for (const auto& [key, value] : fields.items()) {
            // The key check comes before nulls are dropped, so even {"price": null} is refused.
            if (isRefusedKey(key))
                throw DraftRejected("A draft cannot set a price or a status.");
            // Dropping nulls means a required field sent as null counts as missing.
            if (!value.is_null())
                result[key] = value;
        }
    }

    if (kind == "rental") {
        // _requireText has already made these four values trimmed strings, so get_ref below cannot
        // fail on the type, and the comparison uses the trimmed text.
        _requireText(result, {"equipment_id", "customer_id", "starts_at", "ends_at"});
        // Plain text order: for year-month-day dates this is calendar order.
        if (result["ends_at"].get_ref<const std::string&>() < result["starts_at"].get_ref<const std::string&>())
            throw DraftRejected("The end is before the start.");
    } else if (kind == "return") {
        _requireText(result, {"rental_id", "condition"});
        if (!isOneOf(conditions, result["condition"].get_ref<const std::string&>()))
            throw DraftRejected("Record the machine's condition.");
    } else {
        // method must be non-empty text, but unlike purpose it is not checked against a list.
        _requireText(result, {"rental_id", "purpose", "method"});
        if (!isOneOf(purposes, result["purpose"].get_ref<const std::string&>()))
            throw DraftRejected("Choose what the payment is for.");
    }
    return result;
}

// Each key must hold a string that is still non-empty after trimText. The trimmed text replaces
// the value in result, so the saved payload holds the trimmed form.
void ShopStore::_requireText(Json& result, const std::vector<const char*>& keys)
{
    for (const char* key : keys) {
        auto found = result.find(key);
        if (found == result.end() || !found->is_string())
            throw DraftRejected("The draft is missing a required field.");
        std::string trimmed = trimText(found->get_ref<const std::string&>());
        if (trimmed.empty())
            throw DraftRejected("The draft is missing a required field.");
        *found = std::move(trimmed); // the key keeps its place
    }
}

// ---- Draft queue -------------------------------------------------------------------------------

QCoro::Task<ShopDraft> ShopStore::saveDraft(std::string companyId, std::string kind, Json fields, std::string title)
{
    // Checking comes first: a refused draft throws before an id is drawn or anything is written.
    Json payload = draftPayload(kind, fields);
    std::string text = payloadText(payload);

    ShopDraft draft;
    const auto now = _clock();
    draft.id = newDraftId(now);
    draft.companyId = std::move(companyId);
    draft.kind = std::move(kind);
    draft.title = trimText(title);
    if (draft.title.empty())
        draft.title = "Draft";
    draft.payload = std::move(payload);
    draft.status = unsynced;
    draft.createdAt = toUnixTime(now);

    const std::shared_ptr<AppDatabase> database = _database;
    // The row gets copies of the draft's fields because the draft itself is returned after the
    // await; only the payload text is moved into the row.
    std::function<void(DatabaseSession&)> job =
        [row = LocalDraftsCompanion::insert(draft.id, draft.companyId, draft.kind, draft.title, std::move(text),
                                            draft.status, draft.createdAt)](DatabaseSession& session) {
            session.localDrafts.insert(row, InsertMode::plain);
        };
    QCoro::Task<void> stored = database->run<void>(std::move(job));
    // A failed insert surfaces here, so the draft is returned only once it is stored.
    co_await stored;
    co_return draft;
}

QCoro::Task<std::vector<ShopDraft>> ShopStore::drafts(std::string companyId)
{
    const std::shared_ptr<AppDatabase> database = _database;
    std::function<std::vector<ShopDraft>(DatabaseSession&)> job = [companyId =
                                                                       std::move(companyId)](DatabaseSession& session) {
        std::vector<ShopDraft> out;
        for (const LocalDraft& row :
             session.localDrafts.selectByCompany(companyId, std::nullopt, SortOrder::descending))
            out.push_back(_draft(row));
        return out;
    };
    QCoro::Task<std::vector<ShopDraft>> read = database->run<std::vector<ShopDraft>>(std::move(job));
    co_return co_await read;
}

QCoro::Task<std::vector<ShopDraft>> ShopStore::pending(std::string companyId)
{
    const std::shared_ptr<AppDatabase> database = _database;
    std::function<std::vector<ShopDraft>(DatabaseSession&)> job = [companyId =
                                                                       std::move(companyId)](DatabaseSession& session) {
        std::vector<ShopDraft> out;
        // Only rows stored as unsynced are requested, in ascending order. Each one is rechecked
        // after _draft, which may turn it into a conflict.
        for (const LocalDraft& row :
             session.localDrafts.selectByCompany(companyId, std::string(unsynced), SortOrder::ascending)) {
            ShopDraft draft = _draft(row);
            if (draft.status == unsynced) // a damaged draft is never sent
                out.push_back(std::move(draft));
        }
        return out;
    };
    QCoro::Task<std::vector<ShopDraft>> read = database->run<std::vector<ShopDraft>>(std::move(job));
    co_return co_await read;
}

QCoro::Task<void> ShopStore::removeDraft(std::string id)
{
    const std::shared_ptr<AppDatabase> database = _database;
    std::function<void(DatabaseSession&)> job = [id = std::move(id)](DatabaseSession& session) {
        session.localDrafts.remove(id);
    };
    QCoro::Task<void> removed = database->run<void>(std::move(job));
    co_await removed;
}

QCoro::Task<void> ShopStore::noteResult(std::string id, std::optional<std::string> error, std::string status)
{
    const auto now = _clock();
    const std::shared_ptr<AppDatabase> database = _database;
    // The read and the update are two statements with no transaction around them; running them as
    // one job keeps other statements of this program from coming between them.
    std::function<void(DatabaseSession&)> job = [id = std::move(id), error = std::move(error),
                                                 status = std::move(status), now](DatabaseSession& session) {
        const std::vector<LocalDraft> rows = session.localDrafts.selectById(id);
        // Zero matching rows, or more than one, throws before any update, and the failure reaches
        // the awaiting caller.
        if (rows.size() != 1)
            throw std::runtime_error("The draft is no longer stored on this computer.");
        LocalDraftsCompanion changes;
        changes.status = status;
        const std::int64_t count = rows.front().retryCount;
        // The retry count saturates: at the int64 maximum it stays there instead of overflowing.
        changes.retryCount = count < std::numeric_limits<std::int64_t>::max() ? count + 1 : count;
        changes.lastError = error;
        changes.lastAttempt = std::optional<UnixTime>(toUnixTime(now));
        session.localDrafts.update(id, changes);
    };
    QCoro::Task<void> noted = database->run<void>(std::move(job));
    co_await noted;
}

ShopDraft ShopStore::_draft(const LocalDraft& row)
{
    // Every field is copied from the row with an empty payload first, so a parse failure below
    // still leaves a complete draft.
    ShopDraft draft{row.id,         row.companyId, row.kind,      row.title,
                    Json::object(), row.status,    row.lastError, row.createdAt};
    try {
        draft.payload = _object(row.payload);
    } catch (const Json::parse_error&) {
        // A payload that cannot be read (the file was changed behind the program's back) must not
        // hide the shop's other drafts, be sent, or vanish: it is shown as a conflict and kept.
        draft.status = conflict;
        draft.lastError = damagedDraftText;
    }
    return draft;
}

Json ShopStore::_object(const std::string& payload)
{
    Json value = parseStoredJson(payload);
    // A payload that parses but is not an object becomes an empty object and is not marked as a
    // conflict.
    return value.is_object() ? std::move(value) : Json::object();
}

} // namespace kelbrook
