#pragma once

// The local changesets the workspaces of a stream reported to the server, under the stream in
// the stream browser: "Local Changesets" (kind 101), one node per changeset (102) with its
// items (103) and their lock kinds. A user with the right deletes such a changeset on the
// server. The stream's node factory keeps them (makers registered by InstallChangesetNodes).
// Offline they mark themselves as needing the connection instead of failing.

#include "vro/VROChangeEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/views/VWXFilterChangesetObject.h"

namespace TARNIX::VWX
{

class CStreamNodeFactory;

class CServerCurrentChangesetsNode : public CNode
{
public:
    explicit CServerCurrentChangesetsNode(CStreamNodeFactory* factory);

    CStreamNodeFactory* GetStreamFactory() const;
    VCM::CString GetListColTxt(int col) override;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;
};

class CServerCurrentChangesetNode : public CNode, public IChangesetDescription
{
public:
    CServerCurrentChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change);

    void UpdateChange(const VRO::TChange& change) { m_tChange = change; }
    const VRO::TChange& GetChange() const { return m_tChange; }
    CStreamNodeFactory* GetStreamFactory() const;
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }

    VCM::CString GetTitle() override;
    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;

    static constexpr int N_CLIENT_COL = 0;
    static constexpr int N_DESC_COL = 1;

private:
    VRO::TChange m_tChange; // the reported changeset
};

class CServerCurrentChangesetItemNode : public CNode
{
public:
    CServerCurrentChangesetItemNode(CStreamNodeFactory* factory, const VRO::TChangeItem& item);

    void UpdateChangeItem(const VRO::TChangeItem& item) { m_tItem = item; }
    VCM::CString GetChangeID() const { return m_tItem.m_strChangeID; }
    unsigned int GetItemNo() const { return m_tItem.m_nItemNo; }

    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;

    static constexpr int N_FILENAME_COL = 0;
    static constexpr int N_LOCKS_COL = 1;

private:
    VRO::TChangeItem m_tItem; // the item and its lock flags
};

} // namespace TARNIX::VWX
