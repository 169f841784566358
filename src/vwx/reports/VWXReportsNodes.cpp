/*
 * Builds the root and the folders of a repository's report tree: their listings, menus and
 * commands. Both kinds list through ListFolder, which works on the report list inside
 * WithReportEnum, so offline, cancelled and failed calls are sorted out in one place. The rights
 * that enable commands come with the data: the root stores its own at a refresh, a folder reads
 * them from its record, and OnTreeUpdateUI tests those stored bits. Wizards and property sheets
 * are reached through the CReportOpeners slots, and a creation that succeeds refreshes the node it
 * was started from.
 */
#include "vwxreports/VWXReportsNodes.h"
#include "vwx/services/VWXServices.h"

#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxreports/VWXReportsNodeRows.h"

#include <utility>
#include <vector>

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_REPORTS = static_cast<EImageId>(80);
constexpr EImageId IMAGE_REPORT_FOLDER = static_cast<EImageId>(20);

// Parent for the sheets, wizards and messages opened from the nodes; null while the application
// has no frame.
wxWindow* MainWindow()
{
    CFrameBase* frame = wxGetApp().GetFrame();
    return frame ? frame->GetFrameWindow() : nullptr;
}

// One step of work on the report list under the connection's cancellable progress; the
// waits inside keep the windows alive. False when the view is offline, the list missing, the
// user cancelled or the call failed.
bool WithReportEnum(CReposNodeFactory* factory, const wchar_t* text,
                    const std::function<void(VRO::CReportEnum&)>& work, bool* offline = nullptr)
{
    // A null factory and a factory without a repository both count as offline. The flag is only
    // ever set to true here, so the caller must start it at false.
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
    {
        if (offline)
            *offline = true;
        return false;
    }
    bool done = false;
    CServerProgressScope progress(factory->GetConnection(), text);
    try
    {
        // The reference is held until the work is over, because the report list is reached through
        // this view.
        VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
        if (!view.IsOk())
        {
            if (offline)
                *offline = true;
            return false;
        }
        VRO::CReportEnum* reports = view->GetReportEnum();
        // A missing list is a failure but not offline: the flag stays untouched, and ListFolder
        // then keeps the old children instead of asking for a connection.
        if (!reports)
            return false;
        work(*reports);
        done = true;
    }
    catch (const EBaseException&)
    {
        done = false;
    }
    // A cancel counts even when the work ran to its end, so a caller that collects data must drop
    // it on false.
    return done && !progress.WasCancelled();
}

// The children of one folder: its folders first, then its reports, each in the list's order.
// The list is walked twice into one record, so that a listing copies no record of its own:
// each node found or made takes the record it shows.
void FolderChildren(CReposNodeFactory* factory, VRO::CReportEnum& reports, unsigned int folder,
                    std::vector<CNodePtr>& children)
{
    VRO::TReport record;
    // Folders on the first pass, reports on the second. A list of report A, folder B, report C
    // gives B, A, C.
    for (const bool folders : {true, false})
    {
        // The position is the walk's cursor, advanced through the reference, so each pass needs a
        // fresh one.
        unsigned int pos = 0;
        for (bool more = reports.GetFirst(record, folder, pos); more;
             more = reports.GetNext(record, folder, pos))
        {
            if (record.IsFolder != folders)
                continue;
            // The empty stylesheets also reach a report node that already exists: after a listing
            // it is back to the report's own.
            CNodePtr node =
                folders ? CNodePtr(GetReportFolderNode(*factory, record).GetNode())
                        : CNodePtr(GetReportNode(*factory, record, VCM::CString(), VCM::CString())
                                       .GetNode());
            // The getter answers an empty handle when no node could be made; such a record is left
            // out of the listing.
            if (node.IsOk())
                children.push_back(std::move(node));
        }
    }
}

// The children of a folder (0: the top); the top's rights when asked for.
bool ListFolder(CNode& node, CReposNodeFactory* factory, unsigned int folder,
                VCM::CArray<CNodePtr>& children, unsigned int* rootRights)
{
    // Taken as the children only once the listing has gone through.
    std::vector<CNodePtr> listed;
    bool offline = false;
    const bool done = WithReportEnum(
        factory, L"Listing reports",
        [&](VRO::CReportEnum& reports)
        {
            // Only the root passes a place for the rights; a folder's are already in its record.
            if (!rootRights)
            {
                FolderChildren(factory, reports, folder, listed);
                return;
            }
            // The rights go out first and are read once the records are walked: the listing
            // waits for the server once, and the list's own request, when it is still to be
            // made, follows the rights call on the wire.
            *rootRights = reports.GetRootUserPermissions(
                [&] { FolderChildren(factory, reports, folder, listed); });
        },
        &offline);
    // Offline has to be tested before the plain failure, since done is false in both cases and the
    // two are shown differently.
    if (offline)
    {
        node.SetNeedOnlineConnection();
        return true;
    }
    // After a failure or a cancel the partly filled list is dropped and the node keeps the
    // children it had. The answer is still true.
    if (!done)
    {
        node.KeepCurrentChildren();
        return true;
    }
    for (CNodePtr& child : listed)
        children.Add(std::move(child));
    return true;
}

// The top's and a folder's menu: the "&New" submenu on top.
void PopulateNewMenu(CCommonMenu& menu)
{
    // An entry already under this id is removed first, so that the command does not appear twice.
    if (menu.FindItem(RPT_CMD_NEW_REPORT))
        menu.Destroy(RPT_CMD_NEW_REPORT);
    auto* sub = new wxMenu;
    menu.AppendBitmap(sub, RPT_CMD_NEW_REPORT, L"&Report", L"Create a new report",
                      static_cast<ETBImageId>(13));
    menu.AppendBitmap(sub, RPT_CMD_NEW_FOLDER, L"&Folder", L"Create a new report folder",
                      static_cast<ETBImageId>(51));
    menu.Insert(0, RPT_CMD_NEW, L"&New", sub, L"");
}

// True means that the command belongs here, not that something was created: a cancelled wizard
// also answers true, but without a refresh.
bool NewCommand(CNode& node, CReposNodeFactory* factory, unsigned int id, unsigned int folder)
{
    CReportOpeners& openers = Services().Get<CReportOpeners>();
    if (id == RPT_CMD_NEW_REPORT && openers.m_fNewReport)
    {
        // The two openers report success differently. This result is read as a truth value, while
        // the folder sheet returns a dialog code, where wxID_CANCEL is non-zero too and only
        // wxID_OK may count.
        if (openers.m_fNewReport(MainWindow(), factory, folder))
            node.Refresh(0, true, true);
        return true;
    }
    if (id == RPT_CMD_NEW_FOLDER && openers.m_fNewFolder)
    {
        if (openers.m_fNewFolder(MainWindow(), factory, folder) == wxID_OK)
            node.Refresh(0, true, true);
        return true;
    }
    // With no opener installed the two commands are still taken, and nothing opens.
    return id == RPT_CMD_NEW_REPORT || id == RPT_CMD_NEW_FOLDER;
}

// Needs both the right and an installed opener. Rights of 0x48 hold 0x8 and 0x40 and allow both
// commands; 0x40 alone allows only a new folder.
bool NewEnabled(unsigned int id, unsigned int rights)
{
    if (id == RPT_CMD_NEW_REPORT)
        return (rights & RPT_RIGHT_ADD) && Services().Get<CReportOpeners>().m_fNewReport;
    if (id == RPT_CMD_NEW_FOLDER)
        return (rights & RPT_RIGHT_FOLDER_ADD) && Services().Get<CReportOpeners>().m_fNewFolder;
    return false;
}

VCM::CString ReportsHeader(int column)
{
    if (column == 0)
        return L"NAME";
    if (column == 1)
        return L"Description";
    return VCM::CString();
}

// The column numbers must stay in step with ReportsHeader; a column past the second gives an empty
// text.
VCM::CString RecordColumn(const VRO::TReport& report, int column)
{
    if (column == 0)
        return report.Name;
    if (column == 1)
        return report.Description;
    return VCM::CString();
}

} // namespace

// ---- the root ----

CReportsNode::CReportsNode(CReposNodeFactory* factory)
    : CNode(NODE_REPORTS, factory, IMAGE_REPORTS, IMAGE_REPORTS, L"Reports", NODE_PROP_CAN_OPEN)
{
    SetListColWidth(1, -2);
}

CReportsNode::~CReportsNode() = default;

CReposNodeFactory* CReportsNode::GetReposFactory() const
{
    // The cast holds because the constructor accepts no other kind of factory.
    return static_cast<CReposNodeFactory*>(GetFactory());
}

VCM::CString CReportsNode::GetListColHeader(int column) const
{
    return ReportsHeader(column);
}

bool CReportsNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    // Folder 0 is the top. The rights stay 0 until a refresh has fetched them, so both New
    // commands are disabled before that.
    return ListFolder(*this, GetReposFactory(), 0, children, &m_nRootRights);
}

bool CReportsNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    if (id != RPT_CMD_NEW_REPORT && id != RPT_CMD_NEW_FOLDER)
        return false;
    return NewCommand(*this, GetReposFactory(), id, 0);
}

bool CReportsNode::OnTreeUpdateUI(unsigned int id)
{
    return NewEnabled(id, m_nRootRights);
}

void CReportsNode::PopulateTreeMenu(CCommonMenu& menu)
{
    PopulateNewMenu(menu);
}

// ---- a folder ----

CReportFolderNode::CReportFolderNode(CReposNodeFactory* factory, const VRO::TReport& report)
    : CNode(NODE_REPORT_FOLDER, factory, IMAGE_REPORT_FOLDER, IMAGE_REPORT_FOLDER, report.Name,
            NODE_PROP_CAN_OPEN),
      m_pReport(std::make_unique<VRO::TReport>(report))
{
    SetListColWidth(1, -2);
}

// Defined here because the header only forward-declares VRO::TReport, and the unique_ptr needs the
// full type to destroy it.
CReportFolderNode::~CReportFolderNode() = default;

CReposNodeFactory* CReportFolderNode::GetReposFactory() const
{
    return static_cast<CReposNodeFactory*>(GetFactory());
}

// Runs when a listing finds this folder again. It assigns into the existing record, so references
// handed out by GetReport stay valid and see the new values.
void CReportFolderNode::UpdateReport(const VRO::TReport& report)
{
    *m_pReport = report;
}

VCM::CString CReportFolderNode::GetListColTxt(int column)
{
    return RecordColumn(*m_pReport, column);
}

VCM::CString CReportFolderNode::GetListColHeader(int column) const
{
    return ReportsHeader(column);
}

bool CReportFolderNode::DoRefreshEx(VCM::CArray<CNodePtr>& children)
{
    return ListFolder(*this, GetReposFactory(), m_pReport->ID, children, nullptr);
}

bool CReportFolderNode::OnTreeUpdateUI(unsigned int id)
{
    const unsigned int rights = m_pReport->UserPermissions;
    switch (id)
    {
    case RPT_CMD_NEW_REPORT:
    case RPT_CMD_NEW_FOLDER:
        return NewEnabled(id, rights);
    // Offered whatever the rights are: without the edit right the sheet opens read-only.
    case RPT_CMD_PROPERTIES:
        return static_cast<bool>(Services().Get<CReportOpeners>().m_fFolderProperties);
    case RPT_CMD_DELETE:
        return (rights & RPT_RIGHT_FOLDER_DELETE) != 0;
    default:
        return false;
    }
}

bool CReportFolderNode::OnTreeCmd(unsigned int id, CPerspectivePtr)
{
    switch (id)
    {
    case RPT_CMD_NEW_REPORT:
    case RPT_CMD_NEW_FOLDER:
        return NewCommand(*this, GetReposFactory(), id, m_pReport->ID);
    case RPT_CMD_PROPERTIES:
    {
        CReportOpeners& openers = Services().Get<CReportOpeners>();
        if (!openers.m_fFolderProperties)
            return true;
        // Rights of 0x48 lack bit 0x4, so the sheet is read-only; 0x44 has it and allows editing.
        const bool readOnly = (m_pReport->UserPermissions & RPT_RIGHT_EDIT) == 0;
        // The sheet's result goes into a copy. The node's record changes only after OK on an
        // editable sheet.
        VRO::TReport updated = *m_pReport;
        if (openers.m_fFolderProperties(MainWindow(), GetReposFactory(), m_pReport->ID, readOnly,
                                        updated) == wxID_OK &&
            !readOnly)
        {
            *m_pReport = updated;
            SetDirty(false);
        }
        return true;
    }
    case RPT_CMD_DELETE:
        Delete();
        return true;
    default:
        return false;
    }
}

// Checks that the folder is empty, asks the user, then deletes. The check and the deletion are
// separate steps under progress, and the messages are shown between them, outside any progress
// scope.
void CReportFolderNode::Delete()
{
    const unsigned int id = m_pReport->ID;
    bool holds = false;
    // A check that failed or was cancelled ends here, since holds would still be false and the
    // folder would pass for empty.
    if (!WithReportEnum(GetReposFactory(), L"Reading reports",
                        [&](VRO::CReportEnum& reports)
                        {
                            VRO::TReport record;
                            unsigned int pos = 0;
                            // One record, report or folder, is enough to refuse, so there is no
                            // walk through the rest.
                            holds = reports.GetFirst(record, id, pos);
                        }))
        return;
    if (holds)
    {
        wxGetApp().DisplayMessage(L"The report folder must be empty before it is deleted",
                                  wxOK | wxICON_WARNING, MainWindow(), L"", L"");
        return;
    }
    VCM::CString question;
    question.Format(L"Are you sure you want to delete the report folder '%s'?",
                    m_pReport->Name.c_str());
    // No is the default button, and any answer other than Yes leaves the folder alone.
    if (wxGetApp().DisplayMessage(question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, MainWindow(),
                                  L"Delete Report Folder", L"MsgReportFolderDelete") != wxID_YES)
        return;
    // Starts as a failure, so a call that never reached Delete causes no refresh. The helper's own
    // answer is not used: a deletion that returned 0 refreshes the parents even if a cancel came
    // late.
    unsigned char result = 1;
    WithReportEnum(GetReposFactory(), L"Deleting report folder",
                   [&](VRO::CReportEnum& reports) { result = reports.Delete(id); });
    if (result == 0)
        RefreshParents(0, true, true);
}

void CReportFolderNode::PopulateTreeMenu(CCommonMenu& menu)
{
    PopulateNewMenu(menu);
}

} // namespace TARNIX::VWX
