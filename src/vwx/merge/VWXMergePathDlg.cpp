/*
 * Lets the user create or edit a merge rule. The constructor loads the layout, binds the events
 * and, for a rule ID other than 0, reads the stored rule into the fields. The picker buttons
 * change the two stream IDs, and SetLabels turns these into the paths on show. OnOK checks the
 * choice with IsOk, fetches an edited rule again and writes the fields over it, so switches the
 * dialog does not show are kept. The stream IDs live in members, while the filters and check boxes
 * are read from their controls on saving.
 */
#include "vwxmerge/VWXMergePathDlg.h"

#include "vcm/VCMResources.h"
#include "vro/VROMergePathEnum.h"
#include "vro/VROReposView.h"
#include "vro/VROStreamEnum.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/controls/VWXImageFactory.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwxmerge/VWXMergeRuleStreams.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

constexpr unsigned short kAutoBitDlg = 0x1;
constexpr unsigned short kPendingBitDlg = 0x2;
constexpr int kResultExistsDlg = 5;
constexpr int kResultDeniedDlg = 4;
const wchar_t* const kNoStreamDlg = L"[Select a stream using the browse button]";

// Clearing the text on a failed read makes a missing property an empty field, whatever the call
// left in it.
VCM::CString PropertyTextDlg(const VCM::CProperties& props, unsigned short id)
{
    VCM::CString text;
    if (!props.GetProperty(id, text))
        text.clear();
    return text;
}

} // namespace

CMergePathDlg::CMergePathDlg(wxWindow* parent, CReposNodeFactory* factory, unsigned int ruleID,
                             unsigned int sourceID, unsigned int targetID)
    : m_pFactory(factory), m_nRuleID(ruleID), m_nSourceID(sourceID), m_nTargetID(targetID)
{
    wxXmlResource* resources = wxXmlResource::Get();
    // An early return here or below leaves m_bLoaded false, and ShowModal then warns and cancels
    // instead of showing a half-built dialog.
    if (!resources->Load(VCM::CResourcePath(PSZ_RES_ID)) ||
        !resources->LoadDialog(this, parent, PSZ_RES_ID))
        return;
    m_pSource = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtSourceStream")));
    m_pTarget = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtTargetStream")));
    m_pInclude = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtIncludeFilter")));
    m_pExclude = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtExcludeFilter")));
    m_pAuto = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkAuto")));
    m_pPending = dynamic_cast<wxCheckBox*>(FindWindow(XRCID("chkPending")));
    wxWindow* ok = FindWindow(XRCID("btnOK"));
    wxWindow* cancel = FindWindow(XRCID("btnCancel"));
    wxWindow* source = FindWindow(XRCID("btnSrcStream"));
    wxWindow* target = FindWindow(XRCID("btnDstStream"));
    // All controls are checked together before any event is bound, because the handlers use these
    // pointers without testing them.
    if (!m_pSource || !m_pTarget || !m_pInclude || !m_pExclude || !m_pAuto || !m_pPending || !ok ||
        !cancel || !source || !target)
        return;
    m_bLoaded = true;
    // The stream fields are display only; a stream is chosen through its button, which keeps the
    // text and the ID in step.
    m_pSource->Disable();
    m_pTarget->Disable();
    // Bound without an ID, so one handler serves both check boxes.
    Bind(wxEVT_CHECKBOX, &CMergePathDlg::OnCheckBox, this);
    Bind(wxEVT_BUTTON, &CMergePathDlg::OnSourceStream, this, source->GetId());
    Bind(wxEVT_BUTTON, &CMergePathDlg::OnTargetStream, this, target->GetId());
    Bind(wxEVT_BUTTON, &CMergePathDlg::OnOK, this, ok->GetId());
    Bind(wxEVT_BUTTON, &CMergePathDlg::OnCancel, this, cancel->GetId());
    Bind(wxEVT_UPDATE_UI, &CMergePathDlg::OnUpdateNew, this, source->GetId());
    Bind(wxEVT_UPDATE_UI, &CMergePathDlg::OnUpdateNew, this, target->GetId());
    Bind(wxEVT_UPDATE_UI, &CMergePathDlg::OnUpdateOK, this, ok->GetId());
    // Makes the Escape key act as the Cancel button and so end in OnCancel.
    SetEscapeId(cancel->GetId());
    if (m_nRuleID != 0)
    {
        VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
        VRO::TMergePath rule;
        if (view.IsOk())
            RunMergeRuleWork(m_pFactory->GetConnection(), L"Reading the merge rule",
                             [&]
                             {
                                 VRO::CMergePathEnum* list = view->GetMergePathEnum(0, 0, false);
                                 m_bEditFound = list && list->GetByID(m_nRuleID, rule);
                             });
        if (m_bEditFound)
        {
            m_nOptions = rule.Options;
            m_bAuto = (rule.Options & kAutoBitDlg) != 0;
            m_bPending = (rule.Options & kPendingBitDlg) != 0;
            // The stored rule's streams replace the IDs given to the constructor, and this has to
            // happen before SetLabels, which looks the paths up by these members.
            m_nSourceID = rule.SourceStreamID;
            m_nTargetID = rule.DestStreamID;
            m_pInclude->SetValue(PropertyTextDlg(rule.Props, 1));
            m_pExclude->SetValue(PropertyTextDlg(rule.Props, 2));
            SetLabels();
        }
    }
    else if (m_nSourceID != 0 || m_nTargetID != 0)
        SetLabels();
    m_pAuto->SetValue(m_bAuto);
    m_pPending->SetValue(m_bPending);
    // Setting a check box from code sends no event, so OnCheckBox has not run and the pending box
    // must be enabled or disabled here.
    EnableDisableCtrls();
    if (CFrameBase* frame = wxGetApp().GetFrame())
        SetIcons(frame->GetImageFactory()->GetTarnixIcon());
    m_pInclude->SetFocus();
}

CMergePathDlg::~CMergePathDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_RES_ID));
}

int CMergePathDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        WarnMergeRule(L"The layout of the merge rule dialog is missing from the program's "
                      L"resources.");
        return wxID_CANCEL;
    }
    return CDialog::ShowModal();
}

// Reads both paths again on every call. If the streams can't be read, the fields keep their former
// text; the read flag tells that case from a path that is merely empty, which shows the prompt to
// browse.
void CMergePathDlg::SetLabels()
{
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    if (!view.IsOk() || !m_pSource || !m_pTarget)
        return;
    VCM::CString source, target;
    bool read = false;
    RunMergeRuleWork(m_pFactory->GetConnection(), L"Reading the streams",
                     [&]
                     {
                         CMergeRuleStreams streams(view.GetObject());
                         if (!streams.HasStreams())
                             return;
                         source = streams.Path(m_nSourceID);
                         target = streams.Path(m_nTargetID);
                         read = true;
                     });
    if (!read)
        return;
    m_pSource->SetValue(source.empty() ? VCM::CString(kNoStreamDlg) : source);
    m_pTarget->SetValue(target.empty() ? VCM::CString(kNoStreamDlg) : target);
}

void CMergePathDlg::EnableDisableCtrls()
{
    if (m_pPending)
        m_pPending->Enable(!m_bAuto);
}

void CMergePathDlg::OnCheckBox(wxCommandEvent&)
{
    m_bAuto = m_pAuto->GetValue();
    if (m_bAuto)
    {
        // Automatic merging rules out keeping changesets pending, so the pending tick is dropped
        // and not remembered: tick pending, then tick and untick automatic, and pending ends up
        // unticked.
        m_bPending = false;
        m_pPending->SetValue(false);
    }
    else
        m_bPending = m_pPending->GetValue();
    EnableDisableCtrls();
}

// Takes the member by reference so that source and target share the code. The picker works on a
// copy, so a cancelled choice leaves the ID and the labels as they were.
void CMergePathDlg::PickStream(unsigned int& streamID)
{
    unsigned int chosen = streamID;
    if (CStreamPickers::RunStreamSelection(this, m_pFactory, chosen) != wxID_OK)
        return;
    streamID = chosen;
    SetLabels();
}

void CMergePathDlg::OnSourceStream(wxCommandEvent&)
{
    PickStream(m_nSourceID);
}

void CMergePathDlg::OnTargetStream(wxCommandEvent&)
{
    PickStream(m_nTargetID);
}

void CMergePathDlg::OnUpdateNew(wxUpdateUIEvent& event)
{
    // The streams can be chosen for a new rule only; an existing rule keeps its pair.
    event.Enable(m_nRuleID == 0);
}

void CMergePathDlg::OnUpdateOK(wxUpdateUIEvent& event)
{
    // Two equal streams still enable OK; IsOk turns them down with a message.
    event.Enable(m_nSourceID != 0 && m_nTargetID != 0);
}

bool CMergePathDlg::IsOk() const
{
    const wchar_t* problem = nullptr;
    // The tests for a missing stream come before the comparison: with nothing chosen both IDs are
    // 0 and would otherwise be reported as equal streams.
    if (m_nSourceID == 0)
        problem = L"You must select a source stream";
    else if (m_nTargetID == 0)
        problem = L"You must select a target stream";
    else if (m_nSourceID == m_nTargetID)
        problem = L"The source and target streams must be different";
    if (problem)
        WarnMergeRule(problem);
    return problem == nullptr;
}

void CMergePathDlg::OnOK(wxCommandEvent&)
{
    if (!IsOk())
        return;
    VCM::TObjectInvokeRef<VRO::CReposView> view = MergeRuleView(m_pFactory);
    if (!view.IsOk())
        return;
    // Declared outside the work because the save below uses the same list; view stays in scope for
    // both steps.
    VRO::CMergePathEnum* list = nullptr;
    VRO::TMergePath rule;
    bool found = false;
    if (!RunMergeRuleWork(m_pFactory->GetConnection(), L"Reading the merge rules",
                          [&]
                          {
                              list = view->GetMergePathEnum(0, 0, false);
                              // For a new rule the ID is 0, the lookup is skipped and found stays
                              // false, which later selects Add instead of Update.
                              found = list && m_nRuleID != 0 && list->GetByID(m_nRuleID, rule);
                          }) ||
        !list)
        return;
    const bool automatic = m_pAuto->GetValue();
    const bool pending = m_pPending->GetValue();
    // The edited rule may have been deleted while the dialog was open. Any answer but Yes returns
    // with the dialog still open and the input kept.
    if (m_nRuleID != 0 && !found &&
        wxGetApp().DisplayMessage(L"This Merge Rule no longer exists. Do you want to create it "
                                  L"again?",
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this, L"Merge Rule",
                                  VCM::CString()) != wxID_YES)
        return;
    if (!found)
    {
        // Starts from an empty record, for a new rule as well as for one created again, so nothing
        // from the failed lookup is carried over.
        rule = VRO::TMergePath();
        rule.SourceStreamID = m_nSourceID;
        rule.DestStreamID = m_nTargetID;
    }
    // The other switches of an edited rule stay as the server sent them.
    unsigned short options = found ? rule.Options : 0;
    // Sets or clears one bit at a time and leaves the others alone: options 0x6 with automatic on
    // and pending off becomes 0x7 here and 0x5 after the next step.
    options =
        static_cast<unsigned short>(automatic ? options | kAutoBitDlg : options & ~kAutoBitDlg);
    options =
        static_cast<unsigned short>(pending ? options | kPendingBitDlg : options & ~kPendingBitDlg);
    rule.Options = options;
    // Properties 1 and 2 are the ones the constructor reads back. An emptied filter is written
    // too, so it replaces the old text.
    rule.Props.SetProperty(1, VCM::CString(m_pInclude->GetValue()));
    rule.Props.SetProperty(2, VCM::CString(m_pExclude->GetValue()));
    // Starts as a value other than 0, so if the work never sets it the dialog is not closed as
    // though the rule had been saved.
    unsigned char result = 0xFF;
    RunMergeRuleWork(m_pFactory->GetConnection(), L"Saving the merge rule",
                     [&] { result = found ? list->Update(rule) : list->Add(rule); });
    if (result == 0)
    {
        EndModal(wxID_OK);
        return;
    }
    // The duplicate message belongs to adding a rule. After any result other than 0 the dialog
    // stays open, so the user can change the input and try again.
    if (!found && result == kResultExistsDlg)
        WarnMergeRule(L"This Merge Rule already exists");
    else if (result == kResultDeniedDlg)
        WarnMergeRule(L"You do not have permission to change Merge Rules.");
}

void CMergePathDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

} // namespace TARNIX::VWX
