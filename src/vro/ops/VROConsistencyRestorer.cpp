// The consistency check's restore mode writes missing files and folders back through a sync of
// just those items, on the change proxy's transaction, so the disk changes with its commit.

#include "vroops/VROConsistencyRestorer.h"

#include "vroops/VROSyncState.h"

#include <memory>

namespace TARNIX::VRO
{

namespace
{

class CSyncRestorer : public VRW::IMissingItemsRestorer
{
public:
    CSyncRestorer(VRW::CWorkspacePtr& workspace, VDB::CTransaction* transaction)
        : m_oSync(workspace, transaction)
    {
    }
    ~CSyncRestorer() override { m_oSync.Cleanup(); }

    void AddFolder(unsigned int folderID, unsigned int parentFolderID,
                   const VCM::CFilePath& path) override
    {
        m_oSync.AddFolder(folderID, parentFolderID, path);
    }
    void AddFile(unsigned int fileID, unsigned int folderID, const VCM::CFilePath& path) override
    {
        m_oSync.AddFile(fileID, folderID, path);
    }
    // Forced: the items are missing on disk, whatever level their entries record.
    bool SyncToLatest() override { return m_oSync.SyncToLatest(true); }
    // The change proxy commits the transaction, which the sync shares.
    void Finalise() override { m_oSync.Finalise(); }
    void Cleanup() override { m_oSync.Cleanup(); }

private:
    CSyncState m_oSync;
};

} // namespace

std::unique_ptr<VRW::IMissingItemsRestorer> MakeMissingItemsRestorer(VRW::CWorkspacePtr& workspace,
                                                                     VDB::CTransaction* transaction)
{
    return std::make_unique<CSyncRestorer>(workspace, transaction);
}

} // namespace TARNIX::VRO
