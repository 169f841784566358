#pragma once

// The sheets that create a feature, a feature folder or a task below a project item: one
// "General" page with the name and summary and, for features and tasks, a panel of priority
// and owner that the user may fold away. The item is created when OK is pressed; a name that
// is not valid, a refusal of the server and an offline view keep the sheet open with what the
// user typed. A click on a web address in the summary opens it in the browser.

#include "vro/VROStreamData.h"
#include "vwx/dialogs/VWXPropertySheet.h"
#include "vwx/nodes/VWXNodePtr.h"

class wxChoice;
class wxTextUrlEvent;

namespace TARNIX::VWX
{

class CStreamTypeOwnerCtrl;

// The priority and owner panel of a new feature or task, under the name.
class CNewItemAdvanced
{
public:
    // Builds the folding panel into the page's sizer of `name` and, with a parent, the
    // priority and owner controls for the record.
    void Create(CPropertySheetPageBase* page, wxWindow* name, CDlgConfig config,
                const VCM::CString& key, CStreamTypeNodePtr parent, const VRO::TStreamData& item);
    // The chosen owner and priority into the record, when the controls exist.
    void Apply(VRO::TStreamData& item) const;

    wxChoice* GetPriority() const { return m_pPriority; }
    CStreamTypeOwnerCtrl* GetOwner() const { return m_pOwner; }

private:
    wxChoice* m_pPriority = nullptr;          // null until created
    CStreamTypeOwnerCtrl* m_pOwner = nullptr; // null until created
};

class CNewFeaturePropSheet;

class CNewFeaturePropSheetGenPg : public CPropertySheetPageBase
{
public:
    CNewFeaturePropSheetGenPg(CNewFeaturePropSheet* sheet, bool folder);

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    const VRO::TStreamData& GetItem() const { return m_tItem; }

private:
    void OnURL(wxTextUrlEvent& event);

    CNewFeaturePropSheet* m_pSheet;
    VCM::CString m_strName;
    VCM::CString m_strSummary;
    bool m_bFolder;
    VRO::TStreamData m_tItem; // the new item, filled from the parent
    CNewItemAdvanced m_oAdvanced;

    wxDECLARE_EVENT_TABLE();
};

class CNewFeaturePropSheet : public CPropertySheetBase
{
public:
    CNewFeaturePropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem, bool folder);
    ~CNewFeaturePropSheet() override;

    CStreamTypeNodePtr GetStreamTypeNode() const { return m_pParent; }
    bool ShowAdvanced() const { return m_bShowAdvanced; }
    CNewFeaturePropSheetGenPg* GetGenPage() const { return m_pPage; }

private:
    CStreamTypeNodePtr m_pParent;
    CNewFeaturePropSheetGenPg* m_pPage = nullptr; // owned by the sheet's windows
    bool m_bShowAdvanced;
};

class CNewTaskPropSheet;

class CNewTaskPropSheetGenPg : public CPropertySheetPageBase
{
public:
    explicit CNewTaskPropSheetGenPg(CNewTaskPropSheet* sheet);

    bool OnOk() override;
    using CPropertySheetPageBase::OnCreateControls;
    void OnCreateControls() override;
    const VRO::TStreamData& GetItem() const { return m_tItem; }

private:
    void OnURL(wxTextUrlEvent& event);

    CNewTaskPropSheet* m_pSheet;
    VCM::CString m_strName;
    VCM::CString m_strSummary;
    VRO::TStreamData m_tItem;
    CNewItemAdvanced m_oAdvanced;

    wxDECLARE_EVENT_TABLE();
};

class CNewTaskPropSheet : public CPropertySheetBase
{
public:
    CNewTaskPropSheet(wxWindow* parent, CStreamTypeNodePtr parentItem, unsigned int ownerID,
                      bool showAdvanced);
    ~CNewTaskPropSheet() override;

    CStreamTypeNodePtr GetStreamTypeNode() const { return m_pParent; }
    unsigned int GetOwnerID() const { return m_nOwnerID; }
    bool ShowAdvanced() const { return m_bShowAdvanced; }
    CNewTaskPropSheetGenPg* GetGenPage() const { return m_pPage; }

private:
    CStreamTypeNodePtr m_pParent;
    unsigned int m_nOwnerID;
    bool m_bShowAdvanced;
    CNewTaskPropSheetGenPg* m_pPage = nullptr;
};

// Creates the item below the parent's record through the repository's project item list,
// under the connection's progress; 0 when the server took it (the record then carries its
// ID), else the refusal, or 0xFF offline or cancelled (cancelled then set: the server may still
// add it).
unsigned char AddProjectItem(CStreamTypeNodePtr parent, VRO::TStreamData& item,
                             const wchar_t* progress, bool* cancelled = nullptr);

} // namespace TARNIX::VWX
