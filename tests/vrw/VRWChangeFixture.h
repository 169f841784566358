#pragma once

// A workspace ready for recording changes, on either engine: the root folder in both streams
// with its user folder, the initial update marked done, and readers of what the change
// tables and the queue hold afterwards.

#include "VRWWorkspaceFixture.h"

#include "vdb/VDBReposConfig.h"
#include "vdb/VDBWSChangeTables.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

using TChangeProxyRef = VCM::TObjectInvokeRef<VRW::CChangeProxy>;
using TChangeItemProxyRef = VCM::TObjectInvokeRef<VRW::CChangeItemProxy>;

class CChangeFixture : public CWorkspaceEngineTest
{
protected:
    void SetUp() override
    {
        CWorkspaceEngineTest::SetUp();
        MakeWorkspace(GetParam());
        ::mkdir(RootText().c_str(), 0777);
        m_pAttached = std::make_unique<VRW::CWorkspacePtr>(&Workspace());
        CWorkspaceBuilder builder(DB());
        m_nRoot = builder.AddFolder(VRW::WS_STREAM_PARENT, 0, L"");
        builder.SetStreamRoot(VRW::WS_STREAM_PARENT, m_nRoot);
        builder.SetStreamRoot(VRW::WS_STREAM_LOCAL, m_nRoot);
        builder.AddUserFolder(0, L"", m_nRoot);
        SetInitialUpdateDone(true);
        m_oMe = *DB().GetClientIdentity(nullptr);
    }
    void TearDown() override
    {
        m_pAttached.reset();
        CWorkspaceEngineTest::TearDown();
    }

    void SetInitialUpdateDone(bool done)
    {
        VDB::CTransaction txn(DB().GetDB(), 60000);
        VDB::CIterator<VDB::TReposConfigRecord> it(&DB().GetConfigTable(), 0, &txn);
        VDB::TReposConfigRecord config;
        ASSERT_TRUE(it.GetFirst(&config, true));
        config.Props.SetProperty(0, done);
        // Local changesets number apart from the builder's server changesets (1).
        config.NextChangeRef = 10;
        it.Update(&config);
        it.Close();
        txn.Commit();
    }

    // A proxy on its own transaction that sends nothing.
    TChangeProxyRef Quiet(VDB::CTransaction* outer = nullptr)
    {
        TChangeProxyRef proxy = Workspace().GetChangeProxy(outer, false);
        EXPECT_TRUE(proxy.IsOk());
        if (proxy.IsOk())
            proxy->SetSendChanges(false);
        return proxy;
    }

    // Every row of a table, read in m_pReadTxn (null: outside any transaction).
    template <typename T>
    std::vector<T> Rows(VDB::CTable& table, int index = 0)
    {
        std::vector<T> rows;
        VDB::CIterator<T> it(&table, index, m_pReadTxn);
        T row;
        for (bool more = it.GetFirst(&row); more; more = it.GetNext(&row))
            rows.push_back(row);
        return rows;
    }
    std::vector<VDB::TChangeRecord> Changes()
    {
        return Rows<VDB::TChangeRecord>(DB().GetLocalChangeTable());
    }
    std::vector<VDB::TChangeItemRecord> Items()
    {
        return Rows<VDB::TChangeItemRecord>(DB().GetLocalChangeItemTable());
    }
    std::vector<VDB::TChangeItemActionRecord> Queue()
    {
        return Rows<VDB::TChangeItemActionRecord>(DB().GetChangeItemActionTable());
    }
    std::vector<VDB::TClientLocksRecord> Locks()
    {
        return Rows<VDB::TClientLocksRecord>(DB().GetClientLocksTable());
    }
    // The queued row of an item; null when there is none.
    std::unique_ptr<VDB::TChangeItemActionRecord> Queued(unsigned int change, unsigned int item)
    {
        for (const auto& row : Queue())
            if (row.ChangeID == change && row.Item == item)
                return std::make_unique<VDB::TChangeItemActionRecord>(row);
        return nullptr;
    }

    static VCM::CFilePath WSPath(const wchar_t* text)
    {
        VCM::CFilePath path;
        path.Parse(text);
        return path;
    }

    std::unique_ptr<VRW::CWorkspacePtr> m_pAttached; // the workspace attached for the test
    VDB::CTransaction* m_pReadTxn = nullptr;         // the readers' transaction; null: none
    unsigned int m_nRoot = 0;                        // the root folder, both streams
    VCM::CIdentity m_oMe;                            // this client
};

} // namespace TARNIX::TEST
