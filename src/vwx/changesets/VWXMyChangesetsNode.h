#pragma once

// A workspace's "Local Changesets" node (kind 16; "Current Tasks" where the repository works
// with tasks): its children are the workspace's local changesets (kind 38). Its menu submits
// the workspace, makes a new local changeset, starts work on a task, merges changes into the
// workspace and fetches a shelved changeset.

#include "vwx/nodes/VWXNode.h"

namespace TARNIX::VWX
{

class CMappingNodeFactory;

class CMyChangesetsNode : public CNode
{
public:
    explicit CMyChangesetsNode(CMappingNodeFactory* factory);

    CMappingNodeFactory* GetMappingFactory() const;
    void OnNewLocalChange();
    int GetTotalItemCount() const { return m_nTotal; }

    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    EImageId GetTreeImage(bool selected) override;
    bool IsBold() override;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    VCM::CString GetChildListColTxt(CNodePtr child, int col) override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    bool HasTasks() const;

    int m_nTotal = 0; // items of all local changesets at the last refresh
};

} // namespace TARNIX::VWX
