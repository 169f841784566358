/*
 * Runs one report of the tree: generates it for a viewer window, saves it or its XML to a chosen
 * file, prints it, deletes it, and hands template, XSLT and property editing to the functions
 * registered in CReportOpeners. A generation first settles the values left open until the run,
 * then gets the repository proxy and works on a copy of the report. For the viewer,
 * OnTreeActivateItem parks the finished file in m_strReadyPath, GetDisplayWnd takes it from there,
 * and the new CReportFrame removes it at its end. m_strGeneratedPath only remembers that file for
 * the print commands and does not own it.
 */
#include "vcm/VCMException.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vro/VROReportEnum.h"
#include "vro/VROReportGeneration.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXReportOpeners.h"
#include "vwx/services/VWXServices.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxreports/VWXReportDateSelectionDlg.h"
#include "vwxreports/VWXReportFrame.h"
#include "vwxreports/VWXReportPrintout.h"
#include "vwxreports/VWXReportsNodes.h"

#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/toolbar.h>

#include <utility>

namespace TARNIX::VWX
{

namespace
{
constexpr EImageId IMAGE_REPORT = static_cast<EImageId>(81);
const wchar_t* const PSZ_STANDARD_FILE_EXTENSIONS =
    L"HTML Files (*.html)|*.html|CSV Files (*.csv)|*.csv";
const wchar_t* const PSZ_XML_FILE_EXTENSIONS = L"XML Files (*.xml)|*.xml|All Files (*.*)|*.*";

// Bits of the report's Flags that GetReportDynamicValues tests: the first makes it settle an issue
// view, the second a project item.
constexpr unsigned int kFlagIssues = 0x1;
constexpr unsigned int kFlagProjects = 0x400000;

CFrameBase* ReportFrameBase()
{
    return wxGetApp().GetFrame();
}

// May be null when there is no frame; the dialogs then open without a parent.
wxWindow* ReportMainWindow()
{
    CFrameBase* frame = ReportFrameBase();
    return frame ? frame->GetFrameWindow() : nullptr;
}

VCM::CString TempPath(const wchar_t* extension)
{
    CFrameBase* frame = ReportFrameBase();
    if (frame)
        return frame->GetTempFilePath(extension);
    return VCM::CString(wxFileName::CreateTempFileName(L"report").wc_str()) + L"." + extension;
}

// A temporary file of one run, gone when the run ends whatever its result.
class CTempFile
{
public:
    // Takes only the path; the file need not exist yet. The destructor looks before removing, so a
    // run that stopped before writing anything is fine.
    explicit CTempFile(const VCM::CString& path) : m_strPath(path) {}
    ~CTempFile()
    {
        if (!m_strPath.IsEmpty() && wxFileExists(m_strPath.c_str()))
            wxRemoveFile(m_strPath.c_str());
    }
    // A copy would be a second owner whose destructor removes the file while the first still uses
    // it.
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    const VCM::CString& Get() const { return m_strPath; }

private:
    VCM::CString m_strPath;
};

// A generation on the GUI thread: the core shows its own cancellable progress; the waits
// under it keep the windows alive and end at the user's cancel.
template <class TRun>
bool RunGeneration(const TRun& run)
{
    // Declared outside the try block so that it covers the whole run and can still be asked about
    // a cancel afterwards. A run that reports success but was cancelled counts as failed, and so
    // does one that throws EBaseException; other exceptions pass through to the caller.
    CProgressServerWait waits;
    try
    {
        return run() && !waits.WasCancelled();
    }
    catch (const EBaseException&)
    {
        return false;
    }
}
} // namespace

// The node holds its own copy of the report, so the caller's object may change or go away
// afterwards.
CReportNode::CReportNode(CReposNodeFactory* factory, const VRO::TReport& report)
    : CNode(NODE_REPORT, factory, IMAGE_REPORT, IMAGE_REPORT, report.Name,
            NODE_PROP_TREE_LEAF | NODE_PROP_CAN_OPEN),
      m_pReport(std::make_unique<VRO::TReport>(report))
{
}

// Deleting through the unique_ptr needs the complete VRO::TReport, which is known here.
CReportNode::~CReportNode() = default;

CReposNodeFactory* CReportNode::GetReposFactory() const
{
    // The cast is unchecked; it holds because the constructor accepts nothing but a
    // CReposNodeFactory. A null factory stays null, which is why the callers that need the
    // repository test for it.
    return static_cast<CReposNodeFactory*>(GetFactory());
}

void CReportNode::UpdateReport(const VRO::TReport& report)
{
    *m_pReport = report;
}

// These two reach the generator only through GenerateForViewer; GenerateToFile does not use them.
void CReportNode::SetXSLT(const VCM::CString& first, const VCM::CString& second)
{
    m_strFirstXSLT = first;
    m_strSecondXSLT = second;
}

VCM::CString CReportNode::GetListColTxt(int column)
{
    if (column == 0)
        return m_pReport->Name;
    if (column == 1)
        return m_pReport->Description;
    return VCM::CString();
}

// Settles what the report leaves open, asking in a fixed order: issue view, project item, then
// dates and interval together. False means a question was cancelled or a picker is not registered;
// the outputs may then be partly filled and must not be used. A report with nothing open gets its
// stored values without any dialog.
bool CReportNode::GetReportDynamicValues(unsigned int& streamDataID, unsigned int& issueViewID,
                                         VCM::CTimestamp& start, VCM::CTimestamp& end,
                                         VDB::TReportInterval& interval)
{
    CReportOpeners& openers = Services().Get<CReportOpeners>();
    const VRO::TReport& report = *m_pReport;
    const VDB::CReportProperties& props = report.Props;
    issueViewID = 0;
    if (report.Flags & kFlagIssues)
    {
        issueViewID = report.IssueViewID;
        // A stored view ID is used as it is; 0 means the view is chosen at each run.
        if (issueViewID == 0)
        {
            unsigned int chosen = 0;
            if (!openers.m_fPickIssueView ||
                openers.m_fPickIssueView(ReportMainWindow(), GetReposFactory(), chosen) != wxID_OK)
                return false;
            issueViewID = chosen;
        }
    }
    streamDataID = 0;
    if (report.Flags & kFlagProjects)
    {
        streamDataID = props.GetStreamDataID();
        // Only this special value asks for an item; any other stored ID goes straight to the
        // generator.
        if (streamDataID == VDB::REPORT_STREAMDATA_AT_RUN)
        {
            unsigned int chosen = 0;
            if (!openers.m_fPickProjectItem ||
                openers.m_fPickProjectItem(ReportMainWindow(), GetReposFactory(), chosen) !=
                    wxID_OK)
                return false;
            streamDataID = chosen;
        }
    }
    const bool askStart = props.StartDateType() == VDB::REPORT_DATE_DYNAMIC;
    const bool askEnd = props.EndDateType() == VDB::REPORT_DATE_DYNAMIC;
    const bool askInterval = props.IntervalType() == VDB::REPORT_DATE_DYNAMIC;
    // The stored values are set first and serve as the answer for whatever is not asked. With a
    // dynamic start and a fixed end, the dialog replaces start alone and end keeps the stored
    // time.
    start = props.GetStartTime();
    end = props.GetEndTime();
    // A report without an interval type runs with the automatic interval rather than with whatever
    // value is stored.
    interval = props.IntervalType() == VDB::REPORT_DATE_NONE ? VDB::REPORT_INTERVAL_AUTOMATIC
                                                             : props.GetInterval();
    if (askStart || askEnd || askInterval)
    {
        CReportDateSelectionDlg dialog(ReportMainWindow(), props.GetStartTime(), askStart,
                                       props.GetEndTime(), askEnd, props.GetInterval(),
                                       askInterval);
        if (dialog.ShowModal() != wxID_OK)
            return false;
        if (askStart)
            start = dialog.GetStartDate();
        if (askEnd)
            end = dialog.GetEndDate();
        if (askInterval)
            interval = dialog.GetInterval();
    }
    return true;
}

// Generates the HTML into a new temporary file and leaves that file to the caller. outPath is
// assigned only once the questions are answered and the repository is there, so if it is still
// empty after a failure, there is no file to remove.
bool CReportNode::GenerateReport(const VCM::CString& first, const VCM::CString& second,
                                 VCM::CString& outPath)
{
    unsigned int streamDataID = 0;
    unsigned int issueViewID = 0;
    VCM::CTimestamp start;
    VCM::CTimestamp end;
    VDB::TReportInterval interval = VDB::REPORT_INTERVAL_AUTOMATIC;
    if (!GetReportDynamicValues(streamDataID, issueViewID, start, end, interval))
        return false;
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return false;
    outPath = TempPath(L"html");
    // The intermediate XML lives only as long as this call; its destructor runs after the
    // generation has returned.
    CTempFile xml(TempPath(L"xml"));
    // The waits keep the windows alive during the run, so the node's report could be updated
    // meanwhile. The copy holds the generator to one state from start to end.
    const VRO::TReport report = *m_pReport;
    return RunGeneration(
        [&]
        {
            return VRO::CReportGeneration::Generate(repos, report, streamDataID, issueViewID, start,
                                                    end, interval, outPath, xml.Get(), true, true,
                                                    first, second, VRO::REPORT_OUTPUT_HTML) == 0;
        });
}

// On success the caller becomes responsible for the file. On failure a partly written file is
// removed and a warning is shown, also when the user cancelled a question or the progress. outPath
// may then still name the removed file, so callers must not use it after false.
bool CReportNode::GenerateForViewer(VCM::CString& outPath)
{
    if (GenerateReport(m_strFirstXSLT, m_strSecondXSLT, outPath))
        return true;
    if (!outPath.IsEmpty() && wxFileExists(outPath.c_str()))
        wxRemoveFile(outPath.c_str());
    VCM::CString warning;
    warning.Format(L"Failed to generate report '%s'", m_pReport->Name.c_str());
    if (CFrameBase* frame = ReportFrameBase())
        frame->DisplayWarningMsg(warning.c_str());
    return false;
}

IWndDetail* CReportNode::GetDisplayWnd(CPerspectivePtr psp, IWndDetail*, unsigned int)
{
    if (!psp.GetPerspective())
        return nullptr;
    VCM::CString path;
    // The swap takes the file parked by OnTreeActivateItem and leaves m_strReadyPath empty, which
    // is how that method learns that the file was taken. When nothing is parked, the report is
    // generated here, and a failure means no window.
    if (!m_strReadyPath.IsEmpty())
        std::swap(path, m_strReadyPath);
    else if (!GenerateForViewer(path))
        return nullptr;
    // With several viewers of the same report open, the print commands act on the file made last;
    // each viewer still removes its own.
    m_strGeneratedPath = path;
    return new CReportFrame(psp->GetContainingWnd(), psp, path);
}

void CReportNode::PopulateTreeMenu(CCommonMenu& menu)
{
    menu.Append(RPT_CMD_GENERATE, L"Generate",
                L"Generate the report and display in a seperate window");
    menu.Append(RPT_CMD_GENERATE_FILE, L"Generate to File",
                L"Generate the report and save as a selected file");
    menu.Append(RPT_CMD_GENERATE_XML, L"Generate XML to File",
                L"Generate the xml for the report and save as a selected file");
    menu.AppendSeparator();
    menu.Append(RPT_CMD_MODIFY_XSLT, L"Modify XSLT", L"Manually edit the report XSLT");
    menu.Append(RPT_CMD_MODIFY_INTERMEDIARY, L"Modify Intermediary XSLT",
                L"Manually edit the report intermediary XSLT");
    menu.AppendBitmap(RPT_CMD_NEW_TEMPLATE, L"Create Template From",
                      L"Create a report template from the selected report",
                      static_cast<ETBImageId>(13));
    menu.AppendSeparator();
}

// Decides which commands are enabled. Commands carried out by a registered opener are off while
// that opener is not set, and an unknown ID is off as well.
bool CReportNode::OnTreeUpdateUI(unsigned int id)
{
    CReportOpeners& openers = Services().Get<CReportOpeners>();
    const unsigned int rights = m_pReport->UserPermissions;
    switch (id)
    {
    case RPT_CMD_NEW_TEMPLATE:
        return static_cast<bool>(openers.m_fNewTemplate);
    // Needs no edit right, because OnTreeCmd opens the properties read-only without it.
    case RPT_CMD_PROPERTIES:
        return static_cast<bool>(openers.m_fReportProperties);
    case RPT_CMD_GENERATE:
    case RPT_CMD_GENERATE_FILE:
    case RPT_CMD_GENERATE_XML:
        return true;
    case RPT_CMD_PRINT:
    case RPT_CMD_PRINT_PREVIEW:
        // Only while the viewer that owns the file still has it.
        return !m_strGeneratedPath.IsEmpty() && wxFileExists(m_strGeneratedPath.c_str());
    case RPT_CMD_DELETE:
        return (rights & RPT_RIGHT_DELETE) != 0;
    case RPT_CMD_MODIFY_XSLT:
        return (rights & RPT_RIGHT_EDIT) && openers.m_fEditXSLT;
    case RPT_CMD_MODIFY_INTERMEDIARY:
        // Only a report with the custom intermediary export type has this second XSLT to edit; the
        // right and the opener are needed as for the main one.
        return m_pReport->ExportType == VDB::TReportRecord::EXPORT_CUSTOM_INTERMEDIARY &&
               (rights & RPT_RIGHT_EDIT) && openers.m_fEditXSLT;
    default:
        return false;
    }
}

// Answers true in every case, including a missing perspective or a failed generation.
bool CReportNode::OnTreeActivateItem(CPerspectivePtr psp)
{
    if (!psp.GetPerspective())
        return true;
    // The report is generated first: a generation that fails or is cancelled says so and
    // leaves no empty window behind.
    VCM::CString path;
    if (!GenerateForViewer(path))
        return true;
    // Has to be set before OpenWindow, or GetDisplayWnd would find nothing parked and generate the
    // report a second time. The test after the call relies on GetDisplayWnd having run by the time
    // OpenWindow returns.
    m_strReadyPath = path;
    psp->OpenWindow(CNodePtr(this), LAUNCH_FLOAT, 0);
    // Not taken (the window was not made): the file goes.
    if (!m_strReadyPath.IsEmpty())
    {
        if (wxFileExists(m_strReadyPath.c_str()))
            wxRemoveFile(m_strReadyPath.c_str());
        m_strReadyPath.clear();
    }
    return true;
}

// True means that the command is known, not that it did something: a cancelled dialog or an opener
// that is not set also gives true. Only an ID without a case here returns false.
bool CReportNode::OnTreeCmd(unsigned int id, CPerspectivePtr psp)
{
    CReportOpeners& openers = Services().Get<CReportOpeners>();
    CReposNodeFactory* factory = GetReposFactory();
    switch (id)
    {
    case RPT_CMD_GENERATE:
        return OnTreeActivateItem(psp);
    case RPT_CMD_GENERATE_FILE:
        GenerateToFile();
        return true;
    case RPT_CMD_GENERATE_XML:
        GenerateXMLToFile();
        return true;
    case RPT_CMD_MODIFY_XSLT:
    case RPT_CMD_MODIFY_INTERMEDIARY:
        if (openers.m_fEditXSLT && factory)
            openers.m_fEditXSLT(ReportMainWindow(), factory->GetRepos(), *m_pReport,
                                id == RPT_CMD_MODIFY_INTERMEDIARY);
        return true;
    case RPT_CMD_NEW_TEMPLATE:
        if (openers.m_fNewTemplate && factory)
            openers.m_fNewTemplate(ReportMainWindow(), factory->GetRepos(), *m_pReport);
        return true;
    case RPT_CMD_PRINT:
        Print(psp);
        return true;
    case RPT_CMD_PRINT_PREVIEW:
        PrintPreview(psp);
        return true;
    case RPT_CMD_PROPERTIES:
    {
        if (!openers.m_fReportProperties)
            return true;
        const bool readOnly = (m_pReport->UserPermissions & RPT_RIGHT_EDIT) == 0;
        // The opener works on a copy, so the node's report stays as it was after a cancel. The
        // copy is taken over only on OK and only when the sheet was not read-only.
        VRO::TReport updated = *m_pReport;
        if (openers.m_fReportProperties(ReportMainWindow(), factory, m_pReport->ID, readOnly,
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

// Saves the report under a name the user picks. The run values are asked before the file name, so
// a cancel at either point ends the call with nothing generated. Unlike GenerateForViewer it shows
// no warning when the generation fails; only success is reported.
void CReportNode::GenerateToFile()
{
    unsigned int streamDataID = 0;
    unsigned int issueViewID = 0;
    VCM::CTimestamp start;
    VCM::CTimestamp end;
    VDB::TReportInterval interval = VDB::REPORT_INTERVAL_AUTOMATIC;
    if (!GetReportDynamicValues(streamDataID, issueViewID, start, end, interval))
        return;
    const bool standard = m_pReport->ExportType == VDB::TReportRecord::EXPORT_STANDARD;
    // A report that names no filter of its own is saved as any file: the dialog has no
    // filter to report otherwise.
    const VCM::CString filter = standard ? VCM::CString(PSZ_STANDARD_FILE_EXTENSIONS)
                                : m_pReport->FileExtension.empty()
                                    ? VCM::CString(L"All Files (*.*)|*.*")
                                    : m_pReport->FileExtension;
    wxFileDialog dialog(ReportMainWindow(), L"Save File As", L"", L"", filter.c_str(),
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    const VCM::CString path(dialog.GetPath().wc_str());
    // The filter index counts from 0, so this depends on the order in
    // PSZ_STANDARD_FILE_EXTENSIONS: HTML is 0 and CSV is 1. Reordering that string would swap the
    // two formats.
    const VRO::TReportOutput output =
        dialog.GetFilterIndex() == 1 ? VRO::REPORT_OUTPUT_CSV : VRO::REPORT_OUTPUT_HTML;
    // Only the intermediate XML is temporary; the chosen path is the user's file and has no
    // CTempFile.
    CTempFile xml(TempPath(L"xml"));
    const VRO::TReport report = *m_pReport;
    const bool done = RunGeneration(
        [&]
        {
            return VRO::CReportGeneration::Generate(repos, report, streamDataID, issueViewID, start,
                                                    end, interval, path, xml.Get(), false, true,
                                                    VCM::CString(), VCM::CString(), output) == 0;
        });
    if (!done)
        return;
    VCM::CString info;
    info.Format(L"Generated report '%s' to '%s'", report.Name.c_str(), path.c_str());
    if (CFrameBase* frame = ReportFrameBase())
        frame->DisplayInfoMsg(info.c_str());
}

// Follows the steps of GenerateToFile, but the XML is itself the result, so it goes straight to
// the chosen path and no temporary file is needed.
void CReportNode::GenerateXMLToFile()
{
    unsigned int streamDataID = 0;
    unsigned int issueViewID = 0;
    VCM::CTimestamp start;
    VCM::CTimestamp end;
    VDB::TReportInterval interval = VDB::REPORT_INTERVAL_AUTOMATIC;
    if (!GetReportDynamicValues(streamDataID, issueViewID, start, end, interval))
        return;
    wxFileDialog dialog(ReportMainWindow(), L"Save File As", L"", L"", PSZ_XML_FILE_EXTENSIONS,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK)
        return;
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    const VCM::CString path(dialog.GetPath().wc_str());
    const VRO::TReport report = *m_pReport;
    // GenerateXML answers true for failure.
    const bool done = RunGeneration(
        [&]
        {
            return !VRO::CReportGeneration::GenerateXML(repos, report, streamDataID, issueViewID,
                                                        start, end, path);
        });
    if (!done)
        return;
    VCM::CString info;
    info.Format(L"Generated xml for report '%s' to '%s'", report.Name.c_str(), path.c_str());
    if (CFrameBase* frame = ReportFrameBase())
        frame->DisplayInfoMsg(info.c_str());
}

// Prints the file of the last viewer. That viewer removes the file when it closes, so the path
// alone proves nothing and the file is looked up each time.
void CReportNode::Print(CPerspectivePtr psp)
{
    if (m_strGeneratedPath.IsEmpty() || !wxFileExists(m_strGeneratedPath.c_str()))
        return;
    // This printer lasts for one call, so choices made in its dialog do not carry over to the next
    // print, unlike those made in the viewer page.
    wxPrinter printer;
    CReportPrintout printout(m_strGeneratedPath);
    // Without a perspective the main window serves as parent.
    RunReportPrint(printer, psp.GetPerspective() ? psp->GetContainingWnd() : ReportMainWindow(),
                   &printout);
}

void CReportNode::PrintPreview(CPerspectivePtr psp)
{
    if (m_strGeneratedPath.IsEmpty() || !wxFileExists(m_strGeneratedPath.c_str()))
        return;
    wxPrinter printer;
    auto* preview = new CReportPrintPreviewFrame(
        psp.GetPerspective() ? psp->GetContainingWnd() : ReportMainWindow(), L"Print Preview",
        m_strGeneratedPath, &printer.GetPrintDialogData());
    preview->Show(true);
}

// Uses the same command IDs as OnTreeCmd and OnTreeUpdateUI, so a button and its menu command
// share one meaning.
void CReportNode::AddToolbarBtns(wxToolBarBase* toolbar)
{
    CPerspective::AddTBTool(toolbar, RPT_CMD_PRINT, true, static_cast<ETBImageId>(35), L"",
                            L"Print the report");
    CPerspective::AddTBTool(toolbar, RPT_CMD_PRINT_PREVIEW, true, static_cast<ETBImageId>(36), L"",
                            L"Preview the printed report");
}

// Asks first, with No as the default answer, and refreshes the parents only after the deletion has
// succeeded. On failure the tree stays as it is.
void CReportNode::Delete()
{
    VCM::CString question;
    question.Format(L"Are you sure you want to delete the report '%s'?", m_pReport->Name.c_str());
    if (wxGetApp().DisplayMessage(question, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION,
                                  ReportMainWindow(), L"Delete Report",
                                  L"MsgDeleteReport") != wxID_YES)
        return;
    CReposNodeFactory* factory = GetReposFactory();
    VRO::CReposViewProxy* repos = factory ? factory->GetRepos() : nullptr;
    if (!repos)
        return;
    const unsigned int id = m_pReport->ID;
    // Starts as failure, so a view that is not available or a null report list counts as not
    // deleted; only a 0 from Delete is success.
    unsigned char result = 1;
    {
        // The inner block ends the progress display before the parents are refreshed.
        CServerProgressScope progress(factory->GetConnection(), L"Deleting report");
        try
        {
            // The reference is held in a local because the report list is obtained through it and
            // used on the following lines.
            VCM::TObjectInvokeRef<VRO::CReposView> view = repos->GetReposViewOnline();
            VRO::CReportEnum* reports = view.IsOk() ? view->GetReportEnum() : nullptr;
            if (reports)
                result = reports->Delete(id);
        }
        catch (const EBaseException&)
        {
            result = 1;
        }
    }
    if (result == 0)
        RefreshParents(0, true, true);
}

} // namespace TARNIX::VWX
