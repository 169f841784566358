#pragma once

// "My Issues": the user's own issues (and his groups', when the option asks for them) as the
// user-issue table of the connection database holds them, so that the list shows offline as
// last stored. A refresh brings the table in line with the server first, in one server call,
// and links every entry to the issue node of the same issue on the way; a row text, a paint
// or an update-UI query reads the entry and what is linked and never reaches the server.
//
// The entries are shared by "My Issues" and the "Active Issues" node of every workspace of
// the repository; each forwards the issue commands to its linked issue node and brings its own
// "Ma&ke Inactive".

#include "vro/VROUserIssue.h"
#include "vwx/nodes/VWXNode.h"
#include "vwxissues/VWXIssueNodes.h"
#include "vwxissues/VWXIssueToolbar.h"
#include "vwxissues/VWXIssuesNodeTypes.h"

#include <functional>
#include <map>
#include <memory>

class wxWindow;

namespace TARNIX::VRM
{
class CConnection;
class IConnectionProxyBase;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CIssueEnum;
class CReposView;
class CUserIssueTypeEnum;
} // namespace TARNIX::VRO

namespace TARNIX::VWX
{

class CReposNodeFactory;
class CUserIssueActionMgr;

enum TMyIssuesCommand : unsigned int
{
    MY_ISSUES_CMD_FIRST_NEW = 20001,
    // The last number a creatable type may take: 20099 and above are other commands.
    MY_ISSUES_CMD_LAST_NEW = 20098,
    MY_ISSUES_CMD_MAKE_INACTIVE = 20174, // not the revert command
    MY_ISSUES_CMD_SHOW_GROUPS = 20267,
};

// The classic issue sheet of servers before 2006.2: caption, factory, issue type, user, issue
// (0: a new one), read-only; the modal result. Without one, "New %s" opens nothing there.
using TClassicIssueSheet = std::function<int(
    wxWindow* parent, const VCM::CString& caption, CReposNodeFactory* factory, unsigned int typeID,
    unsigned int userID, unsigned int issueID, bool readOnly)>;
struct CMyIssuesOpeners
{
    TClassicIssueSheet m_fClassicSheet;
    static CMyIssuesOpeners& Get();
};

// The connection's issue-type table as stored; null when it cannot be read.
std::unique_ptr<VRO::CUserIssueTypeEnum> ReadUserIssueTypes(VRM::IConnectionProxyBase* proxy);

// Brings the repository's user-issue table in line with the issues of the "My Issues" filter
// and links the entries of those issues, in one request; inside a server call. False when the
// server gave no list.
bool UpdateMyIssuesTable(CReposNodeFactory* factory, VRO::CReposView& view,
                         const VCM::CString& filter);

class CMyIssuesNode : public CNode, public IIssueToolbarSource
{
public:
    explicit CMyIssuesNode(CReposNodeFactory* factory);
    ~CMyIssuesNode() override;

    CReposNodeFactory* GetFactory() const;
    // Rebuilds the creatable types from the connection's issue lists as a refresh loaded them;
    // before any refresh on the connection, loads them first under the connection's progress.
    void UpdateCreationTypes();
    void AddToolbarBtns(wxToolBarBase* toolbar) override;
    // The creatable types by command (tests read them).
    const std::map<unsigned int, VRO::TUserIssueType>& GetCreationTypes() const
    {
        return m_mCreationTypes;
    }

    VCM::CString GetStatusText() override;
    int Sort(CNodePtr first, CNodePtr second, char column) override;
    VCM::CString GetTreeTxt() override;
    bool IsBold() override { return m_nIssueCount != 0; }
    int GetListColCount() const override { return 5; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    void ConstructFilterObject(CPerspectivePtr psp) override;

private:
    void NewIssue(const VRO::TUserIssueType& type, CPerspectivePtr psp);

    std::map<unsigned int, VRO::TUserIssueType> m_mCreationTypes;
    std::map<unsigned int, EImageId> m_mCreationImages;
    std::unique_ptr<CUserIssueActionMgr> m_pActionMgr; // who may create which type
    unsigned int m_nIssueCount = 0;
    VCM::CString m_strStatus;
};

class CMyIssueNode : public CNode, public ILinkedIssueRow
{
public:
    CMyIssueNode(CReposNodeFactory* factory, const VRO::TUserIssue& row);
    ~CMyIssueNode() override;

    CReposNodeFactory* GetFactory() const;
    const VRO::TUserIssue& GetIssue() const { return m_tRow; }
    unsigned int GetIssueID() const { return m_tRow.IssueID; }
    void UpdateIssue(const VRO::TUserIssue& row);
    // Links the entry to its issue node when it is not linked yet: a server call under the
    // connection's progress, made only while connected. False without a link.
    bool GetIssueNode();
    // Links the entry to the issue node of the record (a refresh that listed the issue).
    void LinkIssue(const VRO::TIssue& issue);
    // The linked issue node as it is; never asks the server.
    CIssueNode* GetLinkedIssueNode() override;
    // Clears the active workspace of the row in the user-issue table.
    void MakeInactive();

    int GetDisplayWndType() override;
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    VCM::CString GetListColTxt(int column) override;
    VCM::CString GetTreeTxt() override { return m_tRow.IssueRef; }
    EImageId GetTreeImage(bool selected) override;
    VCM::CString GetTabTxt() override { return m_tRow.IssueRef; }
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;

private:
    void SetLink(CIssueNode* node);

    VRO::TUserIssue m_tRow;
    unsigned int m_nLinkID = 0; // node ID of the issue node of the same issue; 0 until linked
};

// Compares two personal-issue entries as the reference column sorts them: by issue type, then
// issue ID; 0 when either is no entry.
int CompareMyIssueRows(CNodePtr first, CNodePtr second);

} // namespace TARNIX::VWX
