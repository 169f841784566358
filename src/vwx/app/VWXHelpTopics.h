/*
 * Holds a constant table that ties windows to help pages, with no code that runs. Book, chapter,
 * section and anchor together say which location a window must ask for; file and window say who
 * asks; title and controls say what the page has to contain. The rows run through the user guide
 * and then the administration guide, each by rising chapter and section. Neither a page nor a file
 * is a unique key: several windows can share a page, and one file can ask for several pages. A
 * change to a window's Help call, title or listed controls therefore needs the same change in its
 * row.
 */
#pragma once

// Every page of the two help books that a window of the program opens: the book, the chapter,
// the section (1: the chapter's own page, "ch<nn>.html"; n: "ch<nn>s<nn>.html"), the anchor,
// the source file whose code asks CHelpDefsHelper (VWXHelpDefs.h) for it, the window, the
// window's title and its controls. The windows build their locations themselves; this table is
// what they must agree with (a test reads every call of the program's code against it) and what
// the books must hold: the page of each row names the window's title and each of its controls,
// so that Help never opens a page about another window (the books' tests read every page
// against it).

namespace TARNIX
{

// Selects which GetHelpFilePath overload a row corresponds to: the two take different chapter
// enumerations and put different book names in front. The enumeration is scoped, so a book cannot
// slip into one of the integer members that follow it in a row without a compile error.
enum class THelpBook
{
    // Chapters of these rows are values of TUserGuideChapter.
    USER_GUIDE,  // "tarnix-user-guide"
    // Chapters of these rows are values of TAdminGuideChapter.
    ADMIN_GUIDE, // "tarnix-admin-guide"
};

// A plain aggregate without constructors, which lets the table be a compile-time constant. Rows
// are filled by position, so the order of the members is part of the table's format: a member
// inserted in the middle shifts the values after it in each row. The pointers refer to string
// literals, which live as long as the program and must not be freed or written to.
struct THelpTopic
{
    // Needed to read the chapter: 7 is CHAPTER_DIFF in the user guide but
    // ADMIN_CHAPTER_USERS_AND_GROUPS in the administration guide.
    THelpBook m_eBook;
    // A plain number, so this header does not depend on CHelpDefsHelper. The chapters used in the
    // rows are those its two enumerations name; a row for a new chapter goes with a new enumerator
    // there. To rebuild a location through GetHelpFilePath, cast it to the enumeration of the
    // row's book.
    int m_nChapter;            // at least 1
    // Counts from 1 because section 1 has no part of its own in the page name: chapter 14 with
    // section 1 is "ch14.html", with section 2 "ch14s02.html". In the administration guide,
    // chapter 4 with section 10 is "ch04s10.html", without a padding zero.
    int m_nSection;            // at least 1
    // The "#" belongs to the value, because the location formatter appends the anchor unchanged.
    // Empty means the top of the page and must be "", not null. The text here is narrow while
    // locations are built from wide strings, so a comparison has to convert one side first.
    const char* m_pszAnchor;   // "#name" of an anchor on the page, or empty
    // Written without its directory, so it is matched against the last part of a path. It repeats
    // where one source file holds several pages: VWXConsistencyPages.cpp stands in the rows for
    // sections 4 to 9 of chapter 11, and the section tells them apart.
    const char* m_pszFile;     // the file name, below src/, that asks for it
    // A description for people, not text shown on the screen. It separates rows that share a
    // title: both "Merge Wizard" rows name VWXMergeWiz.cpp, but one is the wizard between streams
    // (section 6) and the other the wizard into a workspace (section 7).
    const char* m_pszWindow;   // the window (or page) whose Help opens it
    // May be only the beginning of a title, where the rest varies at run time: "Edit '" and
    // "Import Files for '" stop at the opening quote. Look for it inside the page's text instead
    // of comparing it with a whole title. An ampersand is a plain character here, as in "Diff &
    // Merge Options", whereas HTML source normally writes it as an entity.
    const char* m_pszTitle;    // its title as the page names it (its fixed words, never empty)
    // Split at each bar: "Name|Summary" gives the two names "Name" and "Summary". The bar has no
    // escape, so a name cannot contain one. An empty value, as for "Fetch counts", means no names,
    // and a splitter must not turn it into one empty name. Where a row serves two windows, the
    // second one's title is listed here too, such as "Issue View Folder Wizard" beside the title
    // "Issue View Wizard".
    const char* m_pszControls; // the controls the page names, "|" between them; may be empty
};

// Being inline, the table is one object shared by the sources that include it, and its length
// follows from the rows, so a loop over it needs no count. The compiler does not notice swapped
// values of the same type: chapter and section are both int, and the last five members are all
// const char*. Leaving out the last value would make it null, which is why a row without controls
// ends in "". Neighbouring literals are joined as they stand, so a break inside a name keeps its
// space: "Test " and "Connection" make "Test Connection".
inline constexpr THelpTopic s_aHelpTopics[] = {
    // The user guide.
    {THelpBook::USER_GUIDE, 1, 2, "#id374762", "VWXRegServerWizard.cpp", "register-server wizard",
     "Register Server",
     "Local Server|Shared Server|Server|Port|Connect automatically|Username|Password|Use SSL|Test "
     "Connection"},
    {THelpBook::USER_GUIDE, 1, 5, "", "VWXReposImportWizard.cpp", "repository import wizard",
     "Repository Import Wizard", "Write a log of the import"},
    {THelpBook::USER_GUIDE, 2, 1, "", "VWXStreamTypePropSheet.cpp", "project item sheet", "Edit '",
     "General|Stream|Folders|Parents|Children|History|Attachments"},
    {THelpBook::USER_GUIDE, 3, 2, "", "VWXMyTaskSelectionSheet.cpp", "task selection sheet",
     "Select Tasks", "My Tasks|Team Tasks|Create New Task"},
    {THelpBook::USER_GUIDE, 4, 6, "", "VWXFilePropSheet.cpp", "file property sheet",
     "Properties of '", "General|Security"},
    {THelpBook::USER_GUIDE, 7, 3, "", "VWXDiffOptions.cpp", "diff options", "Diff & Merge Options",
     "Options|Fonts|Find|Show line numbers|Ignore whitespace|Ignore case|Tab size"},
    {THelpBook::USER_GUIDE, 11, 1, "", "VWXConsistencyWizard.cpp", "consistency check wizard",
     "Check Consistency Wizard",
     "New files and folders|Files edited without being checked out|Missing files and "
     "folders|Checked-out files that are unchanged|Checked-out files that are read-only|Checked-in "
     "files that are writable|Quick check|Filters"},
    {THelpBook::USER_GUIDE, 11, 3, "", "VWXConsistencyFilters.cpp", "consistency filters",
     "Specify which Files to Include/Exclude", "Include Filters|Exclude Filters|Add Filter"},
    {THelpBook::USER_GUIDE, 11, 3, "", "VWXConsistencyFilterSets.cpp", "filter-set selection",
     "Load Filters", "Delete|Rename|Filters"},
    {THelpBook::USER_GUIDE, 11, 4, "", "VWXConsistencyPages.cpp", "consistency: new files",
     "New Files", "Check All|Uncheck All"},
    {THelpBook::USER_GUIDE, 11, 5, "", "VWXConsistencyPages.cpp", "consistency: edited files",
     "Modified Files", "Check All|Uncheck All"},
    {THelpBook::USER_GUIDE, 11, 6, "", "VWXConsistencyPages.cpp", "consistency: missing, renamed",
     "Missing Files", "Renamed Files|Check All|Uncheck All"},
    {THelpBook::USER_GUIDE, 11, 7, "", "VWXConsistencyPages.cpp", "consistency: unchanged files",
     "Unchanged Files", "Check All|Uncheck All"},
    {THelpBook::USER_GUIDE, 11, 8, "", "VWXConsistencyPages.cpp", "consistency: read-only files",
     "Read-Only Files", "Check All|Uncheck All"},
    {THelpBook::USER_GUIDE, 11, 9, "", "VWXConsistencyPages.cpp", "consistency: writable files",
     "Writable Files", "Check All|Uncheck All"},
    {THelpBook::USER_GUIDE, 14, 1, "", "VWXOptionsPropSheet.cpp", "client options, general page",
     "Tarnix Options",
     "Show the number of changes of each workspace|Show deleted items in workspaces|Preview "
     "updates before they are applied|Default folder of new workspaces|Workspace database folder"},
    {THelpBook::USER_GUIDE, 14, 1, "", "VWXMyTasksOptions.cpp", "My Tasks options",
     "My Tasks Options", "General"},
    {THelpBook::USER_GUIDE, 14, 2, "", "VWXOptionsPropSheet.cpp", "options: submit", "Submitting",
     "Check the workspace consistency before submitting|Update the workspace before "
     "submitting|Revert unchanged files|Update the workspace after submitting|Check all items in "
     "the changeset dialog"},
    {THelpBook::USER_GUIDE, 14, 3, "", "VWXOptionsPropSheet.cpp", "options: integration",
     "Updating",
     "Merge automatically where there are no conflicts|Create a new changeset for pending "
     "integrations"},
    {THelpBook::USER_GUIDE, 14, 4, "", "VWXOptionsPropSheet.cpp", "options: adding files",
     "Adding files", "Read the entire file to detect its type|Binary tolerance"},
    {THelpBook::USER_GUIDE, 14, 5, "", "VWXDiffOptions.cpp", "merge options", "File Type",
     "Options|Diff Fonts|Merge Fonts|Find"},
    {THelpBook::USER_GUIDE, 14, 5, "", "VWXMIMEAppsPropSheet.cpp", "external applications sheet",
     "Options", "General|Editors|New|Properties|Delete"},
    {THelpBook::USER_GUIDE, 14, 6, "", "VWXOptionsPropSheet.cpp", "options: fetch counts",
     "Fetch counts", ""},
    {THelpBook::USER_GUIDE, 14, 7, "", "VWXMIMEAppPages.cpp", "external application sheet",
     "File Type Application", "Name|Path|Params|Quotes|Default"},
    {THelpBook::USER_GUIDE, 14, 7, "", "VWXOptionsPages.cpp", "options: file types, colours",
     "Colours",
     "Scheme|Being changed by you|Being changed by others|Locked by others|In conflict|Out of "
     "date|Colour"},
    {THelpBook::USER_GUIDE, 14, 8, "", "VWXOptionsPages.cpp", "options: find", "Find",
     "Start with the selected text|Hide the find dialog when a match is found"},
    {THelpBook::USER_GUIDE, 14, 9, "", "VWXOptionsPages.cpp", "options: windows", "Windows",
     "Open these windows floating|Colour theme|Delete saved dialog and window settings"},
    {THelpBook::USER_GUIDE, 15, 1, "", "VWXWorkspacePropSheet.cpp", "workspace property sheet",
     "Workspace Details",
     "Stream|Workspace Path|Multi-Path|Name|Make checked-in files read-only|Store the workspace "
     "database in the home folder|Download historic revisions|Multi-user workspace|Monitor the "
     "workspace|Line Ending"},
    // The administration guide.
    {THelpBook::ADMIN_GUIDE, 1, 3, "", "VWXReposWizard.cpp", "repository wizard",
     "Repository Wizard", "Repository Name|Initial Project Name"},
    {THelpBook::ADMIN_GUIDE, 1, 5, "", "VWXReposPropSheet.cpp", "repository property sheet",
     "Properties of repository",
     "General|Stream Security|File Security|Custom Actions|Issue Requirements|Issue View "
     "Security|Report Security"},
    {THelpBook::ADMIN_GUIDE, 1, 6, "", "VWXAddToTarnixWizard.cpp",
     "import files for a project item", "Import Files for '",
     "Folder to import|Check All|Uncheck All|Stream name"},
    {THelpBook::ADMIN_GUIDE, 2, 3, "", "VWXNewReleaseSheets.cpp", "new version sheet",
     "New Version", "Name|Based On Version"},
    {THelpBook::ADMIN_GUIDE, 2, 4, "", "VWXNewReleaseSheets.cpp", "new release sheet",
     "New Release", "Name|Summary"},
    {THelpBook::ADMIN_GUIDE, 2, 5, "", "VWXNewItemSheets.cpp", "new feature sheet", "New Feature",
     "Name|Summary"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueActionWizard.cpp", "issue action wizard",
     "Issue Action Wizard",
     "Name|Label|A description is required when performing the action|Reject any associated "
     "changesets"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueFieldWizard.cpp", "issue field wizard",
     "Issue Field Wizard", "Name|Label|Value Type|Default Value|Maximum Number of Characters"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueStateWizard.cpp", "issue state wizard",
     "Issue State Wizard",
     "Name|Label|Image|Activation action|Issues in this state may be made active|Accept changes in "
     "this state"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueSubmitWizard.cpp", "submit issues wizard",
     "Submit Issues Wizard", "Activate an Issue|Edit Issue|Change User/Group|It took"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueTypePropSheet.cpp", "issue type sheet",
     "Properties of issue type",
     "General|Name|Reference Format|Child Issue Types|Child Creation Users"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueViewSheets.cpp", "issue view and folder sheets",
     "Properties of issue view", "Properties of folder|Name|Only include top level issues"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueViewWizards.cpp", "issue view and folder wizards",
     "Issue View Wizard", "Issue View Folder Wizard|Exclude all issues of this type from the view"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXMergeIssuesWiz.cpp", "merge issues wizard",
     "Merge Issues Wizard", "All issues|Selected issues|Issues of an issue view"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXNewIssueTypeWizard.cpp", "issue type wizard",
     "Issue Type Wizard", "Issue Type Name|Change Mapping|Change Values"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueActionSheet.cpp", "issue action sheet",
     "action sheet", "General|Description"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXUserIssuePropSheet.cpp", "issue sheet", "issue sheet",
     "Files|History"},
    {THelpBook::ADMIN_GUIDE, 3, 1, "", "VWXIssueChangesetWizard.cpp", "issue changeset wizard",
     "Issue Changeset Wizard", "Streams|Changesets"},
    {THelpBook::ADMIN_GUIDE, 3, 4, "", "VWXNewItemSheets.cpp", "new task sheet", "New Task",
     "Name|Summary"},
    {THelpBook::ADMIN_GUIDE, 4, 2, "", "VWXStreamPropSheet.cpp", "stream property sheet",
     "Properties of Stream", "General|Description|Stream Permissions|File Permissions|Merge Rules"},
    {THelpBook::ADMIN_GUIDE, 4, 2, "", "VWXStreamWizard.cpp", "stream wizard of a stream",
     "Stream Wizard", "Name|Description"},
    {THelpBook::ADMIN_GUIDE, 4, 3, "", "VWXAddToTarnixWizard.cpp", "import files into a stream",
     "Import Files for '", "Folder to import|Stream folder|New Folder"},
    {THelpBook::ADMIN_GUIDE, 4, 6, "", "VWCOptions.cpp", "stream compare options",
     "Comparer Options",
     "Load the comparison as soon as one side is chosen|Matching items|Changed items|Items on the "
     "left side only|Items on the right side only|Scheme"},
    {THelpBook::ADMIN_GUIDE, 4, 6, "", "VWCStreamSelector.cpp", "stream compare selection",
     "Stream Selector", "Latest changeset|Changeset"},
    {THelpBook::ADMIN_GUIDE, 4, 9, "", "VWXStreamWizard.cpp", "stream wizard of a new stream",
     "Stream Folder Wizard",
     "Stream Wizard|Create Empty Stream|Create from Stream|Start from the Latest Changeset|Start "
     "from Changeset"},
    {THelpBook::ADMIN_GUIDE, 4, 10, "", "VWXProjectSelectSheet.cpp", "select project item sheet",
     "Select Project Item", "General"},
    {THelpBook::ADMIN_GUIDE, 5, 4, "", "VWXFeatureMergeWiz.cpp", "feature merge wizard",
     "Feature Merge Wizard",
     "Merge all changes|Select the changesets to merge|Description|Preview"},
    {THelpBook::ADMIN_GUIDE, 5, 6, "", "VWXMergeWiz.cpp", "merge wizard between streams",
     "Merge Wizard",
     "All changes|Selected changes|Re-merge changes|Keep the changesets' descriptions|Allow "
     "baseless merges|Advanced"},
    {THelpBook::ADMIN_GUIDE, 5, 7, "", "VWXMergeWiz.cpp", "merge wizard into a workspace",
     "Merge Wizard",
     "All changes|Selected changes|Re-merge changes|Allow four-way merges|Accept four-way merge "
     "conflicts"},
    {THelpBook::ADMIN_GUIDE, 6, 1, "", "VWXComponentWizard.cpp", "shared folder wizard",
     "Add Shared Folder", "Update Shared Folder|New Folder"},
    {THelpBook::ADMIN_GUIDE, 6, 1, "", "VWXStreamWizard.cpp", "stream wizard, shared folder page",
     "Stream Wizard", "Remove Shared Folder Links"},
    {THelpBook::ADMIN_GUIDE, 7, 2, "", "VWXWzdGroup.cpp", "group wizard", "Group Wizard",
     "Group Name|Description"},
    {THelpBook::ADMIN_GUIDE, 7, 3, "", "VWXWzdUser.cpp", "user wizard", "User Wizard",
     "Username|E-Mail Address|Description|Password Authentication|Unix Password "
     "Authentication|Domain Authentication|Certificate Authentication|Disabled"},
    {THelpBook::ADMIN_GUIDE, 8, 2, "", "VWXNewPolicySetWizard.cpp", "policy set wizard",
     "Policyset Wizard", "Name|Description"},
    {THelpBook::ADMIN_GUIDE, 8, 3, "", "VWXPolicyPropSheet.cpp", "policy set sheet",
     "Properties of Policyset", "Policyset Details|Name|Description|Add|Delete"},
    {THelpBook::ADMIN_GUIDE, 9, 1, "", "VWXGlobalPropSheet.cpp", "global properties",
     "Tarnix Global Properties", "Stream Security|File Security|Custom Actions"},
    {THelpBook::ADMIN_GUIDE, 10, 2, "", "VWXMIMEPropSheet.cpp", "server file type sheet",
     "Properties of File Type", "New File Type|General|Flags|Description|File Pattern"},
    {THelpBook::ADMIN_GUIDE, 13, 2, "", "VWXEventLog.cpp", "event sheet", "Properties of Event",
     "Date & Time|Event Type|Message ID|User|Repository|Description"},
    {THelpBook::ADMIN_GUIDE, 14, 2, "", "VWXReportWizard.cpp", "report wizard", "Report Wizard",
     "Templates|Name|Description|Ask for an issue view when the report is generated|Use this issue "
     "view"},
    {THelpBook::ADMIN_GUIDE, 14, 2, "", "VWXReportTemplateWizard.cpp", "report template wizard",
     "Report Template Wizard", "Name|Category|Description|Parameter type"},
    {THelpBook::ADMIN_GUIDE, 14, 4, "", "VWXReportFolderPropSheet.cpp", "report folder sheet",
     "Properties of report folder", "Create new report folder|Name|Description"},
    {THelpBook::ADMIN_GUIDE, 14, 6, "", "VWXReportPropSheet.cpp", "report sheet",
     "Properties of report", "Name|File filter|Output type|Description"},
};

} // namespace TARNIX
