/*
 * Shows the items of a local changeset and passes most of their behaviour on to the workspace node
 * of the same file or folder. That link is kept as an ID, not a pointer: GetLinkNode looks the
 * node up on each call, asks the factory for one when the ID leads nowhere and registers this item
 * with it, and Unlink undoes that. Without a link node, menus come from the factory and the other
 * calls fall back to CNode. Texts and images come from the item's own record. An edited file first
 * tries a difference view and otherwise uses the inherited window.
 */
#include "vwxchangesets/VWXCurrentChangesetItemNodes.h"

#include "vcm/VCMDiffHeaders.h"
#include "vcm/VCMException.h"
#include "vfh/VFHReadStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWFile.h"
#include "vrw/VRWFileRevision.h"
#include "vrw/VRWWSDatabase.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspacePtr.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"

#include <memory>

namespace TARNIX::VWX
{

// The title is passed empty because GetTreeTxt builds the text from the item's paths.
CCurrentChangesetItemNode::CCurrentChangesetItemNode(TNodeType type, CMappingNodeFactory* factory,
                                                     const VRO::TChangeItem& item, bool canOpen)
    : CNode(type, factory, static_cast<EImageId>(13), static_cast<EImageId>(13), VCM::CString(),
            canOpen ? 3 : 1),
      m_tItem(item)
{
}

// The link node holds this object's address from AddLink, so it must be told before the object
// goes.
CCurrentChangesetItemNode::~CCurrentChangesetItemNode()
{
    Unlink();
}

// A static cast is enough, as the constructor accepts no other kind of factory. A null factory
// stays null, which the callers test for.
CMappingNodeFactory* CCurrentChangesetItemNode::GetMappingFactory() const
{
    return static_cast<CMappingNodeFactory*>(GetFactory());
}

// The link node may have been removed before this one; looking it up by ID then gives null and
// there is nothing to undo. Calling this twice does no harm, as the second call finds ID 0.
void CCurrentChangesetItemNode::Unlink()
{
    if (CNode* link = m_nLinkID ? CNode::FindNode(m_nLinkID) : nullptr)
        link->RemoveLink(this);
    m_nLinkID = 0;
}

// Keeps the present link, so it fits an item that still names the same path.
void CCurrentChangesetItemNode::UpdateChangeItem(const VRO::TChangeItem& item)
{
    m_tItem = item;
}

// Dropping the link makes the next GetLinkNode search with the new item.
void CCurrentChangesetItemNode::UpdateLinkedChangeItem(const VRO::TChangeItem& item)
{
    UpdateChangeItem(item);
    Unlink();
}

// The output is overwritten even when the result is false, which means the record carries no
// change ID.
bool CCurrentChangesetItemNode::GetChangeItem(VRO::TChangeItem& item)
{
    item = m_tItem;
    return !item.m_strChangeID.IsEmpty();
}

CNodePtr CCurrentChangesetItemNode::GetLinkNode()
{
    if (CNode* link = m_nLinkID ? CNode::FindNode(m_nLinkID) : nullptr)
        return CNodePtr(link);
    // Forgets the stale ID before the new search, so that a failed search leaves the node marked
    // as not linked.
    m_nLinkID = 0;
    CMappingNodeFactory* factory = GetMappingFactory();
    if (!factory)
        return CNodePtr();
    CNodePtr link;
    try
    {
        link = factory->GetLinkedItemNode(m_tItem);
    }
    catch (const EBaseException&)
    {
        // A failed search counts as no link and is not remembered, so the next call tries again.
        link = CNodePtr();
    }
    if (link.IsOk())
    {
        // Both halves belong together: the link node learns of this item, and the stored ID lets
        // Unlink take the registration back.
        link->AddLink(this, false);
        m_nLinkID = link->GetID();
    }
    return link;
}

// The new name wins in the tree. A file a.txt renamed to b.txt reads b.txt here, while the list
// shows a.txt in the name column and b.txt in the rename column.
VCM::CString CCurrentChangesetItemNode::GetTreeTxt()
{
    const VCM::CString renamed = m_tItem.m_oRenamePath.GeneratePath();
    return renamed.IsEmpty() ? m_tItem.m_oPath.GeneratePath() : renamed;
}

// The types are 0 file added, 1 file edited, 2 folder added, 3 file deleted and 4 folder deleted.
// A reinstated edit takes the image of an added file.
EImageId CCurrentChangesetItemNode::GetTreeImage(bool)
{
    switch (m_tItem.m_nType)
    {
    case 0:
        return static_cast<EImageId>(14);
    case 1:
        if (m_tItem.m_bReinstate)
            return static_cast<EImageId>(14);
        // Only the lowest lock bit counts: flags 3 give image 18, flags 2 give 16.
        return static_cast<EImageId>((m_tItem.m_nLockFlags & 1u) ? 18 : 16);
    case 2:
        return static_cast<EImageId>(21);
    case 3:
        return static_cast<EImageId>(15);
    case 4:
        return static_cast<EImageId>(22);
    default:
        return static_cast<EImageId>(42);
    }
}

VCM::CString CCurrentChangesetItemNode::GetListColTxt(int col)
{
    // Types 0 and 1 are the added and edited files; folders and deletions leave the revision and
    // rename columns blank.
    const bool file = m_tItem.m_nType <= 1;
    switch (col)
    {
    case N_NAME_COL:
        return m_tItem.m_oPath.GeneratePath();
    case N_REVN_COL:
        if (!file)
            return VCM::CString();
        // The new local revision goes before the base. With new 0 and base 7 the column reads 7;
        // with both 0 it stays blank.
        if (m_tItem.m_nLocalNewRevision > 0)
            return VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nLocalNewRevision));
        if (m_tItem.m_nLocalBaseRevision > 0)
            return VCM::CString().Format(L"%d", static_cast<int>(m_tItem.m_nLocalBaseRevision));
        return VCM::CString();
    case N_RENAME_COL:
        return file ? m_tItem.m_oRenamePath.GeneratePath() : VCM::CString();
    case N_MIME_COL:
        return m_tItem.m_strMIMEType;
    default:
        return VCM::CString();
    }
}

// The link node gets the command first, and CNode sees it only when there is no link or the link
// did not handle it.
bool CCurrentChangesetItemNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CNodePtr link = GetLinkNode();
    if (link.IsOk() && link->OnTreeCmd(id, psp))
    {
        // The command may have taken the node away (a revert removes the item).
        if (CNode::FindNode(GetID()) == this)
            SetDirty(false);
        return true;
    }
    return CNode::OnTreeCmd(id, psp);
}

// Unlike in OnTreeCmd, the link node's answer is final here; CNode is asked only without a link.
bool CCurrentChangesetItemNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    CNodePtr link = GetLinkNode();
    return link.IsOk() ? link->OnTreeActivateItem(psp) : CNode::OnTreeActivateItem(psp);
}

bool CCurrentChangesetItemNode::OnTreeUpdateUI(unsigned int id)
{
    CNodePtr link = GetLinkNode();
    return link.IsOk() ? link->OnTreeUpdateUI(id) : CNode::OnTreeUpdateUI(id);
}

void CCurrentChangesetItemNode::PopulateTreeMenu(CCommonMenu& menu)
{
    CNodePtr link = GetLinkNode();
    if (link.IsOk())
        link->PopulateTreeMenu(menu);
    else if (CMappingNodeFactory* factory = GetMappingFactory())
        factory->PopulateMappingItemMenu(menu);
}

VCM::CString CCurrentChangesetItemNode::GetFileDnDSource()
{
    CNodePtr link = GetLinkNode();
    return link.IsOk() ? link->GetFileDnDSource() : CNode::GetFileDnDSource();
}

int CCurrentChangesetItemNode::GetDisplayWndType()
{
    CNodePtr link = GetLinkNode();
    return link.IsOk() ? link->GetDisplayWndType() : CNode::GetDisplayWndType();
}

IWndDetail* CCurrentChangesetItemNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                                     unsigned int flags)
{
    CNodePtr link = GetLinkNode();
    return link.IsOk() ? link->GetDisplayWnd(psp, current, flags)
                       : CNode::GetDisplayWnd(psp, current, flags);
}

IWndDetail* CCurrentChangesetFileItemNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                                                         unsigned int flags)
{
    VRO::TChangeItem item;
    CMappingNodeFactory* factory = GetMappingFactory();
    const CViewMakers::TDiffMaker& maker = Services().Get<CViewMakers>().m_fDiff;
    // Only an edit has two sides to compare. The maker is a registered service and may be unset.
    if (!GetChangeItem(item) || item.m_nType != 1 || !factory || !maker)
        return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
    try
    {
        VRW::CWorkspacePtr workspace(factory->GetWorkspace());
        if (!workspace.IsOk())
            return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
        // A renamed file is found in the workspace under its new path, so the lookup and the
        // right-hand title use that one; the left header keeps the old path.
        const bool moved = !item.m_oRenamePath.GeneratePath().IsEmpty();
        const VCM::CFilePath& path = moved ? item.m_oRenamePath : item.m_oPath;
        VCM::TObjectInvokeRef<VRW::CFile> file = workspace->GetFile(path);
        if (!file.IsOk())
            return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
        VCM::TObjectInvokeRef<VRW::CFileRevision> baseRev =
            file->GetRevision(item.m_nLocalBaseRevision, false);
        VCM::TObjectInvokeRef<VRW::CFileRevision> newRev =
            file->GetRevision(item.m_nLocalNewRevision, false);
        if (!baseRev.IsOk() || !newRev.IsOk())
            return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
        VCM::TObjectInvokeRef<VRW::CMIMEType> baseType = baseRev->GetMIMEType();
        VCM::TObjectInvokeRef<VRW::CMIMEType> newType = newRev->GetMIMEType();
        if (!baseType.IsOk() || !newType.IsOk())
            return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
        // The edit against what the server last gave the file: a newer server revision
        // integrated under the edit is not shown as the user's change.
        std::unique_ptr<VFH::CReadStream> left(baseRev->GetLastIntegratedServerRevisionStream());
        std::unique_ptr<VFH::CReadStream> right(newRev->GetLocalFileStream());
        if (!left || !right)
            return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
        // Each side is converted from its own revision's encoding to UTF-32, since the two MIME
        // types may name different encodings.
        left->SetEncoding(baseType->GetStorageEncoding(), VFH::ENC_UTF32);
        right->SetEncoding(newType->GetEncodingType(), VFH::ENC_UTF32);
        TDiffRequest request;
        request.m_pParent = psp.GetContainingWnd();
        request.m_pProxy = factory->GetConnection();
        // The request only borrows the streams and types. They are freed when this block ends, so
        // the maker must be done with them when it returns.
        request.m_pLeft = left.get();
        request.m_pRight = right.get();
        request.m_strRightName = workspace->MakeExternalPath(path);
        request.m_pLeftType = baseType.GetObject();
        request.m_pRightType = newType.GetObject();
        // The left pane is titled with the revision it shows: the server's.
        VDB::TFileRecord record = file->GetRecord();
        // A result of 0 means no integrated revision was found, and the header then shows the
        // base: 12 found over base 10 gives 12, 0 gives 10.
        const unsigned int shown = workspace->GetDB()->FindLatestIntegratedRev(record, nullptr);
        request.m_oHeaders =
            CDiffHeaders(item.m_oPath.GeneratePath(), HFT_REVISION,
                         shown != 0 ? shown : item.m_nLocalBaseRevision, HFT_LOCAL, 0);
        CFrameBase* frame = wxGetApp().GetFrame();
        request.m_bSmallToolbar = !frame || frame->GetToolbarStatus() != TOOLBAR_LARGE;
        if (IWndDetail* view = maker(request))
            return view;
    }
    catch (const EBaseException&)
    {
        // A difference that cannot be made falls back to the item's plain view below.
    }
    return CCurrentChangesetItemNode::GetDisplayWnd(psp, current, flags);
}

} // namespace TARNIX::VWX
