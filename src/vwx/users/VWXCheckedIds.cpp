/*
 * Keeps the IDs of a check list's rows in a parallel array, so that a row's index leads back to
 * its ID. Fill comes first, TakeSelection then copies the ticked IDs, and GetFirst and GetNext
 * walk that copy with one shared cursor.
 */
#include "vwxusers/VWXCheckedIds.h"

#include <wx/checklst.h>

namespace TARNIX::VWX
{

void CCheckedIds::Fill(wxCheckListBox* list,
                       const std::vector<std::pair<VCM::CString, unsigned int>>& rows,
                       const VCM::CArray<unsigned int>& members)
{
    m_aListed.RemoveAll();
    list->Clear();
    for (const auto& [name, id] : rows)
    {
        // The row and the ID's index in m_aListed agree only while the list does not sort its
        // rows.
        const int row = list->Append(wxString(name));
        m_aListed.Add(id);
        list->Check(static_cast<unsigned int>(row), members.Find(id));
    }
}

void CCheckedIds::TakeSelection(wxCheckListBox* list)
{
    m_aSelected.RemoveAll();
    for (int i = 0; i < m_aListed.GetCount(); ++i)
        if (list->IsChecked(static_cast<unsigned int>(i)))
            m_aSelected.Add(m_aListed[i]);
}

bool CCheckedIds::GetFirst(unsigned int& id)
{
    m_nRead = 0;
    if (m_aSelected.GetCount() == 0)
        return false;
    id = m_aSelected[0];
    return true;
}

bool CCheckedIds::GetNext(unsigned int& id)
{
    // Advances before the test: with two IDs kept, GetFirst gives index 0, the next call index 1,
    // and the one after returns false.
    if (++m_nRead >= m_aSelected.GetCount())
        return false;
    id = m_aSelected[m_nRead];
    return true;
}

} // namespace TARNIX::VWX
