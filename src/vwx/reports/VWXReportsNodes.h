#pragma once

// The reports tree of a repository: the root "Reports", report folders and reports, kept by
// the repository's node factory. Folders list their folders first, then their reports, each
// in the report list's order (by name). A report node's window is the viewer of a report
// generated for it; its commands generate it into a window or a file, save its XML, edit its
// stylesheets, print it and delete it.

#include "vdb/VDBReportProperties.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxreports/VWXReportsNodeTypes.h"

#include <memory>

class wxToolBarBase;

namespace TARNIX::VCM
{
class CTimestamp;
}

namespace TARNIX::VRO
{
struct TReport;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

enum TReportCommand : unsigned int
{
    RPT_CMD_NEW = 20117,
    RPT_CMD_NEW_REPORT = 20118,
    RPT_CMD_NEW_FOLDER = 20121,
    RPT_CMD_NEW_TEMPLATE = 20124,
    RPT_CMD_PRINT = 20145,
    RPT_CMD_PRINT_PREVIEW = 20146,
    RPT_CMD_PROPERTIES = CMDID_PROPERTIES,
    RPT_CMD_DELETE = CMDID_DELETE,
    RPT_CMD_GENERATE = 20203,
    RPT_CMD_GENERATE_FILE = 20204,
    RPT_CMD_GENERATE_XML = 20205,
    RPT_CMD_MODIFY_XSLT = 20206,
    RPT_CMD_MODIFY_INTERMEDIARY = 20207,
};

// Rights bits of a report, a folder or the top.
enum TReportRight : unsigned int
{
    RPT_RIGHT_EDIT = 0x4,
    RPT_RIGHT_ADD = 0x8,
    RPT_RIGHT_DELETE = 0x10,
    RPT_RIGHT_FOLDER_ADD = 0x40,
    RPT_RIGHT_FOLDER_DELETE = 0x80,
};

class CReportsNode : public CNode
{
public:
    explicit CReportsNode(CReposNodeFactory* factory);
    ~CReportsNode() override;

    CReposNodeFactory* GetReposFactory() const;
    unsigned int GetRootRights() const { return m_nRootRights; }

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    unsigned int m_nRootRights = 0; // renewed at every refresh
};

class CReportFolderNode : public CNode
{
public:
    CReportFolderNode(CReposNodeFactory* factory, const VRO::TReport& report);
    ~CReportFolderNode() override;

    CReposNodeFactory* GetReposFactory() const;
    const VRO::TReport& GetReport() const { return *m_pReport; }
    void UpdateReport(const VRO::TReport& report);

    VCM::CString GetListColTxt(int column) override;
    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int column) const override;
    bool DoRefreshEx(VCM::CArray<CNodePtr>& children) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;

private:
    void Delete();

    std::unique_ptr<VRO::TReport> m_pReport; // never null
};

class CReportNode : public CNode
{
public:
    CReportNode(CReposNodeFactory* factory, const VRO::TReport& report);
    ~CReportNode() override;

    CReposNodeFactory* GetReposFactory() const;
    const VRO::TReport& GetReport() const { return *m_pReport; }
    void UpdateReport(const VRO::TReport& report);
    // The stylesheets the next generation for display uses instead of the report's own;
    // empty: the report's own.
    void SetXSLT(const VCM::CString& first, const VCM::CString& second);
    const VCM::CString& GetFirstXSLT() const { return m_strFirstXSLT; }
    const VCM::CString& GetSecondXSLT() const { return m_strSecondXSLT; }
    // The HTML file of the last generation for display; the viewer that shows it deletes it.
    const VCM::CString& GetGeneratedPath() const { return m_strGeneratedPath; }

    // The values the report leaves to be asked; false when a question was cancelled.
    bool GetReportDynamicValues(unsigned int& streamDataID, unsigned int& issueViewID,
                                VCM::CTimestamp& start, VCM::CTimestamp& end,
                                VDB::TReportInterval& interval);
    // Generates for display into a new temporary HTML file; true on success.
    bool GenerateReport(const VCM::CString& first, const VCM::CString& second,
                        VCM::CString& outPath);
    // Generates for the viewer; a generation that fails or is cancelled removes what it wrote,
    // says so, and answers false.
    bool GenerateForViewer(VCM::CString& outPath);

    int GetDisplayWndType() override { return 12; }
    IWndDetail* GetDisplayWnd(CPerspectivePtr psp, IWndDetail* current,
                              unsigned int displayFlags) override;
    VCM::CString GetListColTxt(int column) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnTreeActivateItem(CPerspectivePtr psp) override;
    bool OnTreeUpdateUI(unsigned int id) override;
    void PopulateTreeMenu(CCommonMenu& menu) override;
    virtual void AddToolbarBtns(wxToolBarBase* toolbar);

private:
    void GenerateToFile();
    void GenerateXMLToFile();
    void Print(CPerspectivePtr psp);
    void PrintPreview(CPerspectivePtr psp);
    void Delete();

    std::unique_ptr<VRO::TReport> m_pReport; // never null
    VCM::CString m_strGeneratedPath;
    // A report generated before its window was made (Generate opens a window of its own only
    // for a report that generated); the next display takes it.
    VCM::CString m_strReadyPath;
    VCM::CString m_strFirstXSLT;
    VCM::CString m_strSecondXSLT;
};

} // namespace TARNIX::VWX
