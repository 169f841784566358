#include "vwxchangesets/VWXChangesetDlgSlowMergeData.h"

#include "vcm/VCMDiffHeaders.h"

namespace TARNIX::VWX
{

namespace
{

// The last element of a path; empty for an empty path.
VCM::CString LastElement(const VCM::CFilePath& path)
{
    const wchar_t* last = path.GetLastItemText();
    return last ? VCM::CString(last) : VCM::CString();
}

} // namespace

CChangesetDlgSlowMergeData::CChangesetDlgSlowMergeData(const VRO::TChange& change,
                                                       CMappingNodeFactory* factory,
                                                       VRO::CIntegStateBase* state,
                                                       const VRO::TStream& source,
                                                       const VRO::TStream& destination)
    : CChangesetDlgResolveData(change, factory, state), m_tSource(source),
      m_tDestination(destination)
{
}

void CChangesetDlgSlowMergeData::GetMenuAcceptTexts(VCM::CString& left, VCM::CString& right)
{
    left = L"Accept Left File";
    right = L"Accept Right File";
}

VCM::CString CChangesetDlgSlowMergeData::GetMergeLeftTitle(const VRO::TChangeItem& item)
{
    return GetDiffHeaders(item).GetFile2Header();
}

VCM::CString CChangesetDlgSlowMergeData::GetMergeRightTitle(const VRO::TChangeItem& item)
{
    return GetDiffHeaders(item).GetFile1Header();
}

CDiffHeaders CChangesetDlgSlowMergeData::GetDiffHeaders(const VRO::TChangeItem& item)
{
    const VCM::CString last = LastElement(item.m_oPath);
    // A moved file is titled by its new name.
    const VCM::CString shown =
        item.m_oRenamePath.GetItemCount() > 0 ? LastElement(item.m_oRenamePath) : last;
    const bool same = m_tSource.m_nID == m_tDestination.m_nID;
    VCM::CString title, left, right;
    title.Format(L"%s: Differences", shown.wc_str());
    if (m_tDestination.m_strName.empty() || same)
        left.Format(L"Original Version of '%s'", last.wc_str());
    else
        left.Format(L"%s : '%s'", m_tDestination.m_strName.wc_str(), last.wc_str());
    if (m_tSource.m_strName.empty() || same)
        right.Format(L"New Version of '%s'", shown.wc_str());
    else
        right.Format(L"%s : '%s'", m_tSource.m_strName.wc_str(), last.wc_str());
    return CDiffHeaders(title, left, right);
}

CDiffHeaders CChangesetDlgSlowMergeData::GetDiffLocalHeaders(const VRO::TChangeItem& item)
{
    return GetDiffHeaders(item);
}

} // namespace TARNIX::VWX
