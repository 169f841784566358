#pragma once

// The small windows of the changeset window's notebook: the description box with its prompt,
// the Description page, the General page (five read-only rows with bold labels) and the
// message page that explains a conflict no difference can show.
//
// The description box shows "<<Enter description here>>" while no description was typed
// (need description); the first click selects the prompt at idle time, so the first key stroke
// replaces it. Any change of the text marks it dirty and clears need description; setting the
// prompt does neither.

#include "vcm/VCMString.h"
#include "vwx/controls/VWXThemedCtrls.h"

#include <wx/html/htmlwin.h>
#include <wx/panel.h>

class wxSizer;

namespace TARNIX::VWX
{

class CChangesetDlgData;

class CChangesetDlgDescriptionCtrl : public CText
{
public:
    static constexpr const wchar_t* PROMPT = L"<<Enter description here>>";

    CChangesetDlgDescriptionCtrl(wxWindow* parent, int id, const VCM::CString& text,
                                 const wxPoint& pos, const wxSize& size, long style,
                                 const wxValidator& validator);

    bool NeedDescription() const { return m_bNeedDescription; }
    void SetNeedDescription(bool need);
    bool IsDescriptionDirty() const { return m_bDirty; }
    void SetDescriptionDirty(bool dirty) { m_bDirty = dirty; }

private:
    void OnEditDescription(wxCommandEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnIdle(wxIdleEvent& event);

    bool m_bDirty = false;           // changed since the flag was last cleared
    bool m_bNeedDescription = false; // the box shows the prompt
    bool m_bSelectPending = false;   // the prompt is selected at the next idle time

    wxDECLARE_EVENT_TABLE();
};

class CChangesetDlgDescriptionPg : public wxPanel
{
public:
    CChangesetDlgDescriptionPg(CChangesetDlgData* data, wxWindow* parent);

    CChangesetDlgDescriptionCtrl* GetDescriptionCtrl() const { return m_pCtrl; }
    VCM::CString GetDescription();
    bool NeedDescription() const { return m_pCtrl && m_pCtrl->NeedDescription(); }
    bool IsDescriptionDirty() const { return m_pCtrl && m_pCtrl->IsDescriptionDirty(); }
    void SetDescriptionDirty(bool dirty)
    {
        if (m_pCtrl)
            m_pCtrl->SetDescriptionDirty(dirty);
    }

private:
    CChangesetDlgDescriptionCtrl* m_pCtrl = nullptr; // child; null until built
};

class CChangesetDlgGenPg : public wxPanel
{
public:
    CChangesetDlgGenPg(CChangesetDlgData* data, wxWindow* parent);
    void AddValue(wxWindow* parent, wxSizer* sizer, wxFont& font, const wchar_t* label,
                  const VCM::CString& value);
};

class CChangesetDlgMessagePg : public wxHtmlWindow
{
public:
    enum TMessageType : int
    {
        MSG_BINARY_CONFLICT = 0,
        MSG_EDIT_DELETED = 1,
        MSG_DELETE_DELETED = 2,
        MSG_DELETE_EDITED = 3,
        MSG_OTHER_CONFLICT = 4,
    };
    explicit CChangesetDlgMessagePg(wxWindow* parent);
    // A type above 4 shows an empty page.
    void SetMessage(TMessageType type);
};

// Gives a page made for the notebook, before the notebook has laid its pages out, the
// notebook's room, or at the least the room a list on the page needs for its two scroll bars
// (each no shorter than the toolkit can draw it, steppers and slider, which the toolkit
// complains of on standard error otherwise). Set after creation, the size is no least size.
void StartPageInItsRoom(wxWindow* page, wxWindow* notebook);

} // namespace TARNIX::VWX
