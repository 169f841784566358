#pragma once

// "My Reviews" of a repository (kind 89): the reviews waiting for the user, one entry (90) per
// issue of the user or of a group of the user whose changeset is under review. It is shown
// only with entries; an entry opens the changeset window in review mode. The repository
// factory keeps them (makers registered by InstallMyReviewsNodes). Names, states, display
// fields and images come through the Issue Views node (IIssueViewsNames).

#include "vro/VROChangeEnum.h"
#include "vro/VROIssueRecords.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterChangesetObject.h"

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CStreamNodeFactory;
class IIssueViewsNames;

class CMyReviewsNode : public CNode
{
public:
    explicit CMyReviewsNode(CReposNodeFactory* factory);
    ~CMyReviewsNode() override;

    CReposNodeFactory* GetFactory() const;

    int Sort(CNodePtr a, CNodePtr b, char col) override { return CNode::Sort(a, b, col); }
    // "My Reviews", with "(%d)" entries when it has any.
    VCM::CString GetTreeTxt() override;
    bool IsBold() override;
    int GetListColCount() const override { return 6; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int, CPerspectivePtr) override { return false; }
    bool OnTreeUpdateUI(unsigned int) override { return false; }
    bool OnlyDisplayedWithChildren() const override { return true; }
    void ConstructFilterObject(CPerspectivePtr psp) override;
};

class CMyReviewNode : public CNode, public IChangesetDescription
{
public:
    CMyReviewNode(CReposNodeFactory* factory, const VRO::TIssue& issue, const VRO::TChange& change);
    ~CMyReviewNode() override;

    enum : int
    {
        N_COL_REF = 0,
        N_COL_DISPLAY = 1,
        N_COL_STATE = 2,
        N_COL_OWNER = 3,
        N_COL_STREAM = 4,
        N_COL_USER = 5,
    };

    void Update(const VRO::TIssue& issue, const VRO::TChange& change);
    unsigned int GetIssueID() const { return m_tIssue.ID; }
    VRO::TChange GetChange() const { return m_tChange; }
    const VRO::TIssue& GetIssue() const { return m_tIssue; }
    CReposNodeFactory* GetFactory() const;
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }
    // The name of the review's stream as the online stream list gave it at the last listing;
    // empty when offline or when the list does not hold the stream.
    void SetStreamName(const VCM::CString& name) { m_strStreamName = name; }

    int GetDisplayWndType() override { return 4; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override { return OnListCmd(20164, psp); }
    bool OnListUpdateUI(unsigned int id) override { return id == 20164; }

    // The text of a display field's value: a custom field's index names one of its
    // ";"-joined values (the number stays when it names none or an empty one).
    static VCM::CString DisplayValue(const VCM::CString& value, unsigned int valueType,
                                     const VCM::CString& customValues);

private:
    IIssueViewsNames* Names() const;
    // The stream factory of the review's stream; null when it is not known.
    CStreamNodeFactory* ReviewStreamFactory();

    VRO::TIssue m_tIssue;
    VRO::TChange m_tChange;
    VCM::CString m_strStreamName; // the Stream column; set by the list's refresh
};

// Registers kinds 89 and 90 with the repository factory.
void InstallMyReviewsNodes(CServices& services);

} // namespace TARNIX::VWX
