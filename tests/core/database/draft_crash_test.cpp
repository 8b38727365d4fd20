// A draft whose saveDraft has completed survives the program being killed at any moment: a helper
// program saves drafts and prints each id once saved; it is killed with SIGKILL after a random number
// of drafts (and a random few hundred microseconds more), and the file is then reopened.
//
// KELBROOK_CRASH_TRIALS sets the number of kills (default 6); bench/draft_crash_soak.sh runs many.

#include "core/database/database_test_support.h"
#include "core/database/shop_store.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <thread>

using namespace kelbrook;
using namespace kelbrook::test;

namespace {

int trialCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("KELBROOK_CRASH_TRIALS", &ok);
    return ok && n > 0 ? n : 6;
}

// Complete lines only: a line cut by the kill was never confirmed.
void takeLines(QByteArray& buffer, std::set<std::string>& ids, std::size_t& count)
{
    for (qsizetype end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n')) {
        ids.insert(buffer.left(end).toStdString());
        buffer.remove(0, end + 1);
        ++count;
    }
}

} // namespace

TEST(DraftCrash, EveryCompletedDraftSurvivesAKill)
{
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);

    QTemporaryDir dir;
    const QString folder = dir.path();
    std::set<std::string> confirmed;
    const int trials = trialCount();

    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        // Kill after this many confirmed drafts (0: during opening or the very first save).
        const std::size_t target = std::uniform_int_distribution<std::size_t>(0, 25)(random);
        const auto extra = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random));

        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QStringLiteral(KELBROOK_DRAFT_CRASH_CHILD), {folder, QStringLiteral("100000")});
        ASSERT_TRUE(child.waitForStarted(10000));

        QByteArray buffer;
        std::size_t seen = 0;
        while (seen < target) {
            ASSERT_TRUE(child.waitForReadyRead(20000)) << "the helper stopped printing";
            buffer += child.readAllStandardOutput();
            takeLines(buffer, confirmed, seen);
        }
        std::this_thread::sleep_for(extra); // lands the kill at an arbitrary point of the next save
        child.kill();
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        buffer += child.readAllStandardOutput();
        takeLines(buffer, confirmed, seen);

        // Reopen as the program would and look for every confirmed draft.
        auto db = std::make_shared<AppDatabase>(foldersAt(folder.toStdString()));
        ShopStore store(db);
        std::set<std::string> stored;
        for (const ShopDraft& d : runTask(store.drafts("c1")))
            stored.insert(d.id);
        for (const std::string& id : confirmed)
            EXPECT_TRUE(stored.count(id)) << "lost draft " << id;
        EXPECT_EQ(query(*db, "PRAGMA integrity_check"), std::vector<SqlRow>{{"ok"}});
        EXPECT_EQ(query(*db, "PRAGMA user_version"), std::vector<SqlRow>{{"2"}});
        if (::testing::Test::HasFailure())
            break;
    }
    RecordProperty("confirmed_drafts", static_cast<int>(confirmed.size()));
}
