#include "VWCStreamData.h"

#include "vro/VROFileHashEnum.h"
#include "vro/VROListHold.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"

namespace TARNIX::VWC
{

namespace
{

constexpr unsigned int kProjectsRight = 0x100000; // the repository access word's projects right

} // namespace

void THeaderInfo::SetInfo(const VCM::CString& header)
{
    m_strHeader = header;
    VCM::CString rest = header;
    m_strChangeset.clear();
    const int caret = header.Find(L'^');
    if (caret >= 0)
    {
        m_strChangeset = header.Mid(static_cast<size_t>(caret) + 1);
        rest = header.Left(static_cast<size_t>(caret));
    }
    m_strFolder.clear();
    const int grave = rest.Find(L'`');
    if (grave >= 0)
    {
        m_strFolder = rest.Mid(static_cast<size_t>(grave) + 1);
        rest = rest.Left(static_cast<size_t>(grave));
    }
    m_strStream = rest;
}

CStreamData::CStreamData(VRO::CReposViewProxy* proxy) : m_pRepos(proxy) {}

void CStreamData::SetHeaderString(const VCM::CString& header)
{
    if (header == m_tHeader.m_strHeader)
        return;
    m_tHeader.SetInfo(header);
    m_bDirty = true;
}

bool CStreamData::OnRefresh()
{
    if (!m_bDirty)
        return true;
    if (!m_pRepos)
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    if (!view.IsOk())
        return false;
    m_nStreamID = 0;
    if (m_tHeader.m_strStream.empty())
        return false;
    if ((m_pRepos->GetReposAccess() & kProjectsRight) != 0)
    {
        const VRO::TStreamData item = view->GetStreamDataFromPath(m_tHeader.m_strStream);
        if (item.IsOk() && item.StreamID > 0)
            m_nStreamID = item.StreamID;
    }
    if (m_nStreamID == 0)
    {
        if (VRO::CStreamEnum* streams = view->GetStreamEnum())
            m_nStreamID = streams->GetStreamID(m_tHeader.m_strStream);
    }
    if (m_nStreamID == 0)
        return false;
    unsigned int folderID = 0;
    if (!m_tHeader.m_strFolder.empty())
    {
        // A folder that does not parse or names no folder of the stream fails the side.
        VCM::CFilePath folder;
        if (!folder.Parse(m_tHeader.m_strFolder) || folder.GetItemCount() == 0)
            return false;
        unsigned int streamID = m_nStreamID;
        if (!view->GetFolderIDFromPath(streamID, folder, folderID) || folderID == 0)
            return false;
    }
    VRO::CFileHashEnum* hashes = view->GetFileHashEnum();
    VRO::TListHold<VRO::CFileHashEnum> release(hashes);
    if (!hashes)
        return false;
    VCM::CArray<VRO::TFileHashInfo> fetched;
    const bool finished =
        hashes->GenerateFileHashes(m_nStreamID, folderID, m_tHeader.m_strChangeset, &fetched);
    release.Reset();
    if (!finished)
        return false;
    m_aFileHashes = fetched;
    m_bDirty = false;
    return true;
}

} // namespace TARNIX::VWC
