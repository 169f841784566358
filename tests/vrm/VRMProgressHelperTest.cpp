#include "vrm/VRMProgressHelper.h"
#include "common/TestConnectionProxy.h"
#include "common/TestTempDir.h"
#include "tdb/TDBDatabase.h"
#include "tdb/TDBTable.h"
#include "tdb/TDBTransaction.h"
#include "vcm/VCMDataBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace TARNIX;

namespace
{

VCM::CDataBuffer Bytes(const std::string& text)
{
    VCM::CDataBuffer buffer;
    buffer.AppendData(text.data(), text.size());
    return buffer;
}

// A native commit driving the progress bar of a connection proxy: the bar moves forward from
// its start within its range, and the user's cancel setting comes back after the commit.
TEST(VRMProgressHelper, NativeCommitMovesTheBarAndRestoresCancel)
{
    TEST::CTempDir dir;
    TDB::CDatabase db;
    VCM::CString path(dir.Sub("db").c_str());
    ASSERT_TRUE(db.Initialise(path.wc_str(), 64, TDB::DB_CREATE, nullptr));

    TEST::CTestConnectionProxy proxy;
    proxy.m_bCancel = true;
    VRM::CProgressHelper progress(&proxy, 100, 50);
    TDB::CTransaction* txn = db.BeginTransaction(0);
    {
        TDB::CTable table;
        table.Open(&db, L"t", txn, 0);
        std::unique_ptr<TDB::CCursor> cursor(table.GetCursor(txn));
        for (int i = 0; i < 200; ++i)
        {
            VCM::CDataBuffer key = Bytes("key" + std::to_string(i));
            VCM::CDataBuffer record = Bytes(std::string(100, 'v'));
            cursor->Add(key, record, false);
        }
    }
    txn->Commit(false, &progress);

    EXPECT_TRUE(proxy.m_bCancel);
    ASSERT_FALSE(proxy.m_aPositions.empty());
    EXPECT_EQ(100, proxy.m_aPositions.front());
    EXPECT_LE(proxy.m_aPositions.back(), 150);
    for (size_t i = 1; i < proxy.m_aPositions.size(); ++i)
        EXPECT_LE(proxy.m_aPositions[i - 1], proxy.m_aPositions[i]);
    EXPECT_EQ(progress.m_nSteps, progress.m_nCurrent);
}

} // namespace

// The multi-step progress is begun once and ended by destruction only when it was begun.
TEST(VRMProgressHelper, MultiProgressEndsWhenDestroyed)
{
    TEST::CTestConnectionProxy proxy;
    {
        VRM::CMultiProgressBarAuto unused(&proxy);
    }
    EXPECT_EQ(proxy.m_nMultiBegun, 0);
    {
        VRM::CMultiProgressBarAuto progress(&proxy);
        progress.Begin(L"Converting", 10);
        progress.Begin(L"Converting", 10);
        EXPECT_EQ(proxy.m_nMultiBegun, 1);
    }
    EXPECT_EQ(proxy.m_nMultiBegun, 0);
    VRM::CMultiProgressBarAuto none(nullptr);
    none.Begin(L"x", 1);
    EXPECT_FALSE(none.IsBegun());
}
