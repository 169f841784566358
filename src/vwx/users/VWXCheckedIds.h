#pragma once

// The membership rows of a wizard page: one checkable row per user or group, their IDs in row
// order, and the IDs that were ticked when the user went on, read back one by one.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"

#include <utility>
#include <vector>

class wxCheckListBox;

namespace TARNIX::VWX
{

class CCheckedIds
{
public:
    // Fills the list: a row per name and ID, ticked when members holds the ID.
    void Fill(wxCheckListBox* list, const std::vector<std::pair<VCM::CString, unsigned int>>& rows,
              const VCM::CArray<unsigned int>& members);
    // Keeps the IDs of the rows ticked now.
    void TakeSelection(wxCheckListBox* list);
    bool GetFirst(unsigned int& id);
    bool GetNext(unsigned int& id);
    const VCM::CArray<unsigned int>& GetListed() const { return m_aListed; }

private:
    VCM::CArray<unsigned int> m_aListed;
    VCM::CArray<unsigned int> m_aSelected;
    int m_nRead = 0;
};

} // namespace TARNIX::VWX
