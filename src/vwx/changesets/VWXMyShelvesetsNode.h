#pragma once

// "My Shelved Changesets" (kind 114): the shelvesets the user's own client shelved, in every
// stream of a repository, one node each (115) that opens the shelveset read-only, deletes it
// or gives up its ownership. The repository's node factory keeps them. The client is the
// user's when its name equals the connection's "user@host" exactly (letter case counts).

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXFilterChangesetObject.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;

class CMyShelvesetsNode : public CNode
{
public:
    explicit CMyShelvesetsNode(CReposNodeFactory* factory);
    ~CMyShelvesetsNode() override;

    CReposNodeFactory* GetReposFactory() const;
    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int, CPerspectivePtr) override { return false; }
    bool OnTreeUpdateUI(unsigned int) override { return false; }
    bool OnlyDisplayedWithChildren() const override { return true; }
    void OnNotifications(unsigned int) override { RefreshParents(0, true, true); }
    void ConstructFilterObject(CPerspectivePtr psp) override;
};

class CMyShelvesetNode : public CNode, public IChangesetDescription
{
public:
    CMyShelvesetNode(CReposNodeFactory* factory, const VRO::TChange& change);
    ~CMyShelvesetNode() override;

    VRO::TChange GetChange() const { return m_tChange; }
    VCM::CString GetChangeID() const { return m_tChange.m_strChangeID; }
    void Update(const VRO::TChange& change) { m_tChange = change; }
    // The name of the shelveset's stream, learnt with the list: a cell is painted from what
    // the node holds, never from a server call.
    void SetStreamName(const VCM::CString& name) { m_strStreamName = name; }
    CReposNodeFactory* GetReposFactory() const;
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }
    // The node factory of the shelveset's stream, made when needed; null when the stream is
    // not found (offline, or deleted).
    CStreamNodeFactory* FindStreamFactory();

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr perspective, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetListColTxt(int col) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override { return OnListCmd(20164, psp); }
    bool OnListUpdateUI(unsigned int id) override;

    static constexpr int N_COL_REF = 0;
    static constexpr int N_COL_DISPLAY = 1;
    static constexpr int N_COL_STREAM = 2;
    static constexpr int N_COL_USER = 3;

private:
    VRO::TChange m_tChange;       // the shelveset
    VCM::CString m_strStreamName; // its stream's name; empty when not found
};

} // namespace TARNIX::VWX
