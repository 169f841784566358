#pragma once

// The owner chooser of a project item: one choice listing "None", the repository's groups and
// its users, mapped to the owner's ID. A user who may assign sees every group and user; one
// who may not sees the item's owner alone, in a disabled choice. The item keeps the owner it
// had until the user picks an entry, so an owner the list cannot show (not among the lists,
// or the lists not readable offline) is never lost by saving another value.

#include "vcm/VCMArray.h"

#include <wx/panel.h>

class wxChoice;

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

// Sent up the parents (id ID_OWNER_CHANGED) when the user picked another owner.
wxDECLARE_EVENT(EVT_STREAM_TYPE_OWNER_CHANGED, wxCommandEvent);

class CStreamTypeOwnerCtrl : public wxPanel
{
public:
    // The command the control sends up its parents when the user picked another owner.
    static constexpr int ID_OWNER_CHANGED = 20360;

    CStreamTypeOwnerCtrl(wxWindow* parent, VRM::IConnectionProxyBase* connection);
    ~CStreamTypeOwnerCtrl() override;

    // Fills the list (once, while the user may assign) and selects the owner; the choice is
    // enabled exactly when the user may assign. hasParent and parentOwnerID do not change the
    // list.
    void SetValues(const unsigned int& ownerID, bool hasParent, const unsigned int& parentOwnerID,
                   bool mayAssign);
    // The picked entry's ID ("None" 0); the owner given last until the user picks one.
    unsigned int GetOwnerID() const;
    // Selects the first entry of that ID, else the first entry.
    void SetOwnerID(const unsigned int& ownerID);
    wxChoice* GetChoice() const { return m_pChoice; }

private:
    void OnOwnerChanged(wxCommandEvent& event);
    void ThrowChangeEvent();

    VRM::IConnectionProxyBase* m_pConnection; // not owned; may be null
    wxChoice* m_pChoice = nullptr;            // "chOwner"
    VCM::CArray<unsigned int> m_aIDs;         // per entry of the choice
    unsigned int m_nOwnerID = 0;              // the owner given last
    bool m_bPicked = false;                   // the user chose an entry since
};

} // namespace TARNIX::VWX
