#pragma once

// Every page of the two help books that a window of the program opens: the book, the chapter,
// the section (1: the chapter's own page, "ch<nn>.html"; n: "ch<nn>s<nn>.html"), the source
// file whose code asks CHelpDefsHelper (VWXHelpDefs.h) for it, and the window. The windows
// build their locations themselves; this table is what they must agree with (a test reads
// every call of the program's code against it) and what the books must hold (the books'
// tests read their pages against it).

namespace TARNIX
{

enum class THelpBook
{
    USER_GUIDE,  // "tarnix-user-guide"
    ADMIN_GUIDE, // "tarnix-admin-guide"
};

struct THelpTopic
{
    THelpBook m_eBook;
    int m_nChapter;          // at least 1
    int m_nSection;          // at least 1
    const char* m_pszFile;   // the file name, below src/, that asks for it
    const char* m_pszWindow; // the window (or page) whose Help opens it
};

inline constexpr THelpTopic s_aHelpTopics[] = {
    // The user guide.
    {THelpBook::USER_GUIDE, 1, 2, "VWXRegServerWizard.cpp", "register-server wizard"},
    {THelpBook::USER_GUIDE, 1, 5, "VWXReposImportWizard.cpp", "repository import wizard"},
    {THelpBook::USER_GUIDE, 2, 1, "VWXStreamTypePropSheet.cpp", "project item sheet"},
    {THelpBook::USER_GUIDE, 3, 2, "VWXMyTaskSelectionSheet.cpp", "task selection sheet"},
    {THelpBook::USER_GUIDE, 4, 6, "VWXFilePropSheet.cpp", "file property sheet"},
    {THelpBook::USER_GUIDE, 7, 3, "VWXDiffOptions.cpp", "diff options"},
    {THelpBook::USER_GUIDE, 11, 1, "VWXConsistencyWizard.cpp", "consistency check wizard"},
    {THelpBook::USER_GUIDE, 11, 3, "VWXConsistencyFilters.cpp", "consistency filters"},
    {THelpBook::USER_GUIDE, 11, 3, "VWXConsistencyFilterSets.cpp", "filter-set selection"},
    {THelpBook::USER_GUIDE, 11, 4, "VWXConsistencyPages.cpp", "consistency: new files"},
    {THelpBook::USER_GUIDE, 11, 5, "VWXConsistencyPages.cpp", "consistency: edited files"},
    {THelpBook::USER_GUIDE, 11, 6, "VWXConsistencyPages.cpp", "consistency: missing, renamed"},
    {THelpBook::USER_GUIDE, 11, 7, "VWXConsistencyPages.cpp", "consistency: unchanged files"},
    {THelpBook::USER_GUIDE, 11, 8, "VWXConsistencyPages.cpp", "consistency: read-only files"},
    {THelpBook::USER_GUIDE, 11, 9, "VWXConsistencyPages.cpp", "consistency: writable files"},
    {THelpBook::USER_GUIDE, 14, 1, "VWXOptionsPropSheet.cpp", "client options, general page"},
    {THelpBook::USER_GUIDE, 14, 1, "VWXMyTasksOptions.cpp", "My Tasks options"},
    {THelpBook::USER_GUIDE, 14, 2, "VWXOptionsPropSheet.cpp", "options: submit"},
    {THelpBook::USER_GUIDE, 14, 3, "VWXOptionsPropSheet.cpp", "options: integration"},
    {THelpBook::USER_GUIDE, 14, 4, "VWXOptionsPropSheet.cpp", "options: adding files"},
    {THelpBook::USER_GUIDE, 14, 5, "VWXDiffOptions.cpp", "merge options"},
    {THelpBook::USER_GUIDE, 14, 5, "VWXMIMEAppsPropSheet.cpp", "external applications sheet"},
    {THelpBook::USER_GUIDE, 14, 6, "VWXOptionsPropSheet.cpp", "options: fetch counts"},
    {THelpBook::USER_GUIDE, 14, 7, "VWXMIMEAppPages.cpp", "external application sheet"},
    {THelpBook::USER_GUIDE, 14, 7, "VWXOptionsPages.cpp", "options: file types, colours"},
    {THelpBook::USER_GUIDE, 14, 8, "VWXOptionsPages.cpp", "options: find"},
    {THelpBook::USER_GUIDE, 14, 9, "VWXOptionsPages.cpp", "options: windows"},
    {THelpBook::USER_GUIDE, 15, 1, "VWXWorkspacePropSheet.cpp", "workspace property sheet"},
    // The administration guide.
    {THelpBook::ADMIN_GUIDE, 1, 3, "VWXReposWizard.cpp", "repository wizard"},
    {THelpBook::ADMIN_GUIDE, 1, 5, "VWXReposPropSheet.cpp", "repository property sheet"},
    {THelpBook::ADMIN_GUIDE, 1, 6, "VWXAddToTarnixWizard.cpp", "import files for a project item"},
    {THelpBook::ADMIN_GUIDE, 2, 3, "VWXNewReleaseSheets.cpp", "new version sheet"},
    {THelpBook::ADMIN_GUIDE, 2, 4, "VWXNewReleaseSheets.cpp", "new release sheet"},
    {THelpBook::ADMIN_GUIDE, 2, 5, "VWXNewItemSheets.cpp", "new feature sheet"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueActionWizard.cpp", "issue action wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueFieldWizard.cpp", "issue field wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueStateWizard.cpp", "issue state wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueSubmitWizard.cpp", "submit issues wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueTypePropSheet.cpp", "issue type sheet"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueViewSheets.cpp", "issue view and folder sheets"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueViewWizards.cpp", "issue view and folder wizards"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXMergeIssuesWiz.cpp", "merge issues wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXNewIssueTypeWizard.cpp", "issue type wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueActionSheet.cpp", "issue action sheet"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXUserIssuePropSheet.cpp", "issue sheet"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "VWXIssueChangesetWizard.cpp", "issue changeset wizard"},
    {THelpBook::ADMIN_GUIDE, 3, 4, "VWXNewItemSheets.cpp", "new task sheet"},
    {THelpBook::ADMIN_GUIDE, 4, 2, "VWXStreamPropSheet.cpp", "stream property sheet"},
    {THelpBook::ADMIN_GUIDE, 4, 2, "VWXStreamWizard.cpp", "stream wizard of a stream"},
    {THelpBook::ADMIN_GUIDE, 4, 3, "VWXAddToTarnixWizard.cpp", "import files into a stream"},
    {THelpBook::ADMIN_GUIDE, 4, 6, "VWCOptions.cpp", "stream compare options"},
    {THelpBook::ADMIN_GUIDE, 4, 6, "VWCStreamSelector.cpp", "stream compare selection"},
    {THelpBook::ADMIN_GUIDE, 4, 9, "VWXStreamWizard.cpp", "stream wizard of a new stream"},
    {THelpBook::ADMIN_GUIDE, 4, 10, "VWXProjectSelectSheet.cpp", "select project item sheet"},
    {THelpBook::ADMIN_GUIDE, 5, 4, "VWXFeatureMergeWiz.cpp", "feature merge wizard"},
    {THelpBook::ADMIN_GUIDE, 5, 6, "VWXMergeWiz.cpp", "merge wizard between streams"},
    {THelpBook::ADMIN_GUIDE, 5, 7, "VWXMergeWiz.cpp", "merge wizard into a workspace"},
    {THelpBook::ADMIN_GUIDE, 6, 1, "VWXComponentWizard.cpp", "shared folder wizard"},
    {THelpBook::ADMIN_GUIDE, 6, 1, "VWXStreamWizard.cpp", "stream wizard, shared folder page"},
    {THelpBook::ADMIN_GUIDE, 7, 2, "VWXWzdGroup.cpp", "group wizard"},
    {THelpBook::ADMIN_GUIDE, 7, 3, "VWXWzdUser.cpp", "user wizard"},
    {THelpBook::ADMIN_GUIDE, 8, 2, "VWXNewPolicySetWizard.cpp", "policy set wizard"},
    {THelpBook::ADMIN_GUIDE, 8, 3, "VWXPolicyPropSheet.cpp", "policy set sheet"},
    {THelpBook::ADMIN_GUIDE, 9, 1, "VWXGlobalPropSheet.cpp", "global properties"},
    {THelpBook::ADMIN_GUIDE, 10, 2, "VWXMIMEPropSheet.cpp", "server file type sheet"},
    {THelpBook::ADMIN_GUIDE, 13, 2, "VWXEventLog.cpp", "event sheet"},
    {THelpBook::ADMIN_GUIDE, 14, 2, "VWXReportWizard.cpp", "report wizard"},
    {THelpBook::ADMIN_GUIDE, 14, 2, "VWXReportTemplateWizard.cpp", "report template wizard"},
    {THelpBook::ADMIN_GUIDE, 14, 4, "VWXReportFolderPropSheet.cpp", "report folder sheet"},
    {THelpBook::ADMIN_GUIDE, 14, 6, "VWXReportPropSheet.cpp", "report sheet"},
};

} // namespace TARNIX
