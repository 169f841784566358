/*
 * Makes the temporary folder and the progress dialog on first use and hands the same one back
 * until its member is cleared. GetTempFilePath goes through GetTempDirPath, so the first file
 * asked for also makes the folder. OnExitBase belongs after the last such request, since a later
 * one would make a new folder.
 */
#include "vwx/app/VWXApplicationBase.h"

#include "vcm/VCMFileUtils.h"
#include "vcm/VCMResources.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"

#include <wx/filename.h>
#include <wx/log.h>

#include <stdlib.h>

namespace TARNIX::VWX
{

CApplicationBase::CApplicationBase() {}

CApplicationBase::~CApplicationBase() {}

VCM::CString CApplicationBase::GetTempDirPath() const
{
    if (!m_strTempDir.empty())
        return m_strTempDir;
    // mkdtemp makes the folder atomically under a name nobody could have known, mode 0700,
    // so no other user can plant files or links in it or take the name first.
    wxString parent = wxFileName::GetTempDir();
    if (parent.empty())
        parent = L"/tmp";
    // mkdtemp writes the final name over the X's in place, so it needs this writable copy, which
    // is read back below.
    wxCharBuffer pattern = (parent + L"/Tarnix-XXXXXX").fn_str();
    if (::mkdtemp(pattern.data()) == nullptr)
    {
        wxLogError(L"Failed to create temporary directory %s", parent + L"/Tarnix-XXXXXX");
        return VCM::CString();
    }
    m_strTempDir = wxString(pattern.data(), *wxConvFileName);
    return m_strTempDir;
}

VCM::CString CApplicationBase::GetTempFilePath(const VCM::CString& extension) const
{
    const VCM::CString folder = GetTempDirPath();
    if (folder.empty())
        return VCM::CString();
    VCM::CTempFilePath path(folder, extension);
    if (!wxFileName::FileExists(path))
        return VCM::CString();
    return path;
}

VCM::CString CApplicationBase::GetHelpLocation() const
{
    return VCM::GetResourcesDir();
}

CMultiProgressDlg* CApplicationBase::GetProgressWindow()
{
    if (!m_pProgressDlg)
        m_pProgressDlg = new CMultiProgressDlg(GetTopWindow());
    return m_pProgressDlg;
}

void CApplicationBase::OnExitBase()
{
    if (m_strTempDir.empty())
        return;
    if (!VCM::DeleteFolder(m_strTempDir.wc_str(), true, true))
        wxLogError(L"Failed to remove directory %s", m_strTempDir.wc_str());
    // Forgotten even when removal failed, so a half-emptied folder is not handed out again.
    m_strTempDir.clear();
}

} // namespace TARNIX::VWX
