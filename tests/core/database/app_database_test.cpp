/*
 * Tests AppDatabase, which owns the local SQLite file with the tables cached_lists and
 * local_drafts. The file is created at schema version 2 or upgraded from version 1, and it is
 * opened only when the first statement runs. Jobs passed to run, which gives a QCoro task, or to
 * start, which gives a QFuture, run one at a time in the order issued on a single worker thread;
 * the folder lookup and the opening happen on that thread too. Failures to open become
 * StoreUnavailable with a fixed text layout, and statement failures become DatabaseError. Further
 * checks cover file modes, symbolic links, upgrade rollback and another program's lock.
 */
#include "core/database/app_database.h"
#include "core/database/database_tables.h"
#include "core/database/database_test_support.h"

#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace kelbrook;
using namespace kelbrook::test;
using namespace std::chrono;

namespace {

// The exact CREATE text expected in sqlite_master; it also builds older files by hand. Its
// composite primary key gives the sqlite_autoindex entry.
const std::string cachedListsSql =
    R"(CREATE TABLE "cached_lists" ("company_id" TEXT NOT NULL, "path" TEXT NOT NULL, )"
    R"("payload" TEXT NOT NULL, "cached_at" INTEGER NOT NULL, PRIMARY KEY ("company_id", "path")))";

// The version 2 text. Its last four non-key columns are those a version 1 table lacks.
const std::string localDraftsSql =
    R"(CREATE TABLE "local_drafts" ("id" TEXT NOT NULL, "company_id" TEXT NOT NULL, )"
    R"("kind" TEXT NOT NULL, "title" TEXT NOT NULL, "payload" TEXT NOT NULL, "status" TEXT NOT NULL, )"
    R"("operation" TEXT NOT NULL DEFAULT 'create', "retry_count" INTEGER NOT NULL DEFAULT 0, )"
    R"("last_error" TEXT NULL, "last_attempt" INTEGER NULL, "created_at" INTEGER NOT NULL, )"
    R"(PRIMARY KEY ("id")))";

// Adds microseconds to whole seconds and converts to the clock's tick, so at(50, 999999) is
// 50.999999 s.
system_clock::time_point at(std::int64_t seconds, std::int64_t micros = 0)
{
    // duration_cast is needed because the clock's duration may be coarser than microseconds.
    return system_clock::time_point(duration_cast<system_clock::duration>(seconds * 1s + micros * 1us));
}

std::optional<CachedList> selectList(AppDatabase& db, std::string company, std::string path)
{
    // company and path are captured by value because the job runs later on the worker. runTask
    // waits for the task, yields its value and rethrows its failure.
    return runTask(db.run<std::optional<CachedList>>(
        [=](DatabaseSession& s) { return s.cachedLists.selectByKey(company, path); }));
}

std::vector<LocalDraft> selectDrafts(AppDatabase& db, std::string company, SortOrder order = SortOrder::ascending)
{
    // std::nullopt means no second filter, so every draft of the company comes back in the given
    // order.
    return runTask(db.run<std::vector<LocalDraft>>(
        [=](DatabaseSession& s) { return s.localDrafts.selectByCompany(company, std::nullopt, order); }));
}

void insertDraft(AppDatabase& db, LocalDraftsCompanion row)
{
    // The row is copied into the job for the same reason as above.
    runTask(db.run<void>([row](DatabaseSession& s) { s.localDrafts.insert(row); }));
}

} // namespace

TEST(AppDatabase, NothingTouchesTheDiskUntilTheFirstStatement)
{
    // Making the database object alone must not create the file.
    TempDatabase t;
    EXPECT_FALSE(QFile::exists(QString::fromStdString(t.file())));
    // The first statement creates the file and finds no row.
    EXPECT_EQ(selectList(*t.db, "c1", "/rentals"), std::nullopt);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(t.file())));
}

TEST(AppDatabase, NewFileHasExactlyTheTwoTablesAndVersion2)
{
    TempDatabase t;
    // Ordering by rowid lists the entries in the order they were created.
    const auto schema = t.rows("SELECT type, name, sql FROM sqlite_master ORDER BY rowid");
    const std::vector<SqlRow> expected = {
        {"table", "cached_lists", cachedListsSql},
        {"index", "sqlite_autoindex_cached_lists_1", std::nullopt},
        {"table", "local_drafts", localDraftsSql},
        {"index", "sqlite_autoindex_local_drafts_1", std::nullopt},
    };
    EXPECT_EQ(schema, expected);
    // A new file is stamped version 2 straight away.
    EXPECT_EQ(t.rows("PRAGMA user_version"), std::vector<SqlRow>{{"2"}});
}

TEST(AppDatabase, Version1FileIsUpgradedInPlace)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/kelbrook_rental.sqlite";
    // Builds a version 1 file by hand: local_drafts without operation, retry_count, last_error and
    // last_attempt, two drafts, one cached list, and user_version 1.
    execOnFile(
        file,
        cachedListsSql + ";"
            + R"(CREATE TABLE "local_drafts" ("id" TEXT NOT NULL, "company_id" TEXT NOT NULL, )"
              R"("kind" TEXT NOT NULL, "title" TEXT NOT NULL, "payload" TEXT NOT NULL, )"
              R"("status" TEXT NOT NULL, "created_at" INTEGER NOT NULL, PRIMARY KEY ("id"));)"
              R"(INSERT INTO "local_drafts" VALUES ('d1','c1','rental','Drill','{"a":"1"}','unsynced',1700000000);)"
              R"(INSERT INTO "local_drafts" VALUES ('d2','c1','return','Mixer','{}','conflict',1700000100);)"
              R"(INSERT INTO "cached_lists" VALUES ('c1','/rentals','[{"id":1}]',1600000000);)"
              "PRAGMA user_version = 1;");

    // The upgrade runs only when the first statement opens the file, here the select below.
    AppDatabase db(foldersAt(dir.path().toStdString()));
    const std::vector<LocalDraft> rows = selectDrafts(db, "c1");
    ASSERT_EQ(rows.size(), 2u);
    // The old rows receive "create" and 0 from the new column defaults, and null in the two
    // nullable columns.
    EXPECT_EQ(rows[0], (LocalDraft{"d1", "c1", "rental", "Drill", R"({"a":"1"})", "unsynced", "create", 0, std::nullopt,
                                   std::nullopt, UnixTime(1700000000s)}));
    EXPECT_EQ(rows[1], (LocalDraft{"d2", "c1", "return", "Mixer", "{}", "conflict", "create", 0, std::nullopt,
                                   std::nullopt, UnixTime(1700000100s)}));
    // The cached list is read back unchanged.
    EXPECT_EQ(selectList(db, "c1", "/rentals"), (CachedList{"c1", "/rentals", R"([{"id":1}])", UnixTime(1600000000s)}));
    EXPECT_EQ(query(db, "PRAGMA user_version"), std::vector<SqlRow>{{"2"}});

    // name, type, not null, default, primary key position
    const auto columns =
        query(db, R"(SELECT name, type, "notnull", dflt_value, pk FROM pragma_table_info('local_drafts'))");
    // The added columns come after created_at, because they are appended to the table, whereas a
    // new file has them before it. Defaults are shown as their SQL text.
    const std::vector<SqlRow> expected = {
        {"id", "TEXT", "1", std::nullopt, "1"},
        {"company_id", "TEXT", "1", std::nullopt, "0"},
        {"kind", "TEXT", "1", std::nullopt, "0"},
        {"title", "TEXT", "1", std::nullopt, "0"},
        {"payload", "TEXT", "1", std::nullopt, "0"},
        {"status", "TEXT", "1", std::nullopt, "0"},
        {"created_at", "INTEGER", "1", std::nullopt, "0"},
        {"operation", "TEXT", "1", "'create'", "0"},
        {"retry_count", "INTEGER", "1", "0", "0"},
        {"last_error", "TEXT", "0", std::nullopt, "0"},
        {"last_attempt", "INTEGER", "0", std::nullopt, "0"},
    };
    EXPECT_EQ(columns, expected);
    // cached_lists keeps its exact version 1 text.
    EXPECT_EQ(query(db, R"(SELECT sql FROM sqlite_master WHERE name = 'cached_lists')"),
              std::vector<SqlRow>{{cachedListsSql}});
}

// A file already at version 2 gets no schema statement: with its tables missing, nothing creates
// them and statements fail on the missing table.
TEST(AppDatabase, Version2FileIsUsedAsItIs)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/kelbrook_rental.sqlite";
    // Only the version number is set; the file has no tables.
    execOnFile(file, "PRAGMA user_version = 2;");
    AppDatabase db(foldersAt(dir.path().toStdString()));
    try {
        selectList(db, "c1", "/rentals");
        FAIL() << "expected a database error";
    } catch (const DatabaseError& e) {
        // The error is the plain SQLite text, not a StoreUnavailable.
        EXPECT_STREQ(e.what(), "no such table: cached_lists");
    }
    // A count of 0 shows the opening created nothing.
    EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master"), std::vector<SqlRow>{{"0"}});
}

TEST(AppDatabase, TimesAreWholeSecondsCutTowardZero)
{
    // 10:15:30.9 reads back as 10:15:30 of the same day.
    const std::int64_t tenFifteenThirty = 1765793730; // 2025-12-15 10:15:30 UTC
    // 900000 µs past the second is dropped, leaving the same whole second.
    EXPECT_EQ(toUnixTime(at(tenFifteenThirty, 900000)), UnixTime(seconds(tenFifteenThirty)));
    // -1 s + 0.5 s is -0.5 s, which becomes 0 and not -1, as rounding down would give.
    EXPECT_EQ(toUnixTime(at(-1, 500000)), UnixTime(0s)); // -0.5 s is cut toward zero

    TempDatabase t;
    runTask(t.db->run<void>([&](DatabaseSession& s) {
        s.cachedLists.insert(CachedListsCompanion::insert("c1", "/rentals", "[]", at(tenFifteenThirty, 900000)));
    }));
    // The column holds an integer, not text or a real.
    EXPECT_EQ(t.rows(R"(SELECT cached_at, typeof(cached_at) FROM cached_lists)"),
              (std::vector<SqlRow>{{std::to_string(tenFifteenThirty), "integer"}}));
    EXPECT_EQ(selectList(*t.db, "c1", "/rentals")->cachedAt, UnixTime(seconds(tenFifteenThirty)));
}

TEST(AppDatabase, InsertOrReplaceKeepsOneRowPerCompanyAndPath)
{
    TempDatabase t;
    // Each call inserts one row for the key (company, "/rentals") in the given mode.
    auto insert = [&](std::string company, std::string payload, InsertMode mode) {
        runTask(t.db->run<void>([=](DatabaseSession& s) {
            s.cachedLists.insert(CachedListsCompanion::insert(company, "/rentals", payload, at(100)), mode);
        }));
    };
    insert("c1", "[1]", InsertMode::replace);
    // replace overwrites the c1 row, so its payload becomes [2].
    insert("c1", "[2]", InsertMode::replace);
    // c2 is a different key and gets its own row.
    insert("c2", "[3]", InsertMode::replace);
    EXPECT_EQ(t.rows("SELECT company_id, payload FROM cached_lists ORDER BY company_id"),
              (std::vector<SqlRow>{{"c1", "[2]"}, {"c2", "[3]"}}));
    // A plain insert of an existing key is refused by the primary key.
    try {
        insert("c1", "[4]", InsertMode::plain);
        FAIL() << "expected a constraint failure";
    } catch (const DatabaseError& e) {
        // The extended code tells a primary key clash apart from other constraint failures.
        EXPECT_EQ(e.code(), SQLITE_CONSTRAINT_PRIMARYKEY);
        EXPECT_STREQ(e.what(), "UNIQUE constraint failed: cached_lists.company_id, cached_lists.path");
    }
}

TEST(AppDatabase, CompanionSlotsTakeDefaultsOnInsertAndLeaveColumnsOnUpdate)
{
    TempDatabase t;
    // The companion sets only the required values; the time 50.999999 is stored as 50.
    insertDraft(*t.db, LocalDraftsCompanion::insert("d1", "c1", "payment", "Pay", "{}", "unsynced", at(50, 999999)));
    // operation, retry_count and the two nullable columns take their defaults.
    EXPECT_EQ(selectDrafts(*t.db, "c1").at(0), (LocalDraft{"d1", "c1", "payment", "Pay", "{}", "unsynced", "create", 0,
                                                           std::nullopt, std::nullopt, UnixTime(50s)}));

    // A default companion has every slot absent; only the slots set below are written.
    LocalDraftsCompanion set;
    set.retryCount = 3;
    set.lastError = std::optional<std::string>("boom");
    set.lastAttempt = std::optional<UnixTime>(UnixTime(60s));
    // update returns the number of rows changed, here 1.
    EXPECT_EQ(runTask(t.db->run<int>([=](DatabaseSession& s) { return s.localDrafts.update("d1", set); })), 1);
    LocalDraft row = selectDrafts(*t.db, "c1").at(0);
    EXPECT_EQ(row.retryCount, 3);
    EXPECT_EQ(row.lastError, "boom");
    EXPECT_EQ(row.lastAttempt, UnixTime(60s));
    // status and title were absent slots and keep their values.
    EXPECT_EQ(row.status, "unsynced");
    EXPECT_EQ(row.title, "Pay");

    // A present slot holding none writes NULL; absent slots stay as they are.
    LocalDraftsCompanion clear;
    // The outer optional marks the slot as present, and the empty inner one writes NULL.
    clear.lastError = std::optional<std::string>();
    runTask(t.db->run<int>([=](DatabaseSession& s) { return s.localDrafts.update("d1", clear); }));
    row = selectDrafts(*t.db, "c1").at(0);
    EXPECT_EQ(row.lastError, std::nullopt);
    EXPECT_EQ(row.lastAttempt, UnixTime(60s));
    EXPECT_EQ(row.retryCount, 3);

    // An unknown id changes nothing and gives 0 for both update and remove.
    EXPECT_EQ(runTask(t.db->run<int>([](DatabaseSession& s) { return s.localDrafts.update("nope", {}); })), 0);
    EXPECT_EQ(runTask(t.db->run<int>([](DatabaseSession& s) { return s.localDrafts.remove("nope"); })), 0);
    // remove also returns its row count.
    EXPECT_EQ(runTask(t.db->run<int>([](DatabaseSession& s) { return s.localDrafts.remove("d1"); })), 1);
    EXPECT_TRUE(selectDrafts(*t.db, "c1").empty());
}

// Values are bound, never spliced into the SQL text.
TEST(AppDatabase, ValuesWithQuotesAreStoredAsGiven)
{
    TempDatabase t;
    // The string closes a quote and holds a statement of its own; it must come back as given, and
    // the table must still be there to read it from.
    const std::string tricky = R"(x'); DROP TABLE "local_drafts"; --)";
    insertDraft(*t.db, LocalDraftsCompanion::insert(tricky, tricky, "rental", tricky, "{}", "unsynced", at(1)));
    // The same string, used as company id, finds the row.
    const auto rows = selectDrafts(*t.db, tricky);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, tricky);
    EXPECT_EQ(rows[0].title, tricky);
}

TEST(AppDatabase, StatementsRunOnOneWorkerInTheOrderIssued)
{
    QTemporaryDir dir;
    // Atomic because the worker writes it and the test thread reads it.
    std::atomic<std::thread::id> lookupThread{};
    DatabaseFolders folders = foldersAt(dir.path().toStdString());
    // Replaces the documents lookup so it records the thread that calls it.
    folders.documents = [&, folder = dir.path().toStdString()] {
        lookupThread = std::this_thread::get_id();
        return std::optional<std::string>(folder);
    };
    AppDatabase db(folders);

    // Issued back to back without waiting: each job notes its number and the thread it ran on.
    auto seen = std::make_shared<std::vector<int>>();
    auto threads = std::make_shared<std::vector<std::thread::id>>();
    std::vector<QCoro::Task<int>> tasks;
    // All 40 jobs are issued before any is awaited.
    for (int i = 0; i < 40; ++i)
        tasks.push_back(db.run<int>([=](DatabaseSession& s) {
            seen->push_back(i); // only ever touched on the worker
            threads->push_back(std::this_thread::get_id());
            s.connection.execute("SELECT 1");
            return i * 2;
        }));
    // Each task yields its own doubled number.
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(runTask(std::move(tasks[static_cast<std::size_t>(i)])), i * 2);

    std::vector<int> expected(40);
    for (int i = 0; i < 40; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    // The jobs ran in the order they were issued.
    EXPECT_EQ(*seen, expected);
    ASSERT_FALSE(threads->empty());
    // Every job ran on the same thread, and that thread is not the test's.
    for (const auto& id : *threads) {
        EXPECT_EQ(id, threads->front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
    // The opening (and its folder lookup) happened on the worker too.
    EXPECT_EQ(lookupThread.load(), threads->front());
}

// A job started from another thread (the thread that read a list) takes its place in the one queue:
// it runs on the worker after what was issued before it, and its future ends with its failure.
TEST(AppDatabase, AJobStartedFromAnotherThreadRunsInTheOneQueue)
{
    TempDatabase t;
    auto seen = std::make_shared<std::vector<std::string>>(); // only ever touched on the worker
    // Issued first, from the test thread.
    auto before = t.db->run<void>([seen](DatabaseSession&) { seen->push_back("before"); });
    QFuture<void> started;
    QFuture<void> failing;
    // start is called from a second thread and gives a QFuture instead of a task.
    std::thread other([&] {
        started = t.db->start([seen](DatabaseSession& s) {
            seen->push_back("started");
            s.cachedLists.insert(CachedListsCompanion::insert("c1", "/rentals", "[]", at(5)), InsertMode::replace);
        });
        // A job whose statement fails.
        failing = t.db->start([](DatabaseSession& s) { s.connection.execute("SELECT * FROM nowhere"); });
    });
    // The join makes sure both start calls have returned before "after" is issued.
    other.join();
    auto after = t.db->run<void>([seen](DatabaseSession&) { seen->push_back("after"); });
    // Once "after" is done, everything queued before it has run, so "started" must already be
    // finished.
    runTask(std::move(before));
    runTask(std::move(after));
    ASSERT_TRUE(started.isFinished());
    EXPECT_FALSE(started.isCanceled());
    EXPECT_NO_THROW(started.waitForFinished());
    // The test expects the failing job's DatabaseError to come back from waitForFinished.
    EXPECT_THROW(failing.waitForFinished(), DatabaseError);
    EXPECT_EQ(*seen, (std::vector<std::string>{"before", "started", "after"}));
    // The row written by the started job is visible to later statements.
    ASSERT_TRUE(selectList(*t.db, "c1", "/rentals").has_value());
    EXPECT_EQ(selectList(*t.db, "c1", "/rentals")->payload, "[]");
}

TEST(AppDatabase, AFailingJobFailsOnlyItsOwnStatement)
{
    TempDatabase t;
    // A SQLite failure reaches the caller as a DatabaseError.
    EXPECT_THROW(runTask(t.db->run<void>([](DatabaseSession& s) { s.connection.execute("SELECT * FROM nowhere"); })),
                 DatabaseError);
    // An exception of any other type thrown by a job reaches the caller unchanged.
    EXPECT_THROW(runTask(t.db->run<int>([](DatabaseSession&) -> int { throw std::out_of_range("x"); })),
                 std::out_of_range);
    // The worker keeps serving jobs after both failures.
    EXPECT_EQ(runTask(t.db->run<int>([](DatabaseSession&) { return 7; })), 7);
}

TEST(AppDatabase, StatementsIssuedBeforeTheDatabaseGoesAwayStillRun)
{
    QTemporaryDir dir;
    std::vector<QCoro::Task<void>> tasks;
    {
        // All 20 inserts are queued inside this scope and none is awaited before the database is
        // destroyed.
        AppDatabase db(foldersAt(dir.path().toStdString()));
        for (int i = 0; i < 20; ++i) {
            const std::string id = "d" + std::to_string(i);
            tasks.push_back(db.run<void>([id](DatabaseSession& s) {
                s.localDrafts.insert(LocalDraftsCompanion::insert(id, "c1", "rental", "t", "{}", "unsynced", at(1)));
            }));
        }
    } // joins the worker after the queue is empty
    for (auto& task : tasks)
        runTask(std::move(task));
    // A separate connection counts the rows that reached the file.
    const auto rows =
        queryFile(dir.path().toStdString() + "/kelbrook_rental.sqlite", "SELECT count(*) FROM local_drafts");
    EXPECT_EQ(rows, std::vector<SqlRow>{{"20"}});
}

TEST(AppDatabase, ClosedDatabaseRefusesLaterStatements)
{
    TempDatabase t;
    EXPECT_EQ(selectList(*t.db, "c1", "/x"), std::nullopt);
    // close is itself a job and is awaited like one.
    runTask(t.db->close());
    try {
        selectList(*t.db, "c1", "/x");
        FAIL() << "expected a failure";
    } catch (const DatabaseError& e) {
        // Later statements fail with this fixed text instead of reopening the file.
        EXPECT_STREQ(e.what(), "The database is closed.");
    }
}

// ---- Files that cannot be opened or written -----------------------------------------------------

// The text of a store that cannot be opened in the folder, for the reason given.
std::string storeUnavailable(const std::string& folder, const std::string& reason)
{
    // For example, folder "/x" and reason "file is not a database" give: The local store
    // "kelbrook_rental.sqlite" in /x could not be opened: file is not a database.
    return "The local store \"kelbrook_rental.sqlite\" in " + folder + " could not be opened: " + reason + ".";
}

// Runs one statement that must fail to open the store; its failure, which is never worth a retry.
StoreUnavailable openingFailure(AppDatabase& db)
{
    try {
        selectList(db, "c1", "/rentals");
    } catch (const StoreUnavailable& e) {
        // A store that cannot be opened is never treated as worth retrying.
        EXPECT_FALSE(isRetryable(std::make_exception_ptr(e)));
        return e;
    }
    ADD_FAILURE() << "expected the store to be unavailable";
    // After the recorded failure the caller still needs a value, and its checks on this one fail
    // as well.
    return StoreUnavailable(0, "", "");
}

TEST(AppDatabase, AMissingDocumentsFolderIsCreatedButNotItsParent)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Documents";
    // One missing folder level is created.
    AppDatabase db(foldersAt(folder));
    EXPECT_EQ(selectList(db, "c1", "/rentals"), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/kelbrook_rental.sqlite"));

    const std::string deeper = dir.path().toStdString() + "/profile/Documents";
    // Two missing levels: the folder is not created and the statement fails, with the system's
    // reason in the text.
    AppDatabase orphan(foldersAt(deeper));
    const StoreUnavailable e = openingFailure(orphan);
    EXPECT_EQ(e.code(), SQLITE_CANTOPEN);
    EXPECT_EQ(e.what(), storeUnavailable(deeper, "the folder could not be created (No such file or directory)"));
    // Nothing is left behind at the deeper path.
    EXPECT_FALSE(std::filesystem::exists(deeper));
    // Once the parent exists, a later statement opens the store.
    std::filesystem::create_directory(dir.path().toStdString() + "/profile");
    // The failure is not kept: the next statement tries to open the store again and succeeds.
    EXPECT_EQ(selectList(orphan, "c1", "/rentals"), std::nullopt);
}

TEST(AppDatabase, AFileInThePlaceOfTheFolderMakesTheStoreUnavailable)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Documents";
    // A plain file takes the place of the folder.
    QFile(QString::fromStdString(folder)).open(QIODevice::WriteOnly);
    AppDatabase db(foldersAt(folder));
    // Creating the folder fails, and the system's "File exists" reason appears in the text.
    EXPECT_EQ(openingFailure(db).what(), storeUnavailable(folder, "the folder could not be created (File exists)"));
}

TEST(AppDatabase, FileThatIsNotADatabaseMakesTheStoreUnavailable)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/kelbrook_rental.sqlite";
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4096 bytes that SQLite cannot read as a database.
        f.write(QByteArray(4096, 'x'));
    }
    AppDatabase db(foldersAt(dir.path().toStdString()));
    // Two statements fail the same way, one after the other.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const StoreUnavailable e = openingFailure(db);
        EXPECT_EQ(e.code(), SQLITE_NOTADB);
        EXPECT_EQ(e.what(), storeUnavailable(dir.path().toStdString(), "file is not a database"));
        // The text shown to the user is the same as what().
        EXPECT_EQ(e.shownText(), e.what());
    }
    // The file is left as it was.
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'x'));
}

TEST(AppDatabase, FolderWithoutWritePermissionMakesTheStoreUnavailable)
{
    // The superuser can write to the folder anyway, so the failure would not happen.
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/locked";
    std::filesystem::create_directory(folder);
    // The folder can be listed but not written, so the file cannot be created.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    AppDatabase db(foldersAt(folder));
    EXPECT_EQ(openingFailure(db).what(), storeUnavailable(folder, "unable to open database file"));
    // Gives back write permission so the temporary folder can be removed.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// A symbolic link in the file's place is never followed: the other file keeps its mode and its
// content, a dangling link creates nothing at its target, and the store says it cannot be opened.
TEST(AppDatabase, ALinkInPlaceOfTheFileIsNeverFollowed)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Documents";
    std::filesystem::create_directory(folder);
    const std::string link = folder + "/kelbrook_rental.sqlite";

    const std::string other = dir.path().toStdString() + "/other.txt";
    QFile(QString::fromStdString(other)).open(QIODevice::WriteOnly);
    // The target is given a known mode, so any change to it can be seen afterwards.
    ASSERT_EQ(::chmod(other.c_str(), 0644), 0);
    std::filesystem::create_symlink(other, link);
    {
        AppDatabase db(foldersAt(folder));
        // Only the low byte, the primary result code, is compared, so an extended code would still
        // match.
        EXPECT_EQ(openingFailure(db).code() & 0xff, SQLITE_CANTOPEN);
    }
    struct stat status {};
    ASSERT_EQ(::stat(other.c_str(), &status), 0);
    // The target keeps mode 0644 and stays empty, so it was neither chmodded nor written.
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(status.st_size, 0);

    std::filesystem::remove(link);
    const std::string target = dir.path().toStdString() + "/nowhere.sqlite";
    // A link to a file that does not exist.
    std::filesystem::create_symlink(target, link);
    {
        AppDatabase db(foldersAt(folder));
        EXPECT_EQ(openingFailure(db).code() & 0xff, SQLITE_CANTOPEN);
    }
    // Opening through the dangling link created nothing at its target.
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(AppDatabase, ReadOnlyFileFailsWrites)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind the superuser";
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/kelbrook_rental.sqlite";
    // A complete version 2 file, so the opening has no schema to write.
    execOnFile(file, cachedListsSql + ";" + localDraftsSql + "; PRAGMA user_version = 2;");
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    AppDatabase db(foldersAt(dir.path().toStdString()));
    // Reads still work on the read-only file.
    EXPECT_TRUE(selectDrafts(db, "c1").empty());
    try {
        insertDraft(db, LocalDraftsCompanion::insert("d1", "c1", "rental", "t", "{}", "unsynced", at(1)));
        ADD_FAILURE() << "expected a failure";
    } catch (const DatabaseError& e) {
        EXPECT_STREQ(e.what(), "attempt to write a readonly database");
    }
}

TEST(AppDatabase, FolderLookupWithoutAnswerOrThatThrowsFailsTheStatement)
{
    // The folders lookup is given two functions that both return no answer.
    AppDatabase none({[] { return std::optional<std::string>(); }, [] { return std::optional<std::string>(); }});
    try {
        selectList(none, "c1", "/rentals");
        FAIL() << "expected a failure";
    } catch (const StoreUnavailable& e) {
        // With no answer, the text names "the documents folder" instead of a path.
        EXPECT_EQ(e.what(), storeUnavailable("the documents folder", "the folder could not be found"));
    }

    // A lookup that throws passes its own exception through, not wrapped as StoreUnavailable.
    AppDatabase throwing({[]() -> std::optional<std::string> { throw std::runtime_error("no profile"); },
                          [] { return std::optional<std::string>(); }});
    try {
        selectList(throwing, "c1", "/rentals");
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "no profile");
    }
}

TEST(AppDatabase, FilePathJoinsTheFolderAndTheFileName)
{
    EXPECT_EQ(AppDatabase::filePath("/home/asha/Documents"), "/home/asha/Documents/kelbrook_rental.sqlite");
    // A trailing slash does not lead to a doubled separator.
    EXPECT_EQ(AppDatabase::filePath("/home/asha/Documents/"), "/home/asha/Documents/kelbrook_rental.sqlite");
    // Non-ASCII bytes in the path are kept as they are.
    EXPECT_EQ(AppDatabase::filePath("/home/आशा/Documents"), "/home/आशा/Documents/kelbrook_rental.sqlite");
}

// A crash between the upgrade's steps must not leave a file that can never be opened again.
TEST(AppDatabase, FailedUpgradeLeavesVersion1ForTheNextOpening)
{
    QTemporaryDir dir;
    const std::string file = dir.path().toStdString() + "/kelbrook_rental.sqlite";
    // A version 1 table that already holds "retry_count" makes the second step fail.
    execOnFile(file, cachedListsSql + ";"
                         + R"(CREATE TABLE "local_drafts" ("id" TEXT NOT NULL, "company_id" TEXT NOT NULL, )"
                           R"("kind" TEXT NOT NULL, "title" TEXT NOT NULL, "payload" TEXT NOT NULL, )"
                           R"("status" TEXT NOT NULL, "created_at" INTEGER NOT NULL, "retry_count" INTEGER, )"
                           R"(PRIMARY KEY ("id")); PRAGMA user_version = 1;)");
    {
        AppDatabase db(foldersAt(dir.path().toStdString()));
        try {
            selectDrafts(db, "c1");
            FAIL() << "expected a failure";
        } catch (const StoreUnavailable& e) {
            // A failed upgrade is reported as a store that cannot be opened, with SQLite's reason
            // in the text.
            EXPECT_EQ(e.what(), storeUnavailable(dir.path().toStdString(), "duplicate column name: retry_count"));
        }
    }
    // The file is still at version 1 and has no operation column, so the earlier steps of the
    // upgrade were undone along with the failed one.
    EXPECT_EQ(queryFile(file, "PRAGMA user_version"), std::vector<SqlRow>{{"1"}});
    EXPECT_EQ(queryFile(file, "SELECT count(*) FROM pragma_table_info('local_drafts') WHERE name = 'operation'"),
              std::vector<SqlRow>{{"0"}});
}

// ---- A shared machine and a second program -----------------------------------------------------

TEST(AppDatabase, TheFileAndItsJournalAreReadableByTheOwnerOnly)
{
    // Under 022 new files would be readable by all, so a 0600 result shows that the database sets
    // the mode itself.
    const mode_t previousMask = ::umask(022); // the usual mask, under which files are world-readable
    const struct {
        const char* name;
        bool existing; // a file an earlier version left readable by everybody
    } cases[] = {{"new file", false}, {"existing world-readable file", true}};
    for (const auto& c : cases) {
        TempDatabase t;
        if (c.existing) {
            execOnFile(t.file(), cachedListsSql + ";" + localDraftsSql + "; PRAGMA user_version = 2;");
            // Makes the existing file readable by all before the database opens it.
            std::filesystem::permissions(t.file(), std::filesystem::perms(0644));
        }
        // The journal exists while a write is under way: look at it from inside one.
        const int journalMode = runTask(t.db->run<int>([journal = t.file() + "-journal"](DatabaseSession& s) {
            s.connection.execute("BEGIN IMMEDIATE");
            s.connection.execute(R"(INSERT INTO "cached_lists" VALUES ('c1', '/rentals', '[]', 1))");
            struct stat status {};
            const int rc = ::stat(journal.c_str(), &status);
            // Rolling back leaves the table unchanged for the next case.
            s.connection.execute("ROLLBACK");
            // -1 when there is no journal, which fails the check below.
            return rc == 0 ? static_cast<int>(status.st_mode & 0777) : -1;
        }));
        struct stat status {};
        ASSERT_EQ(::stat(t.file().c_str(), &status), 0) << c.name;
        // Both the new file and the existing world-readable one end up 0600.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << c.name;
        EXPECT_EQ(journalMode, 0600) << c.name;
    }
    ::umask(previousMask);
}

TEST(AppDatabase, WaitsAWhileForAnotherProgramsLock)
{
    const struct {
        const char* name;
        milliseconds held;        // how long the other program keeps its write lock
        milliseconds busyTimeout; // how long this one waits
        bool succeeds;
    } cases[] = {
        {"released within the wait", 300ms, AppDatabase::defaultBusyTimeout, true},
        {"held longer than the wait", 1000ms, 200ms, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        AppDatabase db(foldersAt(dir.path().toStdString()), c.busyTimeout);
        // The first select creates and opens the file, so the other connection finds it.
        EXPECT_FALSE(selectList(db, "c1", "/rentals")); // the file exists and is open

        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(AppDatabase::filePath(dir.path().toStdString()).c_str(), &other), SQLITE_OK);
        // BEGIN EXCLUSIVE holds the write lock until the release thread commits.
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        // Releases the lock after the case's hold time.
        std::thread release([other, held = c.held] {
            std::this_thread::sleep_for(held);
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        });

        const auto started = steady_clock::now();
        std::string failure;
        try {
            insertDraft(db, LocalDraftsCompanion::insert("d1", "c1", "rental", "t", "{}", "unsynced", at(1)));
        } catch (const DatabaseError& e) {
            failure = e.what();
        }
        const auto waited = steady_clock::now() - started;
        release.join();
        sqlite3_close(other);

        if (c.succeeds) {
            EXPECT_EQ(failure, "") << c.name;
            // The insert had to wait for most of the hold; 100 ms of slack covers timing.
            EXPECT_GE(waited, c.held - 100ms) << c.name;
        } else {
            EXPECT_EQ(failure, "database is locked") << c.name;
            // It waited about the whole timeout, then gave up before the lock was released.
            EXPECT_GE(waited, c.busyTimeout - 50ms) << c.name; // waited, then gave up
            EXPECT_LT(waited, c.held) << c.name;
        }
    }
}
