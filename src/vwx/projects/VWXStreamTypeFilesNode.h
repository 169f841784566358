#pragma once

// The file view of one project item (kind 157): it stands for the item in the file trees and
// shows what the item's stream holds. An item with a stream of its own lists the stream's
// submitted work ("History"), its releases and features (only when there are any) and the
// stream's own contents, less the changeset lists, shared folders and back-logs; a tree shows
// its folders, never its files. An item without a stream of its own lists the file views of its
// child items. Title, images, menu and commands are the item's, less those that make no sense
// here. One per item, kept by the repository's node factory.

#include "vcm/VCMArray.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/nodes/VWXNodePtr.h"
#include "vwxprojects/VWXProjectsNodeTypes.h"

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}
namespace TARNIX::VRO
{
class CReposViewProxy;
class TStreamData;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;

class CStreamTypeFilesNode : public CNode
{
public:
    CStreamTypeFilesNode(CReposNodeFactory* factory, CStreamTypeNodePtr item);
    ~CStreamTypeFilesNode() override;

    CReposNodeFactory* GetFactory() const;
    CStreamTypeNodePtr GetStreamTypeNode() const { return m_pItem; }

    // The kinds a list (tree) leaves out.
    static bool IncludeListChildNode(CNodePtr child);
    static bool IncludeTreeChildNode(CNodePtr child);
    // The item commands disabled below a file view.
    static bool IsDisabledCommand(unsigned int id);

    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetListColTxt(int column) override;
    EImageId GetTreeImage(bool selected) override;
    bool GetFirstTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextTreeChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetFirstListChildItem(CNodePtr& child, unsigned int& pos) override;
    bool GetNextListChildItem(CNodePtr& child, unsigned int& pos) override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    CStreamTypeNodePtr m_pItem;     // the item's node; kept by the factory for its life
    unsigned int m_nItemNodeID = 0; // its node ID, to find it still there at the end
};

// What reading a project item's children under the connection's cancellable progress came to.
enum class TItemListing
{
    LISTED,  // the records hold them
    OFFLINE, // the repository has no online view
    FAILED,  // cancelled or refused
};
// The children of project item `parentID` of the kinds and states of `mask`, in the server's
// order.
TItemListing ListItemChildren(VRM::IConnectionProxyBase* connection, VRO::CReposViewProxy* repos,
                              unsigned int parentID, unsigned int mask,
                              VCM::CArray<VRO::TStreamData>& records);

} // namespace TARNIX::VWX
