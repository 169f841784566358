#pragma once

// The items of a workspace's local changeset (kinds 42 to 45: a file added or edited, a file
// deleted, a folder added, a folder deleted). Each shows the item's own data and stands in for
// the workspace node of its file or folder (its link node, found on first need through the
// workspace factory): commands, menus, activation, drag source and display window go there.
// An edited file's own display window is the difference of its local base and the local file.

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXMappingNodeFactory.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXListView.h"

namespace TARNIX::VWX
{

class CCurrentChangesetItemNode : public CNode, public IMappingLinkedItem, public IChangeItemNumber
{
public:
    CCurrentChangesetItemNode(TNodeType type, CMappingNodeFactory* factory,
                              const VRO::TChangeItem& item, bool canOpen);
    ~CCurrentChangesetItemNode() override;

    void UpdateChangeItem(const VRO::TChangeItem& item);
    // A file or folder item given anew links afresh (the item may name another path).
    void UpdateLinkedChangeItem(const VRO::TChangeItem& item);
    bool GetChangeItem(VRO::TChangeItem& item) override;
    unsigned int GetChangeItemNo() override { return m_tItem.m_nItemNo; }
    unsigned int GetFileID() const { return m_tItem.m_nFileID; }
    CNodePtr GetLinkNode() override;
    CMappingNodeFactory* GetMappingFactory() const;

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    VCM::CString GetFileDnDSource() override;

    static constexpr int N_NAME_COL = 0;
    static constexpr int N_REVN_COL = 1;
    static constexpr int N_RENAME_COL = 2;
    static constexpr int N_MIME_COL = 3;

protected:
    void Unlink();

    VRO::TChangeItem m_tItem;   // the item
    unsigned int m_nLinkID = 0; // the link node's ID; 0: not linked
};

class CCurrentChangesetFileItemNode : public CCurrentChangesetItemNode
{
public:
    CCurrentChangesetFileItemNode(CMappingNodeFactory* factory, const VRO::TChangeItem& item)
        : CCurrentChangesetItemNode(NODE_CURRENT_CHANGESET_FILE_ITEM, factory, item, true)
    {
    }
    // The difference of the local base revision and the local file of an edited file.
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
};

class CCurrentChangesetDelFileItemNode : public CCurrentChangesetItemNode
{
public:
    CCurrentChangesetDelFileItemNode(CMappingNodeFactory* factory, const VRO::TChangeItem& item)
        : CCurrentChangesetItemNode(NODE_CURRENT_CHANGESET_DEL_FILE_ITEM, factory, item, false)
    {
    }
};

class CCurrentChangesetFolderItemNode : public CCurrentChangesetItemNode
{
public:
    CCurrentChangesetFolderItemNode(CMappingNodeFactory* factory, const VRO::TChangeItem& item)
        : CCurrentChangesetItemNode(NODE_CURRENT_CHANGESET_FOLDER_ITEM, factory, item, true)
    {
    }
};

class CCurrentChangesetDelFolderItemNode : public CCurrentChangesetItemNode
{
public:
    CCurrentChangesetDelFolderItemNode(CMappingNodeFactory* factory, const VRO::TChangeItem& item)
        : CCurrentChangesetItemNode(NODE_CURRENT_CHANGESET_DEL_FOLDER_ITEM, factory, item, false)
    {
    }
};

} // namespace TARNIX::VWX
