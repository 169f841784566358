#pragma once

// The attachments of one issue (or of a project item) as a list: "Files" and one child per
// attachment. Nothing is sent at once: adds, changes, deletes and new contents are recorded in
// the files node's pending list and shown straight away; the form that shows the node sends
// them after it saved the issue, or drops them by deleting the node.

#include "vro/VROIssueFileEnum.h"
#include "vwx/nodes/VWXNode.h"
#include "vwx/services/VWXCommandIds.h"
#include "vwxissues/VWXIssuesNodeTypes.h"

namespace TARNIX::VDB
{
class TMIMERecord;
}

namespace TARNIX::VWX
{

class CReposNodeFactory;

// Commands of the attachment nodes.
enum TIssueFileCmd : unsigned int
{
    CMD_ISSUE_FILE_NEW = 20118,
    CMD_ISSUE_FILE_OPEN = CMDID_OPEN,
    CMD_ISSUE_FILE_SAVE_AS = CMDID_SAVE_AS,
    CMD_ISSUE_FILE_PROPERTIES = CMDID_PROPERTIES,
    CMD_ISSUE_FILE_DELETE = CMDID_DELETE,
};

// Rules of the attachment nodes, kept apart from the windows.
namespace IssueFileRules
{
// The extension a temporary copy of an attachment takes: the name's text after its last ".",
// when it is 1 to 16 letters and digits; empty otherwise (the copy is then ".tmp").
VCM::CString SafeExtension(const VCM::CString& name);
// Whether name is taken by one of the listed attachments, compared without regard to case.
bool IsNameTaken(VRO::CIssueFileEnum& list, unsigned int ownerID, const VCM::CString& name);
} // namespace IssueFileRules

class CIssueFilesNode : public CNode
{
public:
    CIssueFilesNode(CReposNodeFactory* factory, unsigned int ownerID, bool taskFiles,
                    bool readOnly);
    ~CIssueFilesNode() override;

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    unsigned int GetOwnerID() const { return m_nOwnerID; }
    bool IsTaskFiles() const { return m_bTaskFiles; }
    bool IsReadOnly() const { return m_bReadOnly; }
    // The pending list, begun on first use; null offline or when the server gives none.
    VRO::CIssueFilePendingEnum* GetFilePendingEnum();
    bool HasFilePendingEnum() const { return m_nHandle != 0; }
    // Releases the list (uncommitted changes are lost); the next use begins a fresh one.
    void ReleaseFilePendingEnum();

    int GetListColCount() const override { return 2; }
    VCM::CString GetListColHeader(int col) const override;
    void DoRefresh(VCM::CArray<CNodePtr>& children) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override { return OnListCmd(id, psp); }
    bool OnTreeUpdateUI(unsigned int id) override { return OnListUpdateUI(id); }

    // New: asks for the attachment and records it; false when nothing was recorded.
    bool AddFile();

private:
    CReposNodeFactory* m_pFactory; // not owned
    unsigned int m_nOwnerID;
    bool m_bTaskFiles;
    bool m_bReadOnly;
    unsigned short m_nHandle = 0; // of the pending list; 0 none
};

class CIssueFileNode : public CNode
{
public:
    CIssueFileNode(CReposNodeFactory* factory, const VRO::TIssueFile& file, bool taskFile,
                   bool readOnly);

    CReposNodeFactory* GetFactory() const { return m_pFactory; }
    const VRO::TIssueFile& GetFile() const { return m_tFile; }
    bool IsTaskFile() const { return m_bTaskFile; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void UpdateFile(const VRO::TIssueFile& file, bool readOnly);
    // The pending list of the files node above; null without one.
    VRO::CIssueFilePendingEnum* GetFilePendingEnum();

    VCM::CString GetListColTxt(int col) override;
    bool OnListCmd(unsigned int id, CPerspectivePtr psp) override;
    bool OnListActivateItem(CPerspectivePtr psp) override;
    bool OnListUpdateUI(unsigned int id) override;
    void PopulateListMenu(CCommonMenu& menu) override;
    bool OnTreeCmd(unsigned int id, CPerspectivePtr psp) override { return OnListCmd(id, psp); }
    bool OnTreeUpdateUI(unsigned int id) override { return OnListUpdateUI(id); }

    // The commands; true when they did what they were asked.
    bool OpenFile();
    // Fetches the contents into path (the pending local file when there is one).
    bool SaveFileTo(const VCM::CString& path);
    bool SaveFileAs();
    bool EditProperties();
    bool DeleteFile();

private:
    CReposNodeFactory* m_pFactory; // not owned
    VRO::TIssueFile m_tFile;
    bool m_bTaskFile;
    bool m_bReadOnly;
};

} // namespace TARNIX::VWX
