/*
 * Keeps a choice and the array of owner IDs in step, so that entry i of the choice stands for
 * m_aIDs[i]. SetValues stores the owner and fills and selects the list, and GetOwnerID answers
 * from the selection only after OnOwnerChanged has recorded a pick.
 */
#include "vwxprojects/VWXStreamTypeOwnerCtrl.h"

#include "vcm/VCMResources.h"
#include "vro/VROUserEnum.h"
#include "vwx/controls/VWXUserPickers.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace TARNIX::VWX
{

wxDEFINE_EVENT(EVT_STREAM_TYPE_OWNER_CHANGED, wxCommandEvent);

CStreamTypeOwnerCtrl::CStreamTypeOwnerCtrl(wxWindow* parent, VRM::IConnectionProxyBase* connection)
    : m_pConnection(connection)
{
    // The panel base is default-constructed, so LoadPanel or Create must make the window before it
    // can hold a child.
    wxXmlResource* resources = wxXmlResource::Get();
    if (!resources->Load(VCM::CResourcePath(L"StreamTypeOwnerCtrl")) ||
        !resources->LoadPanel(this, parent, L"StreamTypeOwnerCtrl"))
    {
        Create(parent, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxChoice(this, XRCID("chOwner")), 0, wxEXPAND);
        SetSizer(sizer);
    }
    m_pChoice = dynamic_cast<wxChoice*>(FindWindow(XRCID("chOwner")));
    if (m_pChoice)
        m_pChoice->Bind(wxEVT_CHOICE, &CStreamTypeOwnerCtrl::OnOwnerChanged, this);
    SetMinSize(wxSize(100, 40));
}

CStreamTypeOwnerCtrl::~CStreamTypeOwnerCtrl() = default;

void CStreamTypeOwnerCtrl::SetValues(const unsigned int& ownerID, bool, const unsigned int&,
                                     bool mayAssign)
{
    m_nOwnerID = ownerID;
    m_bPicked = false;
    if (!m_pChoice)
        return;
    // One entry may be the lone owner of an earlier item, or "None" alone after the lists could
    // not be read, so it is filled again. A longer list is reused while the user may assign.
    if (!mayAssign || m_pChoice->GetCount() == 1)
    {
        m_pChoice->Clear();
        m_aIDs.RemoveAll();
    }
    if (m_pChoice->GetCount() == 0)
    {
        auto append = [this](const wxString& text, unsigned int id)
        {
            if (m_pChoice->Append(text) != wxNOT_FOUND)
                m_aIDs.Add(id);
        };
        if (ownerID == 0 || mayAssign)
            append(L"None", 0);
        std::vector<VRO::TUser> users;
        std::vector<VRO::TGroup> groups;
        if (ReadUsersAndGroups(m_pConnection, &users, &groups))
        {
            for (const VRO::TGroup& group : groups)
                if (mayAssign || group.m_nID == ownerID)
                    append(group.m_strName, group.m_nID);
            for (const VRO::TUser& user : users)
                if (mayAssign || user.m_nID == ownerID)
                    append(user.m_strName, user.m_nID);
        }
    }
    SetOwnerID(ownerID);
    m_pChoice->Enable(mayAssign);
}

unsigned int CStreamTypeOwnerCtrl::GetOwnerID() const
{
    if (!m_bPicked)
        return m_nOwnerID;
    const int selection = m_pChoice ? m_pChoice->GetSelection() : wxNOT_FOUND;
    if (selection < 0 || selection >= m_aIDs.GetSize())
        return m_nOwnerID;
    return m_aIDs[selection];
}

// Leaves m_nOwnerID and m_bPicked alone, and SetSelection raises no wxEVT_CHOICE. With owner 42
// missing from a full list, "None" is shown but GetOwnerID still returns 42.
void CStreamTypeOwnerCtrl::SetOwnerID(const unsigned int& ownerID)
{
    if (!m_pChoice)
        return;
    for (int i = 0; i < m_aIDs.GetSize(); ++i)
        if (m_aIDs[i] == ownerID)
        {
            m_pChoice->SetSelection(i);
            return;
        }
    if (m_pChoice->GetCount() > 0)
        m_pChoice->SetSelection(0);
}

void CStreamTypeOwnerCtrl::OnOwnerChanged(wxCommandEvent&)
{
    // Set before the event goes out, because ProcessEvent runs the handlers at once and they may
    // ask GetOwnerID.
    m_bPicked = true;
    ThrowChangeEvent();
}

void CStreamTypeOwnerCtrl::ThrowChangeEvent()
{
    wxCommandEvent event(EVT_STREAM_TYPE_OWNER_CHANGED, ID_OWNER_CHANGED);
    event.SetEventObject(this);
    GetEventHandler()->ProcessEvent(event);
}

} // namespace TARNIX::VWX
