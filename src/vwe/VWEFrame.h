#pragma once

// The "Form Editor" page: a tool bar with Save, Undo, Redo and Test Form over the element tree
// and the design canvas. The one place where the form editor talks to the server: it stores
// the layout, lists the fields an element may show, and tries the form out in a test dialog.

#include "vcm/VCMArray.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vdb/VDBIssueTypes.h"
#include "vwe/VWECtrlBase.h"
#include "vwx/services/VWXFormEditorMakers.h"

#include <wx/panel.h>

class wxDialog;
class wxSplitterWindow;
class wxToolBar;

namespace TARNIX::VRO
{
class CIssueFieldEnum;
}

namespace TARNIX::VWX
{
class CConnectionNodeFactory;
}

namespace TARNIX::VWE
{

class CDisplayPanel;
class CDisplayTree;

enum TFrameCommand : int
{
    ID_FRAME_SAVE = 20243,
    ID_FRAME_UNDO = 20172,
    ID_FRAME_REDO = 20173,
    ID_FRAME_TEST = 20168,
};

class CFrame : public wxPanel, public VWX::IXRCDesign
{
public:
    CFrame(wxWindow* parent, unsigned int issueTypeId, VWX::CConnectionNodeFactory* factory,
           VCM::CString issueTypeName);
    ~CFrame() override;

    void Initialise();
    // False (and the user told why) when the text does not parse: the design stays as it was.
    bool LoadFromXrc(const VCM::CString& text, bool keepModified);
    bool SetXRCText(const VCM::CString& text) override;
    VCM::CString GetXRCText() override;
    bool Save() override;
    bool IsDirty() const;
    // Asks whether to save; false when the user wanted it saved and nothing was stored.
    bool OnNavigateAway();
    void GetFields(CCtrlBase::TCtrlType kind, const VCM::CString& currentField,
                   VCM::CArray<VCM::CString>& names, wxArrayInt& ids, int& selection);
    static bool GetFieldTypeForCtrl(CCtrlBase::TCtrlType kind, VDB::TIssueValueType type);
    CDisplayPanel* GetDisplayPanel() const { return m_pDisplayPanel; }
    CDisplayTree* GetDisplayTree() const { return m_pDisplayTree; }
    wxToolBar* GetToolBar() const { return m_pToolBar; }
    wxSplitterWindow* GetSplitter() const { return m_pSplitter; }
    unsigned int GetIssueTypeId() const { return m_nIssueTypeId; }
    // The test dialog's in-memory file and resource names.
    VCM::CString GetTestFileName() const;
    VCM::CString GetTestPanelName() const;
    // Builds the test dialog (the caller shows and destroys it); the panel is null when the
    // form did not load.
    wxDialog* MakeTestDialog(wxWindow*& panel);

    // The fields of the issue type, read once from the server.
    struct TField
    {
        VCM::CString m_strName;
        unsigned int m_nId = 0;
        VDB::TIssueValueType m_eType = VDB::kIssueValueNone;
    };

private:
    void OnDeleteCtrl(wxCommandEvent& event);
    void OnUndo(wxCommandEvent& event);
    void OnRedo(wxCommandEvent& event);
    void OnSave(wxCommandEvent& event);
    void OnTest(wxCommandEvent& event);
    void OnUpdateTrue(wxUpdateUIEvent& event);
    void OnUpdateCanUndo(wxUpdateUIEvent& event);
    void OnUpdateCanRedo(wxUpdateUIEvent& event);
    void OnUpdateCanSave(wxUpdateUIEvent& event);
    // Tells the user; through the application's message box.
    void Tell(const VCM::CString& text, long icon);

protected:
    // Reads the type's fields from the connection's field list, at every call, so a field
    // another client added shows once the list has it; false when they could not be read.
    virtual bool LoadFields();

private:
    [[maybe_unused]] wxWindow* m_pParent;     // not owned
    wxToolBar* m_pToolBar = nullptr;          // child window
    wxSplitterWindow* m_pSplitter = nullptr;  // child window
    bool m_bSashPending = false;              // the sash waits for the real width
    CDisplayPanel* m_pDisplayPanel = nullptr; // in the splitter
    CDisplayTree* m_pDisplayTree = nullptr;   // in the splitter
    unsigned int m_nIssueTypeId;
    VWX::CConnectionNodeFactory* m_pFactory; // not owned; may be null
    VCM::CString m_strIssueTypeName;

protected:
    VCM::CArray<TField> m_aFields; // the type's fields as last read, in the server's order

private:
    // The connection's field list last read; read again without a wait while it is complete.
    VCM::TObjectInvokeRef<VRO::CIssueFieldEnum> m_oFieldList;

private:
    wxDECLARE_EVENT_TABLE();
};

} // namespace TARNIX::VWE
