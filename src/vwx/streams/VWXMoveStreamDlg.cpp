#include "vwxstreams/VWXMoveStreamDlg.h"

#include "vcm/VCMException.h"
#include "vcm/VCMResources.h"
#include "vdb/VDBWSStreamTables.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerProgressScope.h"
#include "vwx/frame/VWXFrameBase.h"
#include "vwxstreams/VWXStreamTreeCtrl.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::VWX
{

namespace
{

const wchar_t* const PSZ_MOVE_RES = L"MoveStream";
constexpr long STYLE_WARNING = wxOK | wxICON_EXCLAMATION;             // 260
constexpr long STYLE_ASK = wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION; // 1162

void Warn(const VCM::CString& text, wxWindow* parent)
{
    wxGetApp().DisplayMessage(text, STYLE_WARNING, parent, VCM::CString(), VCM::CString());
}

} // namespace

CMoveStreamDlg::CMoveStreamDlg(wxWindow* parent, VRO::CReposViewProxy* repos,
                               const VRO::TStream& stream)
    : m_pRepos(repos), m_tStream(stream)
{
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(PSZ_MOVE_RES)) ||
        !resources->LoadDialog(this, parent, PSZ_MOVE_RES))
        return;
    m_bLoaded = true;
    m_pTree = new CStreamTreeCtrl(this, repos, stream.m_nParentID, CStreamTreeCtrl::TMode::FOLDER,
                                  wxTR_HAS_BUTTONS | wxTR_NO_LINES | wxTR_FULL_ROW_HIGHLIGHT);
    CWindow::AttachCtrl(L"lstStreamFolders", m_pTree);
    m_pName = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("edtStreamName")));
    if (m_pName)
        m_pName->SetValue(stream.m_strName);
    if (wxWindow* ok = FindWindow(XRCID("btnOK")))
        Bind(wxEVT_BUTTON, &CMoveStreamDlg::OnBtnOK, this, ok->GetId());
    if (wxWindow* cancel = FindWindow(XRCID("btnCancel")))
    {
        Bind(wxEVT_BUTTON, &CMoveStreamDlg::OnBtnCancel, this, cancel->GetId());
        SetEscapeId(cancel->GetId());
    }
    if (m_pName)
        m_pName->SetFocus();
}

CMoveStreamDlg::~CMoveStreamDlg()
{
    wxXmlResource::Get()->Unload(VCM::CResourcePath(PSZ_MOVE_RES));
}

int CMoveStreamDlg::ShowModal()
{
    if (!m_bLoaded)
    {
        Warn(L"The layout of the move dialog is missing from the program's resources.", nullptr);
        return wxID_CANCEL;
    }
    return CDialog::ShowModal();
}

bool CMoveStreamDlg::IsParentFolder(unsigned int candidate, unsigned int folder,
                                    VRO::CStreamEnum& streams)
{
    const unsigned int bound = streams.GetCount() + 1;
    for (unsigned int step = 0; step <= bound; ++step)
    {
        if (candidate == folder)
            return true;
        VRO::TStream record;
        if (!streams.GetByID(candidate, record))
            return false;
        if (record.m_nParentID == folder)
            return true;
        candidate = record.m_nParentID;
    }
    return false;
}

void CMoveStreamDlg::OnBtnOK(wxCommandEvent&)
{
    if (!m_pTree || !m_pName || !m_pTree->ValidateAndWarnUser(false))
        return;
    const unsigned int destination = m_pTree->GetStreamID();
    const VCM::CString destinationName = m_pTree->GetStreamName();
    const VCM::CString name(m_pName->GetValue());
    enum class TCheck
    {
        OFFLINE,
        UNCHANGED,
        INVALID,
        BELOW_ITSELF,
        ASK,
    };
    TCheck check = TCheck::OFFLINE;
    {
        CServerProgressScope progress(m_pRepos ? m_pRepos->GetConnection() : nullptr,
                                      L"Reading the streams...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                m_pRepos ? m_pRepos->GetReposViewOnline()
                         : VCM::TObjectInvokeRef<VRO::CReposView>();
            VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr;
            if (streams)
            {
                if (name == m_tStream.m_strName && destination == m_tStream.m_nParentID)
                    check = TCheck::UNCHANGED;
                else if (name.IsEmpty() || !VDB::TStreamRecord::IsValidName(name))
                    check = TCheck::INVALID;
                else if (m_tStream.m_bIsFolder &&
                         IsParentFolder(destination, m_tStream.m_nID, *streams))
                    check = TCheck::BELOW_ITSELF;
                else
                    check = TCheck::ASK;
            }
        }
        catch (const EBaseException&)
        {
            check = TCheck::OFFLINE;
        }
    }
    switch (check)
    {
    case TCheck::OFFLINE:
        return;
    case TCheck::UNCHANGED:
        Warn(L"No changes have been made", this);
        return;
    case TCheck::INVALID:
        Warn(L"An invalid name has been entered", this);
        return;
    case TCheck::BELOW_ITSELF:
        Warn(L"You cannot move a stream folder to be a child of itself or one of its children.",
             this);
        return;
    case TCheck::ASK:
        break;
    }
    VCM::CString question;
    if (name != m_tStream.m_strName)
        question.Format(L" '%s' will be renamed to '%s'.%s%s", m_tStream.m_strName, name, L"\n",
                        L"\n");
    if (destination != m_tStream.m_nParentID)
    {
        VCM::CString more;
        more.Format(L"%s '%s' will be moved to '%s'.%s%s", question, name, destinationName, L"\n",
                    L"\n");
        question = more;
    }
    VCM::CString text;
    text.Format(L"%sAre you sure you want to continue?", question);
    if (wxGetApp().DisplayMessage(text, STYLE_ASK, this, L"Move Stream", L"MsgMoveStream") !=
        wxID_YES)
        return;
    unsigned char result = 1;
    bool sent = false;
    {
        CServerProgressScope progress(m_pRepos ? m_pRepos->GetConnection() : nullptr,
                                      L"Moving the stream...");
        try
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                m_pRepos ? m_pRepos->GetReposViewOnline()
                         : VCM::TObjectInvokeRef<VRO::CReposView>();
            if (VRO::CStreamEnum* streams = view.IsOk() ? view->GetStreamEnum() : nullptr)
            {
                sent = true;
                result = streams->MoveStream(m_tStream.m_nID, destination, name);
            }
        }
        catch (const EBaseException&)
        {
            result = 1;
        }
        if (progress.WasCancelled())
            return;
    }
    if (!sent)
        return;
    if (result == 0)
    {
        EndModal(wxID_OK);
        return;
    }
    VCM::CString failure;
    failure.Format(result == 4 ? L"Failed to move '%s'. You do not have the necessary permissions."
                               : L"Failed to move '%s'. Check the event log for further details.",
                   m_tStream.m_strName);
    // Written to the log; the dialog stays open for another attempt.
    if (CFrameBase* frame = wxGetApp().GetFrame())
        frame->DisplayErrorMsg(failure, false);
}

void CMoveStreamDlg::OnBtnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

namespace
{

VCM::CString Formatted(const wchar_t* format, const VCM::CString& name)
{
    VCM::CString text;
    text.Format(format, name);
    return text;
}

} // namespace

CDeleteStreamDlg::CDeleteStreamDlg(wxWindow* parent, const VCM::CString& name)
    : CMessageBoxBase(
          parent,
          name.IsEmpty() ? VCM::CString(L"Delete Multiple Streams")
                         : Formatted(L"Delete Stream '%s'", name),
          L"Deleting a stream will permanently delete any data associated with this stream.",
          wxOK | wxCANCEL | wxICON_EXCLAMATION, VCM::CString(),
          name.IsEmpty() ? VCM::CString(L"&Permanently delete these streams.")
                         : Formatted(L"&Permanently delete stream '%s'.", name),
          L"Any pending change reviews or current changes linked to this stream will also be "
          L"removed.")
{
}

} // namespace TARNIX::VWX
