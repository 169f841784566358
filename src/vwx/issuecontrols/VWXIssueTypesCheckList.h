#pragma once
// A check list of every issue type of a server: the child types of an issue type, the types
// whose active issues a submit must carry. Initialise fills it once from the connection's type
// list (read under the connection's progress with Cancel); without an online connection or a
// type list (servers before 2005.4), or when the read is cancelled or fails, it stays empty
// and IsFilled says so, so that its (empty) ticks are never stored over the server's.

#include "vcm/VCMArray.h"

#include <wx/checklst.h>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
}

namespace TARNIX::VWX
{

class CIssueTypesCheckListBox : public wxCheckListBox
{
public:
    CIssueTypesCheckListBox(wxWindow* parent, VRM::IConnectionProxyBase* proxy);
    ~CIssueTypesCheckListBox() override;

    void Initialise();
    // Ticks exactly the rows whose type is listed (an ID listed twice ticks its row once).
    void SetCheckedTypes(const VCM::CArray<unsigned int>& ids);
    // The ticked types, in row order.
    void GetCheckedTypes(VCM::CArray<unsigned int>& ids);
    // The rows stand for the server's types: the list was read (Initialise found it).
    bool IsFilled() const { return m_bFilled; }

private:
    VRM::IConnectionProxyBase* m_pProxy;  // not owned
    VCM::CArray<unsigned int> m_aTypeIDs; // per row
    bool m_bFilled = false;
};

} // namespace TARNIX::VWX
