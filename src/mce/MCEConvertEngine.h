#pragma once

// Imports the history a provider offers into one repository: a stream folder for the
// provider, one stream per source stream, and every changeset of every stream replayed in a
// temporary workspace and submitted under the author and time it had in the other system.
//
// The caller calls EstablishActions once and then ProcessNextAction until it answers non-zero
// (2: every stream done; 1: switching streams failed). Changesets that fail are logged, what
// they left pending is reverted, and they are counted (GetFailedChangeCount), so a caller can
// tell a complete import from one with gaps.
//
// Temporary files live in one folder per engine, "tarnix-em-<pid>-<n>" under $TMP, $TEMP or
// /tmp, created anew with mode 0700 (never an existing one). Each stream's workspace root is
// a single component below it; roots are removed only when they lie below that folder.

#include "mce/MCEProvider.h"
#include "vcm/VCMArray.h"
#include "vcm/VCMList.h"
#include "vcm/VCMMap.h"
#include "vcm/VCMPtr.h"
#include "vcm/VCMRefCounted.h"
#include "vcm/VCMString.h"
#include "vrw/VRWWorkspacePtr.h"

#include <memory>

namespace TARNIX::VRM
{
class IConnectionProxyBase;
class CMultiProgressBarAuto;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{
class CReposView;
class CStreamEnum;
} // namespace TARNIX::VRO

namespace TARNIX::VRW
{
class CWorkspace;
class CWorkspaceEnum;
} // namespace TARNIX::VRW

namespace TARNIX::MCE
{

class CConvertEngine
{
public:
    // One stream to import, with its children's IDs and branch changes at the same index.
    struct TStreamEntry
    {
        CProvider::TStreamInfo m_oStream;
        VCM::CArray<unsigned int> m_aChildren;
        VCM::CArray<unsigned int> m_aChildBranches;
        bool m_bFirstChange = true; // the stream's first changeset was not asked for yet
    };

    // Installs the provider's log as the report hook of the view's connection proxy.
    CConvertEngine(VCM::TObjectInvokeRef<VRO::CReposView> view, CProvider* provider);
    ~CConvertEngine();
    CConvertEngine(const CConvertEngine&) = delete;
    CConvertEngine& operator=(const CConvertEngine&) = delete;

    bool EstablishActions();
    int ProcessNextAction();

    // Changesets whose replay failed so far.
    unsigned int GetFailedChangeCount() const { return m_nFailedChanges; }
    const VCM::CString& GetLastMessage() const { return m_strLastMessage; }
    const VCM::CString& GetTempFolder() const { return m_strTempFolder; }
    // The workspace of the current stream; empty between streams.
    VRW::CWorkspace* GetCurrentWorkspace() const { return m_oWorkspace.GetObject(); }
    // The repository stream created for a provider stream; 0 when none.
    unsigned int GetRepositoryStream(unsigned int providerStreamID) const;

    // Writes the text into the provider's log and the application log.
    template <typename... Args>
    void LogError(const wchar_t* format, const Args&... args)
    {
        Log(true, VCM::CString().Format(format, args...));
    }
    template <typename... Args>
    void LogInfo(const wchar_t* format, const Args&... args)
    {
        Log(false, VCM::CString().Format(format, args...));
    }
    // Into the provider's log only.
    template <typename... Args>
    void WriteProviderLog(const wchar_t* format, const Args&... args)
    {
        if (m_pProvider)
            m_pProvider->WriteLog(L"%s", VCM::CString().Format(format, args...).wc_str());
    }
    void WriteLogFailure(unsigned int result);
    static const wchar_t* FileResultText(unsigned int result);

    // The workspace root folder name for a stream name: the name itself when it is one plain
    // path item, else a form with every character that could leave the folder replaced.
    static VCM::CString RootNameFor(const VCM::CString& name);

private:
    void Log(bool error, const VCM::CString& text);
    VRM::IConnectionProxyBase* GetProxy() const;
    VRO::CStreamEnum* GetStreamEnum() const;
    VRW::CWorkspaceEnum* GetWorkspaceEnum() const;

    // Planning and streams.
    void ProcessStream(TStreamEntry* entry);
    int SwitchToNextStream();
    VCM::CString StreamName(const CProvider::TStreamInfo& stream) const;
    // 0 created (and mapped); otherwise the creation's result, or 0x100 when the created
    // stream's path has no ID.
    unsigned int CreateStream(const CProvider::TStreamInfo& stream, VCM::CString& path);
    int CheckChildCreation(unsigned int changeID);
    bool MakeTempFolder();
    void ClearCurrentWorkspace();
    CProvider::TStreamInfo* FindPendingStream(unsigned int providerStreamID);

    // Replay.
    int ProcessNextChange();
    int DoUpdate();
    // Integrates the workspace's pending changesets of its own stream.
    int DoIntegrate();
    int DoSubmit(CProvider::TChangeInfo& change, CProvider::TChangeItemInfo& item);
    // Reverts what the default changeset holds; false when the revert could not be committed.
    bool RevertPending();
    bool CheckStreamConsistency(unsigned int time);
    bool SynchronizeStreamCreation();
    bool FinaliseStreamChanges() { return CheckStreamConsistency(0); }

    VCM::TObjectInvokeRef<VRO::CReposView> m_oView;
    CProvider* m_pProvider;                        // not owned
    unsigned int m_nStreamCount = 0;               // as the provider reported
    unsigned int m_nChangesetCount = 0;            // as the provider reported
    unsigned int m_nProviderFolderID = 0;          // the repository folder of the imported streams
    VCM::TObjectRef<VRW::CWorkspace> m_oWorkspace; // of the current stream; empty between
    std::unique_ptr<VRW::CWorkspacePtr> m_pWorkspaceAttach; // keeps its database attached
    TStreamEntry* m_pCurrent = nullptr;                     // owned; null between streams
    VCM::CList<TStreamEntry*> m_lPending;             // owned entries, parents before children
    VCM::CMap<unsigned int, unsigned int> m_mStreams; // provider stream to repository stream
    std::unique_ptr<VRM::CMultiProgressBarAuto> m_pProgress; // made on the first switch
    VCM::CString m_strTempFolder;                            // empty until first needed
    VCM::CString m_strLastMessage;                           // of LogError or LogInfo
    unsigned int m_nFailedChanges = 0;                       // replays that failed
    bool m_bSwitchFailed = false;                            // a switch inside a replay failed
};

} // namespace TARNIX::MCE
