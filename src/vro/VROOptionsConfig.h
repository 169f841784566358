#pragma once

#include "vcm/VCMArray.h"
#include "vcm/VCMFilePath.h"
#include "vcm/VCMResources.h"
#include "vcm/VCMString.h"
#include "vro/VROColours.h"

#include <cstdint>
#include <memory>

class wxFileConfig;

namespace TARNIX::VDB
{
// Line-ending convention of a workspace; its values belong to the workspace database.
enum TLineEnding : int;
} // namespace TARNIX::VDB

namespace TARNIX::VRM
{
class IBaseDatabaseDirSource;
} // namespace TARNIX::VRM

namespace TARNIX::VRO
{

// Kind of integration offered after an update or a merge; values belong to the integration
// objects.
enum TIntegType : int;

class CJournalFileConfig;

// Separator of the find history entries.
constexpr wchar_t C_FIND_PALCEHOLDER = L'\x0001';

// Moves a configuration to another group for the length of a scope.
class COOptionsConfigPathChanger
{
public:
    // An empty path makes the root current.
    COOptionsConfigPathChanger(wxFileConfig& config, const VCM::CString& path);
    ~COOptionsConfigPathChanger();
    COOptionsConfigPathChanger(const COOptionsConfigPathChanger&) = delete;
    COOptionsConfigPathChanger& operator=(const COOptionsConfigPathChanger&) = delete;

    // "/FileFilterSets/include" or "/FileFilterSets/exclude".
    void SetFilterSetPath(bool include);

private:
    VCM::CString m_strSavedPath; // current path when the guard was made; restored at the end
    wxFileConfig& m_rConfig;     // the configuration moved (not owned)
};

// The client options: one short-lived store over the local file "tarnix-clientrc" in the
// user's configuration folder (VROUserFiles.h; the toolkit's INI format).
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

    // Colours, compare styles, editor fonts and theme of the GUI group. With custom false a
    // change colour is the one in force (the scheme's unless the scheme is custom); with
    // custom true it is the stored key.
    VCM::CString GetBeingChangedColour(bool custom) const;
    VCM::CString GetBeingChangedByOthersColour(bool custom) const;
    VCM::CString GetLockedByOthersColour(bool custom) const;
    VCM::CString GetConflictColour(bool custom) const;
    VCM::CString GetOutOfDateColour(bool custom) const;
    // The scheme's colours; false (colours untouched) for the custom scheme.
    bool GetChangeColours(TChangeColours& colours) const;
    void SetChangeColours(const TChangeColours& colours);
    TChangeColourScheme GetChangeColourScheme() const;
    bool SetChangeColourScheme(TChangeColourScheme scheme);
    // The scheme's styles in the caller's font, or the stored custom styles as they are; false
    // when custom styles are chosen but cannot all be read (Default in the caller's font).
    bool GetCompareFonts(TCompareFonts& fonts, int style, int weight, const VCM::CString& face,
                         bool underlined) const;
    bool SetCompareFonts(const TCompareFonts& fonts);
    TFontsScheme GetCompareFontsScheme() const;
    bool SetCompareFontsScheme(TFontsScheme scheme);
    bool GetEditorFont(bool monospaced, CFont& font) const;
    bool SetEditorFont(bool monospaced, const CFont& font);
    VCM::TGUITheme GetGUITheme() const;
    // Also moves the change-colour scheme and every file type's diff scheme with the theme,
    // unless the change colours are custom.
    void SetGUITheme(VCM::TGUITheme theme);

    // Window kinds of FloatWindowByDefault.
    enum TFloatingWnd
    {
        FLOAT_CHANGESET = 0,
        FLOAT_EDITOR = 1,
        FLOAT_DIFF = 2,
        FLOAT_MERGE = 3,
        FLOAT_HISTORY = 4,
        FLOAT_ANNOTATE = 5,
        FLOAT_ISSUE = 6,
        FLOAT_REPORT = 7,
        FLOAT_COMPARE = 8,
        FLOAT_COMPONENTS = 9,
        FLOAT_UNUSED = 10,
        FLOAT_OTHER = 11, // every window without a kind of its own; never floats
    };

    // Structured and derived options.
    // The base folder of the client's databases; chosen, created and stored when none is
    // stored. The empty text (with an error in the toolkit's log) when it can't be had.
    VCM::CString GetBaseDatabaseDir();
    void SetBaseDatabaseDir(const VCM::CString& folder);
    // The stored template of new workspace folders ("$" variables).
    VCM::CString GetDefaultWorkspaceDir() const;
    void SetDefaultWorkspaceDir(const VCM::CString& templ);
    // The recommended folder of a new workspace; streamPath runs from the workspace's stream
    // (item 0) to its outermost ancestor.
    VCM::CFilePath GetDefaultWorkspaceDir(const VCM::CString& repository,
                                          VCM::CArray<VCM::CString> streamPath) const;
    uint32_t GetCommandLineLength() const;
    static VCM::CString GetStringFromFilePaths(const VCM::CArray<VCM::CFilePath>& paths);
    static void GetFilePathsFromString(const VCM::CString& text,
                                       VCM::CArray<VCM::CFilePath>& paths);
    void GetConsistencyFilters(uint32_t workspace, bool include,
                               VCM::CArray<VCM::CFilePath>& paths);
    void SetConsistencyFilters(uint32_t workspace, bool include,
                               const VCM::CArray<VCM::CFilePath>& paths);
    void GetFilterSets(bool include, VCM::CArray<VCM::CString>& names,
                       VCM::CArray<VCM::CString>& values);
    void GetFilterSet(bool include, const VCM::CString& name, VCM::CArray<VCM::CFilePath>& paths);
    void AddFilterSet(bool include, const VCM::CString& name,
                      const VCM::CArray<VCM::CFilePath>& paths);
    void UpdateFilterSet(bool include, const VCM::CString& name, const VCM::CString& text);
    void DeleteFilterSet(bool include, const VCM::CString& name);
    void GetFindHistory(VCM::CArray<VCM::CString>& entries) const;
    void SetFindHistory(const VCM::CArray<VCM::CString>& entries);
    int32_t GetConsistencyWizResOpt(uint32_t page) const;
    void SetConsistencyWizResOpt(uint32_t page, int32_t resolution);
    bool FloatWindowByDefault(TFloatingWnd kind) const;
    static bool GetDefaultFloatParam(TFloatingWnd kind);
    void SetFloatWindowByDefault(TFloatingWnd kind, bool value);
    // Outputs whose part is not stored keep the caller's value.
    void GetPspLastRepository(uint32_t& server, uint32_t& repository) const;
    void SetPspLastRepository(uint32_t server, uint32_t repository);
    uint32_t GetLastCreatedWorkspaceStream(uint32_t server, uint32_t repository) const;
    void SetLastCreatedWorkspaceStream(uint32_t server, uint32_t repository, uint32_t stream);
    // "My Tasks" sections: the section is shown; count keeps the caller's value when none is
    // stored and is 0 for a hidden section when zeroWhenHidden.
    bool GetMyTasksWorkingTasks(int32_t& count, bool zeroWhenHidden) const;
    bool GetMyTasksAssignedTasks(int32_t& count, bool zeroWhenHidden) const;
    bool GetMyTasksGroupTasks(int32_t& count, bool zeroWhenHidden) const;
    bool GetMyTasksUpdateConflicts(int32_t& count, bool zeroWhenHidden) const;
    bool GetMyTasksPendingFeatures(int32_t& count, bool zeroWhenHidden) const;
    bool GetMyTasksPendingChanges(int32_t& count, bool zeroWhenHidden) const;
    void SetMyTasksWorkingTasks(bool shown, int32_t count);
    void SetMyTasksAssignedTasks(bool shown, int32_t count);
    void SetMyTasksGroupTasks(bool shown, int32_t count);
    void SetMyTasksUpdateConflicts(bool shown, int32_t count);
    void SetMyTasksPendingFeatures(bool shown, int32_t count);
    void SetMyTasksPendingChanges(bool shown, int32_t count);
    VCM::CString GetReposImportParamVal(const VCM::CString& provider, const VCM::CString& name,
                                        const VCM::CString& def) const;
    bool GetReposImportParamBool(const VCM::CString& provider, const VCM::CString& name,
                                 const VCM::CString& def) const;
    void SetReposImportParamVal(const VCM::CString& provider, const VCM::CString& name, bool value);
    void SetReposImportParamVal(const VCM::CString& provider, const VCM::CString& name,
                                const VCM::CString& value);
    // A literal text must reach the text form, not the flag form through pointer-to-bool.
    void SetReposImportParamVal(const VCM::CString& provider, const VCM::CString& name,
                                const wchar_t* value)
    {
        SetReposImportParamVal(provider, name, VCM::CString(value));
    }
    static VCM::CString GetLanguageVal() { return VCM::CString(L"en"); }

private:
    VCM::CString GetChangeColour(bool custom, const wchar_t* key, const wchar_t* def,
                                 int position) const;
    bool GetMyTasksSection(const wchar_t* key, int32_t& count, bool zeroWhenHidden) const;
    void SetMyTasksSection(const wchar_t* key, bool shown, int32_t count);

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

// The base database folder of the options, as the connection database asks for it
// (src/vro/VROBaseDatabaseDir.cpp); the core's hook file installs it. Never null.
VRM::IBaseDatabaseDirSource* GetOptionsBaseDatabaseDir();

} // namespace TARNIX::VRO
