#pragma once

// A synchronised workspace for the consistency check, on either engine: controlled files and
// folders as a sync leaves them (CChangeOpsFixture), the repository's access word letting a
// commit keep its queued actions for later when no server is there, a connection proxy that
// can cancel on either thread, and the analysis run with its lists read as "/"-texts. The
// workspace folder can also be made a git repository of the same files, the oracle of what
// changed on disk.

#include "VRWChangeOpsFixture.h"

#include "vrm/VRMException.h"
#include "vrw/VRWConsistencyCheck.h"

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace TARNIX::TEST
{

using TPaths = std::vector<std::string>;

// A modification time after the sync of the fixture's files.
constexpr long kLater = 1700000500;

// Throws the user's cancel from a progress update on the chosen thread, once armed.
class CCancellingProxy : public CTestConnectionProxy
{
public:
    enum TCancelOn
    {
        CANCEL_NEVER,
        CANCEL_CALLER, // the thread that made the proxy
        CANCEL_OTHER,  // any other thread (the scan)
    };
    void OnProgressUpdate(int position, const wchar_t* text) override
    {
        CTestConnectionProxy::OnProgressUpdate(position, text);
        const bool caller = std::this_thread::get_id() == m_oCaller;
        if ((m_eCancelOn == CANCEL_CALLER && caller) || (m_eCancelOn == CANCEL_OTHER && !caller))
            if (m_nUpdatesLeft.fetch_sub(1) <= 0)
                throw VRM::EProgressCancel();
    }

    std::thread::id m_oCaller = std::this_thread::get_id(); // the test's thread
    TCancelOn m_eCancelOn = CANCEL_NEVER;                   // where the cancel comes from
    std::atomic<int> m_nUpdatesLeft{0};                     // updates let through first
};

class CConsistencyFixture : public CChangeOpsFixture
{
protected:
    CTestConnectionProxy* NewConnection() override { return new CCancellingProxy; }
    CCancellingProxy& Proxy() { return static_cast<CCancellingProxy&>(*m_pConnection.GetObject()); }

    void SetUp() override
    {
        CChangeOpsFixture::SetUp();
        // Limited sending: with no server the queued actions wait for the next push.
        VDB::TUserReposRecord record = m_pReposView->GetRecord();
        record.Access |= 0x400;
        m_pReposView->UpdateRec(record);
    }

    void TearDown() override
    {
        // The check holds the workspace: it goes before the workspace does.
        m_pCheck.reset();
        CChangeOpsFixture::TearDown();
    }

    // A controlled file anywhere below the root: its folders (made as needed) and the file.
    unsigned int Controlled(const std::string& path, const std::string& text)
    {
        unsigned int folder = m_nRoot;
        std::string sofar;
        size_t start = 0;
        for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
        {
            const std::string item = path.substr(start, slash - start);
            sofar += (sofar.empty() ? "" : "/") + item;
            auto known = m_oFolders.find(sofar);
            if (known == m_oFolders.end())
                known = m_oFolders
                            .emplace(sofar, Folder(folder, Wide(sofar).c_str(), Wide(item).c_str()))
                            .first;
            folder = known->second;
        }
        const std::wstring name = Wide(path.substr(start));
        return FileAt(folder, Wide(path).c_str(), name.c_str(), text);
    }
    static std::wstring Wide(const std::string& text)
    {
        return VCM::CString(text.c_str(), wxConvUTF8).ToStdWstring();
    }
    std::string Abs(const std::string& path) const { return RootText() + "/" + path; }
    void Write(const std::string& path, const std::string& text)
    {
        m_tRoots.WriteFile("ws/" + path, text);
    }
    void Touch(const std::string& path, long seconds) const
    {
        SetTime(Wide(path).c_str(), seconds);
    }

    // Runs an analysis of the whole workspace (or the folders) into m_pCheck.
    bool Analyse(unsigned int flags, bool force, const std::vector<std::string>& include = {},
                 const std::vector<std::string>& exclude = {},
                 const std::vector<std::string>& folders = {""})
    {
        m_pCheck = std::make_unique<VRW::CConsistencyCheck>(VRW::CWorkspacePtr(&Workspace()));
        return m_pCheck->Analyse(Paths(folders), flags, force, Paths(include), Paths(exclude));
    }
    static VCM::CArray<VCM::CFilePath> Paths(const std::vector<std::string>& texts)
    {
        VCM::CArray<VCM::CFilePath> paths;
        for (const std::string& text : texts)
        {
            VCM::CFilePath path;
            path.Parse(VCM::CString(text.c_str(), wxConvUTF8));
            paths.Add(path);
        }
        return paths;
    }
    static TPaths Texts(const VCM::CArray<VCM::CFilePath>& paths)
    {
        TPaths texts;
        for (int i = 0; i < paths.GetCount(); ++i)
            texts.push_back(Narrow(paths[i].GeneratePath()));
        return texts;
    }
    VRW::CConsistencyCheck& Check() { return *m_pCheck; }
    TPaths New() { return Texts(Check().GetNewFiles()); }
    TPaths NewFolders() { return Texts(Check().GetNewFolders()); }
    TPaths Edited() { return Texts(Check().GetEditedFiles()); }
    TPaths Missing() { return Texts(Check().GetMissingFiles()); }
    TPaths MissingFolders() { return Texts(Check().GetMissingFolders()); }
    TPaths Unreadable()
    {
        TPaths texts;
        for (int i = 0; i < Check().GetUnreadableItems().GetCount(); ++i)
            texts.push_back(Narrow(Check().GetUnreadableItems()[i]));
        return texts;
    }

    // The workspace folder as the work tree of a git repository (kept outside it) of its
    // files as they are now.
    std::string Git() const
    {
        return "git -c gc.auto=0 --git-dir='" + m_tGit.Sub("repo.git") + "' --work-tree='" +
               RootText() + "' ";
    }
    void GitInit()
    {
        Run(Git() + "init -q && printf '.tarnix\\n_tarnix\\n' >> '" + m_tGit.Sub("repo.git") +
            "/info/exclude' && " + Git() + "add -A && " + Git() +
            "-c user.name=t -c user.email=t@localhost commit -qm base");
    }
    // "git status --porcelain" sorted into new ("??"), edited (" M") and missing (" D") paths.
    void GitStatus(TPaths& added, TPaths& edited, TPaths& missing)
    {
        std::istringstream lines(Run(Git() + "status --porcelain -uall --no-renames"));
        for (std::string line; std::getline(lines, line);)
        {
            if (line.size() < 4)
                continue;
            const std::string code = line.substr(0, 2);
            const std::string path = "/" + line.substr(3);
            if (code == "??")
                added.push_back(path);
            else if (code == " M" || code == " T")
                edited.push_back(path);
            else if (code == " D")
                missing.push_back(path);
        }
        std::sort(added.begin(), added.end());
        std::sort(edited.begin(), edited.end());
        std::sort(missing.begin(), missing.end());
    }

    CTempDir m_tGit;                                  // holds the oracle's repository
    std::unique_ptr<VRW::CConsistencyCheck> m_pCheck; // the last analysis
    std::map<std::string, unsigned int> m_oFolders;   // controlled folders by path
};

} // namespace TARNIX::TEST
