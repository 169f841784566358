#pragma once

#include "vcm/VCMString.h"

#include <cstdint>
#include <memory>

class wxFileConfig;

namespace TARNIX::VDB
{
// Line-ending convention of a workspace; its values belong to the workspace database.
enum TLineEnding : int;
} // namespace TARNIX::VDB

namespace TARNIX::VRO
{

// Kind of integration offered after an update or a merge; values belong to the integration
// objects.
enum TIntegType : int;

class CJournalFileConfig;

// The client options: one short-lived store over the local file "tarnix-clientrc" in the
// user's configuration folder (the toolkit's INI format).
//
// Groups of the file:
//   "/Options"                     every plain option, and the keyed options of the store
//   "/Options/GUI"                 change colours, compare styles, editor fonts, GUI theme
//   "/Options/ConsistencyWizard"   one key per consistency wizard page
//   "/FileFilters_<id>"            consistency filters of one workspace (id as signed 32-bit)
//   "/FileFilterSets/include", "/FileFilterSets/exclude"   named filter sets
// Flags are stored as 1 or 0 (any non-zero number reads as true), integers in decimal, texts
// as given. A missing file, group or key, or a value that is not a number, gives the
// option's built-in default.
//
// Lifecycle: the store reads the file once when made, serves reads and writes from that
// image, and on destruction writes back what it changed. The write-back rereads the file and
// replays only this store's changes onto it, so the options group and the GUI group (and
// stores alive at the same time) never overwrite each other's changes with stale values. A
// store that changed nothing leaves the file untouched.
class COptionsConfig
{
public:
    COptionsConfig();
    ~COptionsConfig();
    COptionsConfig(const COptionsConfig&) = delete;
    COptionsConfig& operator=(const COptionsConfig&) = delete;

    // Name of the GUI group below "/Options" for every store made afterwards (null: empty);
    // also the sub path of the external-application settings.
    static void SetGUIPath(const wchar_t* name);

    // Fetch counts; a fetch-all flag makes list requests ask for every record.
    bool IsFetchAllChangesets() const;
    void SetFetchAllChangesets(bool value);
    uint32_t FetchChangesetCount() const;
    void SetFetchChangesetCount(uint32_t value);
    bool IsFetchAllIssues() const;
    void SetFetchAllIssues(bool value);
    uint32_t FetchIssueCount() const;
    void SetFetchIssueCount(uint32_t value);
    bool IsFetchAllEvents() const;
    void SetFetchAllEvents(bool value);
    uint32_t FetchEventCount() const;
    void SetFetchEventCount(uint32_t value);
    bool IsFetchAllMessages() const;
    void SetFetchAllMessages(bool value);
    uint32_t FetchMessageCount() const;
    void SetFetchMessageCount(uint32_t value);
    bool IsFetchAllChanges() const;
    void SetFetchAllChanges(bool value);
    uint32_t FetchChangeCount() const;
    void SetFetchChangeCount(uint32_t value);

    // Submit, update, integration and consistency.
    bool GetAutoCheckConsistency() const;
    void SetAutoCheckConsistency(bool value);
    // A stored 0 reads as the default 0x3e.
    uint32_t GetConsistencyCheckFlags() const;
    void SetConsistencyCheckFlags(uint32_t value);
    bool GetPreSubmitUpdate() const;
    void SetPreSubmitUpdate(bool value);
    bool GetPostSubmitUpdate() const;
    void SetPostSubmitUpdate(bool value);
    bool GetRevertUnchanged() const;
    void SetRevertUnchanged(bool value);
    bool CheckItemsInChangesetDlg() const;
    void SetCheckItemsInChangesetDlg(bool value);
    bool PromptActiveIssueCreate() const;
    void SetPromptActiveIssueCreate(bool value);
    bool GetUpdatePreviews() const;
    void SetUpdatePreviews(bool value);
    bool GetAutoMerge() const;
    void SetAutoMerge(bool value);
    bool GetCreateNewChangeset() const;
    void SetCreateNewChangeset(bool value);
    bool GetKeepMergeChangesetDescription() const;
    void SetKeepMergeChangesetDescription(bool value);
    TIntegType GetUpdateIntegType() const;
    void SetUpdateIntegType(TIntegType value);
    bool ShowUpdateIntegType() const;
    void SetShowUpdateIntegType(bool value);
    TIntegType GetIntegIntegType() const;
    void SetIntegIntegType(TIntegType value);
    bool ShowIntegIntegType() const;
    void SetShowIntegIntegType(bool value);
    bool ShouldSubmitFromSCC() const;
    void SetSubmitFromSCC(bool value);
    bool ShouldSubmitFromSCCDelete() const;
    void SetSubmitFromSCCDelete(bool value);

    // Workspaces and files.
    bool GetStoreWorkspaceInHomeDir() const;
    void SetStoreWorkspaceInHomeDir(bool value);
    bool GetMakeCheckInReadOnly() const;
    void SetMakeCheckInReadOnly(bool value);
    bool DownloadHistoricData() const;
    void SetDownloadHistoricData(bool value);
    bool GetMonitorWorkspaces() const;
    void SetMonitorWorkspaces(bool value);
    VDB::TLineEnding GetDefaultLineEnding() const;
    void SetDefaultLineEnding(VDB::TLineEnding value);
    bool ShowChangesCountInWS() const;
    void SetShowChangesCountInWS(bool value);
    bool ShowDeletedMappingItems() const;
    void SetShowDeletedMappingItems(bool value);
    bool GetDeleteWSFiles() const;
    bool SetDeleteWSFiles(bool value);
    bool GetDeleteWSParentFolders() const;
    bool SetDeleteWSParentFolders(bool value);
    bool GetWSMonAutoConnect() const;
    void SetWSMonAutoConnect(bool value);
    bool ReadEntireFileOnAdd() const;
    void SetReadEntireFileOnAdd(bool value);
    uint32_t FileAddBinaryTolerance() const;
    void SetFileAddBinaryTolerance(uint32_t value);
    bool SendDeltasForBigFiles() const;
    void SetSendDeltasForBigFiles(bool value);
    VCM::CString GetLastStreamImportPath() const;
    void SetLastStreamImportPath(const VCM::CString& value);
    VCM::CString GetSCCLastWorkspaceDir() const;
    void SetSCCLastWorkspaceDir(const VCM::CString& value);
    bool InitialisedWordMIMEApps() const;
    void SetInitialisedWordMIMEApps(bool value);

    // Views, tools, connection and diagnostics.
    bool ShowGroupsInMyIssues() const;
    void SetShowGroupsInMyIssues(bool value);
    bool ShowOpenProjectItems() const;
    void SetShowOpenProjectItems(bool value);
    bool ShowUnavailableMergePaths() const;
    void SetShowUnavailableMergePaths(bool value);
    bool FindSelected() const;
    void SetFindSelected(bool value);
    bool HideOnFind() const;
    void SetHideOnFind(bool value);
    int32_t GetCompareListOptions() const;
    bool SetCompareListOptions(int32_t value);
    bool GetCompareAutoLoad() const;
    bool SetCompareAutoLoad(bool value);
    bool GetShowLineNumbersInEditor() const;
    void SetShowLineNumbersInEditor(bool value);
    VCM::CString GetDisplayLineLength() const;
    void SetDisplayLineLength(const VCM::CString& value);
    bool GetDetectLineLength() const;
    void SetDetectLineLength(bool value);
    bool NoMethodCallTimeout() const;
    bool IgnoreProxyReferrals() const;
    bool NoBackgroundSync() const;
    uint32_t GetTraceMask() const;
    bool ShowInternalOperations() const;
    bool GetDebugDBAttaches() const;
    bool AllowMarkup() const;
    void SetAllowMarkup(bool value);
    VCM::CString GetFileMsgLimit() const;
    void SetFileMsgLimit(const VCM::CString& value);

private:
    // Options group ("/Options"): keys relative to the current path of the image.
    bool ReadFlag(const wchar_t* key, bool def) const;
    long ReadLong(const wchar_t* key, long def) const;
    VCM::CString ReadText(const wchar_t* key, const wchar_t* def) const;
    bool WriteFlag(const wchar_t* key, bool value);
    bool WriteLong(const wchar_t* key, long value);
    bool WriteText(const wchar_t* key, const VCM::CString& value);
    // GUI group: the key below m_strGUIGroup, whatever the image's current path is.
    VCM::CString GUIKey(const wchar_t* key) const;

    std::unique_ptr<CJournalFileConfig> m_pConfig; // image of the file; current path
                                                   // "/Options" except inside a path changer
    VCM::CString m_strGUIGroup;                    // "/Options/<GUI path>", fixed when made

    static VCM::CString s_strGUIPath; // GUI group name below "/Options"; "GUI" unless changed
};

} // namespace TARNIX::VRO
