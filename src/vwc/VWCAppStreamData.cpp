/*
 * Fetches one revision of a compared file from the server into a temporary file, and lets the user
 * pick a compare side in a dialog. GetFileInfo draws on the header, hash list and stream ID kept
 * in the side's state. OnBrowse fills the selector from the same header and stores the choice back
 * through SetHeaderString.
 */
#include "VWCAppStreamData.h"

#include "vdb/VDBMIMETable.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vwc/VWCStreamSelector.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/nodes/VWXServerTree.h"

namespace TARNIX::VWC
{

bool CAppStreamData::GetFileInfo(int index, VCM::CFilePath& path, VCM::CString& file,
                                 VDB::TMIMERecord& type, VCM::CString& header)
{
    // With stream "S" and changeset "12" the text is "S^12"; without a changeset it is just "S".
    // It is set before any check, so a failed fetch returns it too.
    if (!m_tHeader.m_strChangeset.empty())
        header.Format(L"%s%c%s", m_tHeader.m_strStream, L'^', m_tHeader.m_strChangeset);
    else if (!m_tHeader.m_strStream.empty())
        header = m_tHeader.m_strStream;
    else
        header = L"No Stream Selected";
    if (index == -1)
    {
        // The side lacks the file: it takes part as an empty one.
        file = wxGetApp().GetTempFilePath(VCM::CString());
        return !file.empty();
    }
    if (index < 0 || index >= m_aFileHashes.GetCount())
        return false;
    const VRO::TFileHashInfo& entry = m_aFileHashes[index];
    VCM::CFilePath full;
    if (!m_tHeader.m_strFolder.empty() && !full.Parse(m_tHeader.m_strFolder))
        return false;
    // The path comes in relative to the side's folder and goes out with the folder in front:
    // folder "a/b" and path "c.txt" give "a/b/c.txt".
    full.Append(path);
    path = full;
    if (!m_pRepos)
        return false;
    VCM::TObjectInvokeRef<VRO::CReposView> view = m_pRepos->GetReposViewOnline();
    if (!view.IsOk())
        return false;
    return view->GetFileRevisionFile(m_nStreamID, entry.m_nID, entry.m_nThird, path, file,
                                     wxGetApp().GetTempDirPath(), type, false);
}

CGuiStreamData::CGuiStreamData(VWX::CReposNodeFactory* factory)
    : CAppStreamData(factory ? factory->GetRepos() : nullptr), m_pFactory(factory)
{
}

bool CGuiStreamData::OnBrowse(wxWindow* parent)
{
    VCM::CFilePath stream, folder;
    stream.Parse(m_tHeader.m_strStream);
    folder.Parse(m_tHeader.m_strFolder);
    VCM::CString changeset = m_tHeader.m_strChangeset;
    CStreamSelector selector(parent, m_pFactory, stream, folder, changeset, true);
    if (selector.RunPropertySheet() != wxID_OK)
        return false;
    SetHeaderString(selector.GetStream());
    return true;
}

} // namespace TARNIX::VWC
