/*
 * Provides the parts of the local database that do not need the worker's internals: the conversion
 * of instants to stored seconds, the text of an unopenable store, the system folder lookups, the
 * file path, and the schema upgrade steps. The start and close methods wrap each request in a
 * shared QPromise and queue it on the DatabaseWorker. Its outcome reaches the issuing side through
 * the QFuture, whether that outcome is a result, the job's failure, or the failure to open the
 * file.
 */
#include "core/database/app_database.h"

#include "core/database/database_tables.h"
#include "detail/database_worker.h"
#include "detail/sql_connection.h"

#include <QDir>
#include <QStandardPaths>

#include <filesystem>

namespace kelbrook {

// Cutting toward zero means an instant 1.9 s after the epoch is stored as 1, and one 0.5 s before
// it is stored as 0, not -1.
UnixTime toUnixTime(std::chrono::system_clock::time_point instant)
{
    // duration_cast cuts toward zero, as the stored format asks.
    return UnixTime(std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()));
}

StoreUnavailable::StoreUnavailable(int code, const std::string& folder, const std::string& reason)
    : DatabaseError(code, std::string("The local store \"") + AppDatabase::fileName + "\" in " + folder
                              + " could not be opened: " + reason + ".")
{}

// ---- Folders -----------------------------------------------------------------------------------

DatabaseFolders DatabaseFolders::system()
{
    DatabaseFolders folders;
    folders.documents = []() -> std::optional<std::string> {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // An empty path from Qt becomes "no folder" instead of an empty text, so nothing later
        // joins fileName onto "".
        if (path.isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(path).toStdString();
    };
    folders.temporary = []() -> std::optional<std::string> {
        const QString path = QDir::tempPath();
        if (path.isEmpty())
            return std::nullopt;
        return QDir::toNativeSeparators(path).toStdString();
    };
    return folders;
}

std::string AppDatabase::filePath(const std::string& documentsFolder)
{
    // The bytes are copied into a u8string so that std::filesystem::path reads them as UTF-8 and
    // not in the platform's narrow encoding. The result is copied back byte for byte.
    const std::u8string folder(documentsFolder.begin(), documentsFolder.end());
    const std::u8string joined = (std::filesystem::path(folder) / fileName).u8string();
    return std::string(joined.begin(), joined.end());
}

void AppDatabase::migration(SqlConnection& connection, std::int64_t from)
{
    // Each block is keyed on the version being upgraded from, so a version 1 file gets the four
    // ALTER statements and a version 2 file gets none. Blocks must stay in ascending order so that
    // a file several versions behind gets every step in turn.
    if (from < 2) {
        for (const std::string& statement : LocalDraftsTable::upgradeFromVersion1)
            connection.execute(statement);
    }
}

// ---- The database ------------------------------------------------------------------------------

AppDatabase::AppDatabase(DatabaseFolders folders, std::chrono::milliseconds busyTimeout)
    : _worker(std::make_unique<database_detail::DatabaseWorker>(std::move(folders), busyTimeout))
{}

// The worker's own destructor runs what is queued, closes the connection and joins the thread.
AppDatabase::~AppDatabase() = default;

void AppDatabase::_enqueue(Job job) { _worker->enqueue(std::move(job)); }

QFuture<void> AppDatabase::start(std::function<void(DatabaseSession&)> job)
{
    // A promise dropped unfinished (the job never ran) leaves its future cancelled.
    auto promise = std::make_shared<QPromise<void>>();
    // The future is taken and the promise started before the job is queued, because the worker may
    // run the job at once on its own thread.
    QFuture<void> future = promise->future();
    promise->start();
    // The worker hands over either a session or the error from opening the file. Rethrowing the
    // error here sends it down the same path as a failing job.
    _enqueue([promise, job = std::move(job)](DatabaseSession* session, std::exception_ptr openError) {
        try {
            if (openError)
                std::rethrow_exception(openError);
            job(*session);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

QCoro::Task<void> AppDatabase::close()
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    // The close entry is queued behind the jobs already issued, so the await ends only after those
    // jobs have run.
    _worker->enqueueClose([promise] { promise->finish(); });
    co_await future;
}

} // namespace kelbrook
