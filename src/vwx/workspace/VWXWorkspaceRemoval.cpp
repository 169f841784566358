/*
 * Deletes the folders of a removed workspace while sparing those that other things depend on. One
 * function reads the local roots of the remaining workspaces from the connection database; the
 * other takes such a list, checks each folder against it and deletes what may go. Refusals and
 * failures come back as warning texts, so the caller decides how to show them.
 */
#include "vwxworkspace/VWXWorkspaceRemoval.h"

#include "vcm/VCMException.h"
#include "vcm/VCMFileUtils.h"
#include "vdb/VDBConnectTables.h"
#include "vdb/VDBDatabase.h"
#include "vdb/VDBIterator.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectDB.h"

#include <wx/log.h>
#include <wx/utils.h>

namespace TARNIX::VWX
{

namespace
{
// Why a folder of a deleted workspace must stay: the file system's root, the home folder or
// a folder above it, a folder that holds another workspace's root; empty when it may go.
VCM::CString KeepReason(const VCM::CFilePath& folder, const std::vector<VCM::CFilePath>& others)
{
    // A path without items names the root itself.
    if (folder.GetItemCount() == 0)
        return L"it is the root of the file system";
    VCM::CFilePath home;
    // The longer path is the superset: a home of /home/u is a superset of /home, so /home stays.
    if (home.Parse(wxGetHomeDir().wc_str(), -1, true) && home.IsSupersetOf(folder))
        return L"it holds the home folder";
    // The same direction applies here: with another workspace at /work/a, the folder /work is kept
    // and the text names /work/a.
    for (const VCM::CFilePath& root : others)
        if (root.IsSupersetOf(folder))
            return VCM::CString().Format(L"it holds the workspace folder '%s'",
                                         root.GeneratePath().wc_str());
    return VCM::CString();
}
} // namespace

// The workspace with exceptID is left out, as its own roots would otherwise block the deletion of
// its folders.
std::vector<VCM::CFilePath> OtherWorkspaceRoots(unsigned int exceptID)
{
    std::vector<VCM::CFilePath> roots;
    VRM::CConnectDB* db = VRM::CConnectDB::GetDB();
    if (!db)
        return roots;
    try
    {
        VRM::CConnectDBAutoAttach attach(db);
        if (!db->GetDatabase())
            return roots;
        // The attachment is made before the database is used, and the iterator reads within this
        // transaction; leaving the block releases them in reverse order.
        VDB::CTransaction txn(db->GetDatabase(), 60000);
        VDB::CIterator<VDB::TMappingRecord> it(&db->m_oMappingTable, 0, &txn);
        VDB::TMappingRecord record;
        for (bool more = it.GetFirst(&record); more; more = it.GetNext(&record))
        {
            if (record.ID == exceptID)
                continue;
            VCM::CArray<VCM::CFilePath> streams, locals;
            record.GetMultiPathEntries(streams, locals);
            // One record can map several stream folders, so a workspace with three local folders
            // adds three roots. Empty paths are skipped.
            for (int i = 0; i < locals.GetCount(); ++i)
                if (locals[i].GetItemCount() > 0)
                    roots.push_back(locals[i]);
        }
    }
    catch (const EBaseException& error)
    {
        wxLogError(L"%s", error.GetErrorMessage().wc_str());
    }
    return roots;
}

// Each folder is handled on its own: a refusal or failure adds one warning and the loop goes on.
// An empty result means that every folder passed was deleted.
std::vector<VCM::CString> RemoveWorkspaceFolders(const std::vector<VCM::CFilePath>& folders,
                                                 const std::vector<VCM::CFilePath>& others,
                                                 bool deleteParents)
{
    std::vector<VCM::CString> warnings;
    for (const VCM::CFilePath& folder : folders)
    {
        const VCM::CString reason = KeepReason(folder, others);
        const VCM::CString text = folder.GeneratePath();
        if (!reason.IsEmpty())
        {
            warnings.push_back(VCM::CString().Format(L"Failed to delete folder '%s': %s",
                                                     text.wc_str(), reason.wc_str()));
            continue;
        }
        // Parents are tidied only after the folder itself has gone.
        if (!VCM::DeleteFolder(text.wc_str(), true, true))
            warnings.push_back(
                VCM::CString().Format(L"Failed to delete folder '%s'", text.wc_str()));
        else if (deleteParents)
            VCM::DeleteEmptyParentFolders(folder);
    }
    return warnings;
}

} // namespace TARNIX::VWX
