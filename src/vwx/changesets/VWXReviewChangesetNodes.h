#pragma once

// The changesets under review of a stream in the stream browser: "Review Changesets (%d)"
// (kind 86), one node per review (87) that opens it in the changeset window or deletes it, and
// one per item (88) that opens the reviewed file, compares it with the server's revision or
// saves it. The stream's node factory keeps them (makers registered by InstallReviewNodes).
// Offline the lists ask for the connection; every server call runs under the connection's
// cancellable progress.
//
// The review window (kind 33) builds its data through the maker the review data registers
// (SetReviewDataMaker); without one the review opens nothing.

#include "vro/VROChangeEnum.h"
#include "vro/VROIssueRecords.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXFilterChangesetObject.h"
#include "vwxchangesets/VWXChangeItemSource.h"

#include <functional>

namespace TARNIX::VWX
{

class CChangesetDlgData;
class CStreamNodeFactory;

class CReviewChangesetsNode : public CNode
{
public:
    explicit CReviewChangesetsNode(CStreamNodeFactory* factory);
    ~CReviewChangesetsNode() override;

    CStreamNodeFactory* GetFactory() const;
    VCM::CString GetListColTxt(int col) override;
    // Reference numbers and times by their values.
    int Sort(CNodePtr a, CNodePtr b, char col) override;
    // Empty before the first listing; "Review Changesets (%d)" after.
    VCM::CString GetTreeTxt() override { return m_strCount; }
    bool IsBold() override { return true; }
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    VCM::CString m_strCount; // the tree text
};

class CReviewChangesetNode : public CNode, public IChangesetDescription
{
public:
    CReviewChangesetNode(CStreamNodeFactory* factory, const VRO::TChange& change);
    ~CReviewChangesetNode() override;

    enum TCmd : unsigned int
    {
        CMD_PROPERTIES = CMDID_PROPERTIES,
        CMD_DELETE = CMDID_DELETE,
    };

    const VRO::TChange& GetChange() const { return m_tChange; }
    void UpdateChange(const VRO::TChange& change) { m_tChange = change; }
    CStreamNodeFactory* GetFactory() const;
    VCM::CString GetFullDescription() override { return m_tChange.m_strDescription; }

    int GetDisplayWndType() override { return 4; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    VCM::CString GetTitle() override;
    VCM::CString GetListColTxt(int col) override;
    VCM::CString GetTreeTxt() override;
    int GetListColCount() const override { return 4; }
    VCM::CString GetListColHeader(int col) const override;
    int GetListColFormat(int col) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override { return OnTreeCmd(CMD_PROPERTIES, psp); }
    bool OnTreeUpdateUI(unsigned int id) override;

private:
    // Asks, then deletes the review on the server; true when it went.
    bool Delete();

    VRO::TChange m_tChange;
};

class CReviewChangesetItemNode : public CNode, public IChangeItemSource
{
public:
    CReviewChangesetItemNode(CStreamNodeFactory* factory, const VRO::TChangeItem& item);
    ~CReviewChangesetItemNode() override;

    enum : int
    {
        N_FILENAME_COL = 0,
        N_VERSION_COL = 1,
        N_MODTIME_COL = 2,
        N_RENAMEPATH_COL = 3,
    };

    bool GetChangeItem(VRO::TChangeItem& item) override;
    VCM::CString GetChangeID() const { return m_tItem.m_strChangeID; }
    unsigned int GetItemNo() const { return m_tItem.m_nItemNo; }
    void UpdateChangeItem(const VRO::TChangeItem& item) { m_tItem = item; }
    CStreamNodeFactory* GetFactory() const;

    // A read-only copy of the reviewed file, in the type's editor or one the user picks.
    void View(CPerspectivePtr psp, bool defaultEditor);
    // The server's revision against the reviewed one.
    void Diff(CPerspectivePtr psp);
    // Asks where, then saves the reviewed file there.
    void SaveAs();
    // Saves the reviewed file into `target` through a sibling renamed over it on success, so
    // that a failed download leaves the file there as it was.
    bool SaveTo(const VCM::CString& target);
    // The path SaveAs asks for, from the save dialog; a test may answer instead.
    using TSavePathAsker = std::function<VCM::CString(const VCM::CString& name)>;

    VCM::CString GetListColTxt(int col) override;
    EImageId GetTreeImage(bool selected) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    void PopulateListMenu(CCommonMenu& menu) override;

private:
    // Downloads one side (the server's revision when `base`) into the private folder.
    bool Fetch(bool base, VCM::CString& file);
    void ReportError(const VCM::CString& text) const;

    VRO::TChangeItem m_tItem;
};

// A changeset under review shown with its review issue in the changeset window (kind 33): no
// children; every display request makes a new window whose data the registered maker builds
// from the action (4 view, 5 review), the changeset, the stream's factory, the issue and the
// number.
class CReviewChangesetDlgNode : public CNode
{
public:
    CReviewChangesetDlgNode(CStreamNodeFactory* factory, const VRO::TChange& change, int action,
                            const VRO::TIssue& issue, unsigned int number);
    ~CReviewChangesetDlgNode() override;

    int GetDisplayWndType() override { return 4; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int flags) override;
    CStreamNodeFactory* GetStreamFactory() const;
    const VRO::TChange& GetChange() const { return m_tChange; }
    const VRO::TIssue& GetIssue() const { return m_tIssue; }
    int GetAction() const { return m_nAction; }

    using TReviewDataMaker = std::function<CChangesetDlgData*(
        int action, const VRO::TChange& change, CStreamNodeFactory* factory,
        const VRO::TIssue& issue, unsigned int number)>;
    static const TReviewDataMaker& GetReviewDataMaker();

private:
    VRO::TChange m_tChange; // copies: the caller's records may go right after
    VRO::TIssue m_tIssue;
    int m_nAction;
    unsigned int m_nNumber;
};

// Registers kinds 33 and 86 to 88 with the stream factory.
void InstallReviewNodes(CServices& services);

// The save question of CReviewChangesetItemNode (tests; empty: the save dialog) and the review
// window's data maker of CReviewChangesetDlgNode, in the program's services.
struct CReviewChangesetHooks
{
    CReviewChangesetItemNode::TSavePathAsker m_fSavePathAsker;
    CReviewChangesetDlgNode::TReviewDataMaker m_fReviewData;
};

} // namespace TARNIX::VWX
