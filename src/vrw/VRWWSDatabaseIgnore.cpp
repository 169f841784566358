#include "vrw/VRWWSDatabase.h"

#include "vcm/VCMFileUtils.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrw/VRWWorkspace.h"

#include <wx/filefn.h>

#include <cstdio>

#include <string>

namespace TARNIX::VRW
{

using VCM::CArray;
using VCM::CFilePath;
using VCM::CString;

namespace
{

constexpr TMsgID MSG_SCC_FILE_MISSING = 0x40000024;
constexpr TMsgID MSG_SCC_FILE_NOT_REMOVED = 0x40000025;

// The tokens of a list separated by ";" or ",": texts between separators, untrimmed; an empty
// text between two separators (or before a leading one) counts, a trailing separator adds
// nothing.
CArray<CString> SplitList(const CString& text)
{
    CArray<CString> tokens;
    CString current;
    for (const wchar_t c : std::wstring(text.wc_str()))
    {
        if (c == L';' || c == L',')
        {
            tokens.Add(current);
            current.clear();
        }
        else
            current += c;
    }
    if (!current.empty())
        tokens.Add(current);
    return tokens;
}

} // namespace

void CWSDatabase::LoadIgnorePaths(bool reload)
{
    const CString text = GetParentStreamRecord()->GetIgnorePaths();
    m_astrIgnorePatterns.RemoveAll();
    const CArray<CString> tokens = SplitList(text);
    for (int i = 0; i < tokens.GetCount(); ++i)
    {
        const CString& token = tokens[i];
        m_astrIgnorePatterns.Add(token);
        if (token.length() >= 3 && token.EndsWith(L"/*"))
            m_astrIgnorePatterns.Add(CString(token.Left(token.length() - 2)));
    }
    m_bIgnorePatternsLoaded = !reload;
}

bool CWSDatabase::ShouldFileBeIgnored(const CFilePath& path, bool isFolder)
{
    if (!m_bIgnorePatternsLoaded)
        LoadIgnorePaths(false);
    return IsPathIgnored(m_astrIgnorePatterns, m_pWorkspace,
                         m_pWorkspace ? &m_pWorkspace->GetExcludeFileMgr() : nullptr, path,
                         isFolder, GetConnection());
}

bool CWSDatabase::IsPathIgnored(const CArray<CString>& patterns, const CWorkspace* workspace,
                                CExcludeFileMgr* manager, const CFilePath& path, bool isFolder,
                                VRM::IConnectionProxyBase* connection)
{
    // No pattern or ignore file can name a path that does not decode. The text is made only
    // for a pattern to test: without one the ignore files' manager answers that path alike.
    bool tested = false;
    CString text;
    for (int i = 0; i < patterns.GetCount(); ++i)
    {
        const CString& pattern = patterns[i];
        if (pattern.empty())
            continue;
        if (!tested)
        {
            try
            {
                text = path.GeneratePath();
            }
            catch (EBaseException&)
            {
                return false;
            }
            tested = true;
        }
        if (wxMatchWild(pattern, text, false))
            return true;
    }
    if (!workspace || !manager)
        return false;
    // The ignore files lie in the root that manages the path, and the manager is handed the
    // path as it lies below that root.
    CFilePath root;
    CFilePath below = path;
    if (workspace->GetPathMapCount() == 1)
    {
        root = workspace->GetPathMapDest(0);
        CFilePath rest;
        if (path.IsSupersetOf(workspace->GetPathMapSource(0), &rest, false))
            below = rest;
    }
    else
    {
        bool managed = false;
        for (int i = 0; i < workspace->GetPathMapCount() && !managed; ++i)
        {
            CFilePath rest;
            if (path.IsSupersetOf(workspace->GetPathMapSource(i), &rest, false))
            {
                root = workspace->GetPathMapDest(i);
                below = rest;
                managed = true;
            }
        }
        if (!managed)
            return false;
    }
    return isFolder ? manager->ExcludeFolder(below, root, connection)
                    : manager->ExcludeFile(below, root, connection);
}

void CWSDatabase::LoadSCCPaths(bool reload)
{
    const CString text = GetParentStreamRecord()->GetSCCStatusGenPaths();
    m_astrSCCPaths = SplitList(text);
    m_bSCCPathsLoaded = !reload;
}

bool CWSDatabase::ShouldCreateSCCFile(const wchar_t*)
{
    if (!m_bSCCPathsLoaded)
        LoadSCCPaths(false);
    return false;
}

void CWSDatabase::CreateMSSCCPROJFile(const wchar_t*) {}

void CWSDatabase::DeleteMSSCCPROJFile(const wchar_t* folder)
{
    VRM::IConnectionProxyBase* const connection = GetConnection();
    const CString folderText(folder ? folder : L"");
    // The folder is a local folder under one of the roots, or a workspace path. Either way
    // it reaches the disk only below its root, and the file is removed only where that cannot
    // lead outside the root.
    CFilePath given;
    CFilePath local;
    CFilePath root;
    bool placed = false;
    try
    {
        if (given.Parse(folderText) && m_pWorkspace)
        {
            CFilePath rest;
            if (m_pWorkspace->ManagesPath(given, &root, nullptr) &&
                given.IsSupersetOf(root, &rest, false))
                placed = rest.GetItemCount() == 0
                             ? (local = root, true)
                             : local.AssignUnderRoot(root, rest,
                                                     CFilePath::UNDER_ROOT_NO_DATABASE_FOLDER);
            else
                placed = m_pWorkspace->MakeExternalFilePath(given, local, &root);
        }
    }
    catch (EBaseException&)
    {
        placed = false;
    }
    CFilePath file = local;
    file.AddItem(L"mssccprj.scc");
    const CString fileText = file.GeneratePath();
    if (!placed || !VCM::CheckFileExists(fileText.wc_str()))
    {
        if (connection)
            connection->ReportMessage(MSG_SCC_FILE_MISSING, folderText);
        return;
    }
    std::string fs;
    if (!file.IsWriteSafeUnder(root) || !VCM::ToFileSystemName(fileText, fs) ||
        std::remove(fs.c_str()) != 0)
    {
        if (connection)
            connection->ReportMessage(MSG_SCC_FILE_NOT_REMOVED, folderText);
    }
}

} // namespace TARNIX::VRW
