// The integration engine's life: construction, item states, Cleanup and Finalise.

#include "vroops/VROIntegStateBase.h"

#include "vcm/VCMFileUtils.h"
#include "vdb/VDBTransaction.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWChangeItemProxy.h"
#include "vrw/VRWChangeProxy.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"

#include <cstdio>

namespace TARNIX::VRO
{

using VCM::CString;

namespace
{
constexpr TMsgID MSG_INTEG_DONE = 15;
constexpr TMsgID MSG_MERGE_FILE_NOT_DELETED = 0x40000011;
constexpr TMsgID MSG_NO_WORKSPACE_FINALISE = 0x80000084;
constexpr TMsgID MSG_BASE_FILE_NOT_DELETED = 0x80000248;
constexpr TMsgID MSG_SERVER_FILE_NOT_DELETED = 0x80000249;

// Deletes a temporary file; true when it is gone (also when it never existed).
bool RemoveTempFile(const CString& path)
{
    // An item state leaves a path empty when that file was never made, so an empty path counts as
    // success and nothing is touched on disk.
    if (path.IsEmpty())
        return true;
    // The removal is tried first and the disk is asked only when it fails: a file that was never
    // there makes remove fail, yet still gives true. Only a file that remains on disk gives false.
    return std::remove(path.utf8_str().data()) == 0 || !VCM::CheckFileExists(path.wc_str());
}
} // namespace

CIntegStateBase::CIntegStateBase(VRM::IConnectionProxyBase* proxy,
                                 VCM::TObjectRef<VRW::CWorkspace> workspace, bool newChangeset,
                                 const CString& description)
    : m_pProxy(proxy), m_oWorkspace(workspace), m_bNewChangeset(newChangeset),
      m_strDescription(description)
{
}

CIntegStateBase::~CIntegStateBase()
{
    try
    {
        // Cleanup is virtual, but in this destructor the call reaches the version of this class:
        // the derived part is already gone, so an override in an engine does not run here.
        Cleanup();
        AbortChanges();
    }
    catch (...)
    {
        // A destructor lets nothing out; the transaction's own destructor rolls back.
    }
    // The cursors and the change proxy work on m_pTransaction, so both are let go before it is
    // deleted. Left to the members' own destruction, which comes after this body, they would
    // outlive it.
    CloseCursors();
    m_oChangeProxy = VCM::TObjectInvokeRef<VRW::CChangeProxy>();
    delete m_pTransaction;
    m_pTransaction = nullptr;
}

VRW::CWSDatabase* CIntegStateBase::DB() const
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    return workspace ? workspace->GetDB() : nullptr;
}

CString CIntegStateBase::EditTempStem(const CString& local) const
{
    VRW::CWorkspace* const workspace = m_oWorkspace.GetObject();
    return workspace ? workspace->EditTempStem(local) : local;
}

bool CIntegStateBase::GetMergeTempPath(unsigned int item, CString& path)
{
    // True means only that the item has a state; the path handed out may still be empty. On false
    // the caller's path is left as it was.
    const TItemState* state = FindItemState(item);
    if (!state)
        return false;
    path = state->m_strMergeTempPath;
    return true;
}

VFH::TEncoding CIntegStateBase::GetMergeEncodingType(unsigned int item)
{
    const TItemState* state = FindItemState(item);
    return state ? state->m_eEncoding : VFH::ENC_UNKNOWN;
}

VDB::TConflictType CIntegStateBase::GetItemConflictType(unsigned int item) const
{
    const TItemState* state = FindItemState(item);
    // ConflictNone stands for an item without a state. A state whose type was never set answers
    // ConflictTextMerge, the default of TItemState.
    return state ? state->m_eConflictType : VDB::ConflictNone;
}

void CIntegStateBase::SetItemConflictType(unsigned int item, VDB::TConflictType type)
{
    if (TItemState* state = GetItemState(item))
        state->m_eConflictType = type;
}

void CIntegStateBase::SetItemResolvedSaved(unsigned int item, bool saved)
{
    if (TItemState* state = GetItemState(item))
        state->m_bResolvedSaved = saved;
}

const CIntegStateBase::TItemState* CIntegStateBase::FindItemState(unsigned int item) const
{
    // The cast only reaches the shared lookup, which changes nothing; the caller gets the state
    // back as const.
    return const_cast<CIntegStateBase*>(this)->GetItemState(item);
}

CIntegStateBase::TItemState* CIntegStateBase::GetItemState(unsigned int item)
{
    TItemState* state = nullptr;
    // The pointer leads to the map's own entry, which lets the setters above change a state in
    // place. It must not be kept past Cleanup, which empties the map.
    return m_oItemStates.GetPtrAt(item, state) ? state : nullptr;
}

void CIntegStateBase::SetItemState(unsigned int item, const TItemState& state)
{
    m_oItemStates.SetAt(item, state);
}

void CIntegStateBase::Cleanup()
{
    if (!m_oWorkspace.GetObject())
        return;
    // GetNextAssoc moves pos on to the next entry, and a null pos ends the loop. The map is
    // emptied only after the walk.
    for (__POSITION* pos = m_oItemStates.GetStartPosition(); pos;)
    {
        unsigned int item = 0;
        TItemState state;
        m_oItemStates.GetNextAssoc(pos, item, state);
        // The removal stands before the proxy test, so files are deleted even without a proxy;
        // only the message is then dropped.
        if (!RemoveTempFile(state.m_strMergeTempPath) && m_pProxy)
            m_pProxy->ReportMessage(MSG_MERGE_FILE_NOT_DELETED, state.m_strMergeTempPath);
        if (!RemoveTempFile(state.m_strCmnBaseFile) && m_pProxy)
            m_pProxy->ReportMessage(MSG_BASE_FILE_NOT_DELETED, state.m_strCmnBaseFile);
        if (!RemoveTempFile(state.m_strServerFile) && m_pProxy)
            m_pProxy->ReportMessage(MSG_SERVER_FILE_NOT_DELETED, state.m_strServerFile);
    }
    // States go even where a file could not be deleted, so a second Cleanup neither retries nor
    // reports it again.
    m_oItemStates.RemoveAll();
    // With the states gone, no changeset counts as pre-processed any more.
    m_nPreprocessedRef = 0;
}

void CIntegStateBase::Finalise()
{
    if (!m_oWorkspace.GetObject())
    {
        if (m_pProxy)
            m_pProxy->ReportMessage(MSG_NO_WORKSPACE_FINALISE);
        return;
    }
    if (m_pProxy && !m_bHasConflicts)
        m_pProxy->ReportMessage(MSG_INTEG_DONE);
}

VDB::TStreamRecord& CIntegStateBase::FindStreamRecord(const unsigned int& id)
{
    // Every ID other than the server stream's gets the local row, unknown ones included. The
    // result refers to the engine's own member, so a write through it changes that row for later
    // steps.
    return id == m_oServerStream.ID ? m_oServerStream : m_oLocalStream;
}

} // namespace TARNIX::VRO
