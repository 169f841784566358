// A program that opens a native database needs no start-up call before its first transaction.
// The check runs in a process of its own, started afresh from this test program, so that no
// earlier test can have put anything in place.

#include "common/TestTempDir.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTestUtil.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace TARNIX;
using namespace TARNIX::TDB;

namespace
{

const char* const CHILD_FOLDER = "TARNIX_STARTUP_CHILD_FOLDER";

// Opens (creating) the database, adds one record in a transaction and commits it.
void OpenAndCommit(const std::string& base)
{
    CDatabase db;
    ASSERT_TRUE(db.Initialise(TEST::Wide(base).wc_str(), 64, DB_CREATE, nullptr));
    CTransaction* txn = db.BeginTransaction(60000);
    ASSERT_NE(nullptr, txn);
    {
        CTable table;
        table.Open(&db, L"t", txn, 0);
        std::unique_ptr<CCursor> cursor(table.GetCursor(txn));
        VCM::CDataBuffer key = TEST::Buffer("k"), record = TEST::Buffer("committed");
        cursor->Add(key, record, false);
    }
    txn->Commit(false, nullptr);
}

} // namespace

// The half that runs in the fresh process; it does nothing when run as an ordinary test.
TEST(StartupTest, ChildOpensAndCommits)
{
    const char* folder = std::getenv(CHILD_FOLDER);
    if (!folder)
        GTEST_SKIP() << "runs only inside FreshProcessCommitsWithoutAnyInstallCall";
    OpenAndCommit(std::string(folder) + "/db");
}

TEST(StartupTest, FreshProcessCommitsWithoutAnyInstallCall)
{
    TEST::CTempDir dir;
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::setenv(CHILD_FOLDER, dir.Path().c_str(), 1);
        ::execl(self, self, "--gtest_filter=StartupTest.ChildOpensAndCommits", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));

    // What the child committed is there for the next opener.
    CDatabase db;
    ASSERT_TRUE(db.Initialise(TEST::Wide(dir.Sub("db")).wc_str(), 64, 0, nullptr));
    std::map<std::string, std::string> expected{{"k", "committed"}};
    EXPECT_EQ(expected, TEST::TableRecords(&db, L"t"));
}

// In this process too: whatever a test installed, putting nothing in place means the engine's
// own transactions.
TEST(StartupTest, ServicesAreNeverMissing)
{
    CDatabase::SetServices(nullptr);
    ASSERT_EQ(&GetEngineServices(), CDatabase::GetServices());
    TEST::CTempDir dir;
    OpenAndCommit(dir.Sub("db"));
}
