/*
 * Declares the controls that the form designer shows on its canvas. Each class derives twice: from
 * a wxWidgets window, which draws itself and takes part in layout, and from CWindowCtrlBase,
 * through which the designer lists and edits it. GetProperties fills a bag from the control, the
 * caller changes values in it, and UpdateFromProperties takes them back, so the two belong
 * together around an edit. As usual for wxWidgets child windows, destroying the parent window
 * deletes the control.
 */
#pragma once

// The window elements of a form, each a live control of the toolkit on the design canvas.

#include "vwe/VWEWindowCtrlBase.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/hyperlink.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace TARNIX::VWE
{

// A const array at namespace scope is private to its source file unless declared extern, so the
// definitions must see these declarations to be shared. The bounds are left open, so sizeof cannot
// give the number of entries here. The classes with a table are those that override GetProperties
// and UpdateFromProperties; CCheckBox and CHyperLink do neither.
extern const TPropertyTable atComboBoxPropertyTable[];
extern const TPropertyTable atNotebookPropertyTable[];
extern const TPropertyTable atStaticTextPropertyTable[];
extern const TPropertyTable atTextCtrlPropertyTable[];
extern const TPropertyTable atDatePickerCtrlPropertyTable[];
extern const TPropertyTable atListCtrlPropertyTable[];
extern const TPropertyTable atPanelPropertyTable[];
extern const TPropertyTable atForeignCtrlPropertyTable[];
extern const TPropertyTable atButtonPropertyTable[];
extern const TPropertyTable atRichTextCtrlPropertyTable[];

// Serves as the root of the form, as a plain container and as a notebook page. When a loaded
// wxPanel sits directly under the root, the reader fills the root itself and adds no second panel.
class CPanel : public wxPanel, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Panel")

public:
    // Without a parent: the form's root, on the canvas itself.
    CPanel(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override;
    int GetTreeImage() override { return 87; }
    // With two base classes, the wxWindow part and the CCtrlBase part of one object may lie at
    // different addresses. Code that holds a CCtrlBase pointer must come through here to reach the
    // window and must not reinterpret the pointer.
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
    // The root has no parent, so the null test must come first; for the root the answer is false.
    bool IsNotebookPage() const { return m_pParent && m_pParent->GetCtrlType() == NOTEBOOK; }

private:
    void OnPaint(wxPaintEvent& event);
    bool m_bPainting = false; // inside its own default painting
};

class CNotebook : public wxNotebook, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Notebook")

public:
    CNotebook(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"Notebook"; }
    int GetTreeImage() override { return 90; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
    void SelectPage(int position) override;
    // The reader calls this after the page's content is built, with the position that
    // GetChildPosition gave for it; a negative position is filtered out before the call.
    void SetPageLabel(int position, const VCM::CString& label) override;

protected:
    // wxWidgets calls this through GetBestSize when a sizer needs a minimum size, and caches the
    // result. A change that alters the answer needs InvalidateBestSize before the next layout.
    wxSize DoGetBestSize() const override;
};

// Derives from bare wxWindow, which has no native look of its own. The reader creates this kind
// for the class name "unknown"; other class names it has no branch for go to the skipped list
// instead.
class CForeignCtrl : public wxWindow, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Unknown")

public:
    CForeignCtrl(CDisplayPanel* panel, CCtrlBase* parent, VCM::CString name);
    VCM::CString GetTreeText() override;
    int GetTreeImage() override { return 87; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;

protected:
    wxSize DoGetBestSize() const override;
};

class CStaticText : public wxStaticText, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Static Text")

public:
    CStaticText(CDisplayPanel* panel, CCtrlBase* parent, const VCM::CString& label);
    VCM::CString GetTreeText() override;
    int GetTreeImage() override { return 89; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
};

class CTextCtrl : public wxTextCtrl, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Text")

public:
    // One class covers both the single-line and the multi-line edit control. The mode is fixed at
    // construction, which is why the reader searches the style text for wxTE_MULTILINE before it
    // creates anything.
    CTextCtrl(CDisplayPanel* panel, CCtrlBase* parent, bool multiLine);
    VCM::CString GetTreeText() override { return L"Edit Control"; }
    int GetTreeImage() override { return 88; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;

protected:
    wxSize DoGetBestSize() const override;
};

class CRichTextCtrl : public wxRichTextCtrl, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Rich Text")

public:
    CRichTextCtrl(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"Rich Text Control"; }
    int GetTreeImage() override { return 88; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;

protected:
    wxSize DoGetBestSize() const override;
};

// Has no property overrides of its own, so its bag is filled and taken back by the inherited
// methods.
class CCheckBox : public wxCheckBox, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"CheckBox")

public:
    CCheckBox(CDisplayPanel* panel, CCtrlBase* parent, const VCM::CString& label);
    VCM::CString GetTreeText() override { return L"CheckBox"; }
    int GetTreeImage() override { return 91; }
    wxWindow* GetWindow() override { return this; }
};

class CComboBox : public wxComboBox, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"ComboBox")

public:
    CComboBox(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"Combo Box"; }
    int GetTreeImage() override { return 92; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
};

class CListCtrl : public wxListCtrl, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"ListCtrl")

public:
    CListCtrl(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"List Control"; }
    int GetTreeImage() override { return 94; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;

protected:
    wxSize DoGetBestSize() const override;
};

class CDatePickerCtrl : public wxDatePickerCtrl, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"DatePicker")

public:
    CDatePickerCtrl(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"Date Picker"; }
    int GetTreeImage() override { return 95; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
};

class CButton : public wxButton, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Button")

public:
    CButton(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"Button"; }
    int GetTreeImage() override { return 87; }
    wxWindow* GetWindow() override { return this; }
    void GetProperties(CProperties& bag) override;
    void UpdateFromProperties(CProperties& bag) override;
    // Buttons and hyperlinks are the two classes here that return true. They are also the two
    // kinds whose names the reader passes through PreProcessName before it looks for a matching
    // field.
    bool CanHaveDuplicateField() const override { return true; }
};

class CHyperLink : public wxHyperlinkCtrl, public CWindowCtrlBase
{
    VWE_NAME_COUNTER(L"Hyperlink")

public:
    CHyperLink(CDisplayPanel* panel, CCtrlBase* parent);
    VCM::CString GetTreeText() override { return L"Hyperlink"; }
    int GetTreeImage() override { return 87; }
    wxWindow* GetWindow() override { return this; }
    bool CanHaveDuplicateField() const override { return true; }
};

} // namespace TARNIX::VWE
