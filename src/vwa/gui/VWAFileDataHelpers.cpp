/*
 * Looks up who made a change, when and why, for the annotation generator. Submitted changes are
 * fetched from the server through the repository view, while the workspace variant answers change
 * reference 0 from its own database or, for pending edits, from the current time. Each lookup
 * starts with an empty TChange and returns it as it stands when a step fails, so callers get no
 * error, just a change without details. All texts are placed in the caller's string pool.
 */
#include "vwagui/VWAFileDataHelpers.h"

#include "vdb/VDBFileRevRecord.h"
#include "vdb/VDBIterator.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROChangeEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

namespace TARNIX::VWA
{

TChange CFileDataGeneratorHelperRepos::GetChangeInfo(unsigned changeRef, unsigned /*revision*/,
                                                     VCM::CStringPool& pool)
{
    TChange change;
    if (changeRef == 0 || !m_pRepos || !m_pRepos->IsOnline())
        return change;
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    if (!view.IsOk())
        return change;
    VCM::TObjectInvokeRef<VRO::CChangeEnum> list(
        view->EnumSubmittedChange(changeRef, 0, VCM::CString()));
    if (!list.IsOk())
        return change;
    VRO::TChange record;
    VRO::POSITION pos = nullptr;
    // The reference is checked as well as the result, so details of a different changeset are
    // never shown under this number.
    if (!list->GetFirst(record, pos) || record.m_nRefNo != changeRef)
        return change;
    change.m_nNumber = changeRef;
    change.m_strName = pool.AddString(record.m_strChangeID.wc_str());
    change.m_strClient = pool.AddString(record.m_strClientName.wc_str());
    change.m_oTime = record.m_tTime;
    change.m_strDescription = pool.AddString(record.m_strDescription.wc_str());
    // Stays in place both when the view has no stream list and when the list lacks the ID.
    VCM::CString stream = L"Unknown";
    VRO::TStream found;
    if (VRO::CStreamEnum* streams = view->GetStreamEnum())
    {
        // The list is loaded before the search, as GetByID runs on what it holds.
        streams->GetDataFromServer();
        if (streams->GetByID(record.m_nStreamID, found))
            stream = found.m_strName;
    }
    change.m_strStream = pool.AddString(stream.wc_str());
    return change;
}

// The base class is constructed before m_oWorkspace, so the proxy has to come from the parameter,
// not the member.
CFileDataGeneratorHelperWS::CFileDataGeneratorHelperWS(
    const VCM::TObjectRef<VRW::CWorkspace>& workspace, unsigned fileID)
    : CFileDataGeneratorHelperRepos(workspace.IsOk() ? workspace.GetObject()->GetReposViewProxy()
                                                     : nullptr),
      m_oWorkspace(workspace), m_nFileID(fileID)
{
    if (m_oWorkspace.IsOk())
    {
        if (VRW::CWSDatabase* db = m_oWorkspace.GetObject()->GetDB())
        {
            // Kind 2 is the workspace's own stream. The record is copied, so GetChangeInfo can use
            // its ID later without asking again; without a record the member stays
            // default-constructed.
            if (const VDB::TStreamRecord* local = db->GetStreamRecord(2))
                m_oLocalStream = *local;
        }
    }
}

VCM::CString CFileDataGeneratorHelperWS::GetClient() const
{
    VCM::CString client;
    // Precondition: the workspace reference is valid. GetChangeInfo checks that before calling.
    VRM::IConnectionProxyBase* connection = m_oWorkspace.GetObject()->GetConnection();
    if (!connection)
        return client;
    const VRM::CServerInfo& info = connection->GetServerInfo();
    client.Format(L"%s@%s", info.GetUsername(), info.GetHostname());
    return client;
}

TChange CFileDataGeneratorHelperWS::GetChangeInfo(unsigned changeRef, unsigned revision,
                                                  VCM::CStringPool& pool)
{
    // Reference 0 marks a local change: revision 3 then gives "local/3", and revision 0 gives
    // "New".
    if (changeRef > 0)
        return CFileDataGeneratorHelperRepos::GetChangeInfo(changeRef, revision, pool);
    TChange change;
    if (!m_oWorkspace.IsOk())
        return change;
    VRW::CWorkspace& workspace = *m_oWorkspace.GetObject();
    VCM::CString name;
    VCM::CString description;
    if (revision > 0)
    {
        VRW::CWSDatabase* db = workspace.GetDB();
        if (!db)
            return change;
        VDB::TFileRevRecord rev;
        {
            VDB::CIterator<VDB::TFileRevRecord> revisions(&db->GetFileRevTable(), 0, nullptr);
            rev.ID = m_nFileID;
            rev.StreamID = m_oLocalStream.ID;
            rev.Revision = revision;
            // rev is both key and result: the three fields set above select the record, and
            // Timestamp is read from it afterwards.
            if (!revisions.GetEqual(&rev))
                return change;
        }
        name.Format(L"local/%d", revision);
        description.Format(L"Local revision %d", revision);
        change.m_oTime = rev.Timestamp;
    }
    else
    {
        name = L"New";
        description = L"New edits which have not been checked in";
        change.m_oTime.Now();
    }
    // Number 0 is what CChangeDataInterpreter looks for when it decides how far the first gradient
    // reaches.
    change.m_nNumber = 0;
    change.m_strName = pool.AddString(name.wc_str());
    change.m_strClient = pool.AddString(GetClient().wc_str());
    change.m_strDescription = pool.AddString(description.wc_str());
    change.m_strStream = pool.AddString(workspace.GetName().wc_str());
    return change;
}

} // namespace TARNIX::VWA
