#pragma once

#include "core/database/app_database.h"
#include "core/json/json_object_list.h"
#include "core/json/json_value.h"
#include "core/records/shop_list.h"

#include <QCoro/QCoroTask>
#include <QFuture>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelbrook {

struct LocalDraft; // a row of the drafts table (core/database/database_tables.h)

// A draft refused on this machine; the message is shown to the user unchanged.
class DraftRejected : public std::exception {
public:
    explicit DraftRejected(std::string message) : _message(std::move(message)) {}
    const std::string& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _message.c_str(); }

private:
    std::string _message;
};

// A stored draft as the rest of the program sees it.
struct ShopDraft {
    std::string id; // version 7 UUID, also the Idempotency-Key of its sending
    std::string companyId;
    std::string kind; // "rental", "return" or "payment"
    std::string title;
    Json payload;       // the accepted fields
    std::string status; // "unsynced" or "conflict"
    std::optional<std::string> lastError;
    UnixTime createdAt; // UTC

    bool operator==(const ShopDraft&) const = default;
};

// A new version 7 UUID (RFC 9562) for the given instant, in 36-character lower-case form. The
// random bits come from the operating system's cryptographic source.
std::string newDraftId(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// The local store: the last good copy of a few service lists per shop, and the queue of drafts.
// Every call goes to the database; the store keeps no other state. Calls start on the UI thread;
// JSON is written and read on the database worker.
class ShopStore {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    static inline const char* const unsynced = "unsynced";
    static inline const char* const conflict = "conflict";
    // The last error of a draft whose stored payload cannot be read.
    static inline const char* const damagedDraftText = "This draft is damaged on this computer and cannot be sent.";

    // The clock is the system clock unless one is given.
    explicit ShopStore(std::shared_ptr<AppDatabase> database, Clock clock = {});

    // "/customers", "/equipment" and "/rentals", compared as whole texts.
    static bool isCachedPath(std::string_view path);

    // Saves the list as the shop's copy of the path (only for the cached paths), replacing any
    // earlier copy.
    QCoro::Task<void> saveList(std::string companyId, std::string path, JsonObjectList items);
    // The same save started from any thread (the thread that read the list): the future ends once the
    // copy is written, with the database's failure, and is finished at once for the paths not saved.
    // It ends cancelled when the database closed before writing; saveList fails then.
    QFuture<void> startSavingList(std::string companyId, std::string path, JsonObjectList items);
    // The saved copy's objects, or none without a copy or when the copy is not an array. A copy
    // that is not JSON, or nests too deeply, fails this read with Json::parse_error.
    QCoro::Task<std::optional<JsonObjectList>> readList(std::string companyId, std::string path);
    // When the shop's copy of the path was saved (UTC), or none without a copy.
    QCoro::Task<std::optional<UnixTime>> listSavedAt(std::string companyId, std::string path);

    // The fields a draft of this kind may carry: a new object, required texts trimmed, null values
    // dropped. Throws DraftRejected.
    static Json draftPayload(const std::string& kind, const Json& fields);

    // Checks and stores a new "unsynced" draft. Throws DraftRejected (nothing stored) or the
    // database's error.
    QCoro::Task<ShopDraft> saveDraft(std::string companyId, std::string kind, Json fields, std::string title);
    // All drafts of the shop, newest first. A draft whose stored payload cannot be read is listed as
    // a "conflict" with damagedDraftText as its last error (the row itself is left as it is).
    QCoro::Task<std::vector<ShopDraft>> drafts(std::string companyId);
    // The shop's "unsynced" drafts, oldest first; damaged drafts are never among them.
    QCoro::Task<std::vector<ShopDraft>> pending(std::string companyId);
    // Deletes a draft; a draft that is not there is no error.
    QCoro::Task<void> removeDraft(std::string id);
    // Records a failed attempt: the status, one more retry, the message and the time. Fails when
    // the draft is not stored (exactly once).
    QCoro::Task<void> noteResult(std::string id, std::optional<std::string> error, std::string status);

    const std::shared_ptr<AppDatabase>& database() const { return _database; }

private:
    static void _requireText(Json& result, const std::vector<const char*>& keys);
    static ShopDraft _draft(const LocalDraft& row);
    static Json _object(const std::string& payload);

    std::shared_ptr<AppDatabase> _database;
    Clock _clock;
};

} // namespace kelbrook
