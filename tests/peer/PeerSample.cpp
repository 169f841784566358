/*
 * Fills a model with a sample repository: accounts and rights, streams with a short history, an
 * issue type with three bugs, a project and reports. BuildSample does the work in one pass, and
 * its order matters because later steps use the IDs that earlier ones return. The helpers above it
 * build submit items, the form layout and the packed field values. A failed submit or issue action
 * ends the build with false, and what was made until then stays in the model.
 */
#include "peer/PeerSample.h"

#include "peer/PeerFrames.h"
#include "peer/PeerModel.h"
#include "peer/PeerReportDefs.h"
#include "peer/PeerReports.h"
#include "peer/PeerRepos.h"
#include "peer/PeerSampleProjects.h"
#include "peer/PeerSampleReports.h"

#include <ctime>
#include <iterator>
#include <utility>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

// Gives two sizer items, the label and then the control, which fill one row of the two-column grid
// in SampleBugLayout. Both texts go into the XML as they are, so they must already be valid
// markup.
std::string Row(const char* label, const std::string& object)
{
    return std::string("<object class=\"sizeritem\"><flag>wxALL|wxALIGN_CENTER_VERTICAL</flag>"
                       "<border>3</border><object class=\"wxStaticText\" name=\"lbl\"><label>") +
           label +
           "</label></object></object><object class=\"sizeritem\"><flag>wxGROW|wxALL</flag>"
           "<border>3</border>" +
           object + "</object>";
}

// An issue's field values as the client sends them: a property list of one text per field.
std::string Props(const std::vector<std::pair<uint32_t, std::string>>& values)
{
    CPeerWriter entries;
    for (const auto& [id, text] : values)
    {
        // The length counts the closing zero byte: the text Low is written with length 4. IDs and
        // lengths are cut to 16 bits, so a text has to stay below 65,535 bytes.
        entries.U16(static_cast<uint16_t>(id)).U16(static_cast<uint16_t>(text.size() + 1));
        entries.Bytes(text + std::string(1, '\0'));
    }
    const std::string body = entries.Get();
    // The size in front covers the entries only, not itself.
    return CPeerWriter().U16(static_cast<uint16_t>(body.size())).Get() + body;
}

TModelSubmitItem Folder(const std::string& path)
{
    TModelSubmitItem item;
    item.m_eKind = TModelItemKind::ADD_FOLDER;
    item.m_strPath = path;
    return item;
}

// Leaves the kind and the base revision at their defaults, as suits a new file; the edit helper in
// BuildSample sets both for an existing one.
TModelSubmitItem File(const std::string& path, const std::string& content)
{
    TModelSubmitItem item;
    item.m_strPath = path;
    item.m_strContent = content;
    item.m_strType = "text/plain";
    return item;
}

} // namespace

// The control names are the names of the fields BuildSample creates (Title, Severity,
// Description); rename one and the other has to follow. The Severity box lists no choices here,
// they are in the field's own values.
std::string SampleBugLayout()
{
    const std::string rows =
        Row("Title", "<object class=\"wxTextCtrl\" name=\"Title\"><size>320,-1</size></object>") +
        Row("Severity", "<object class=\"wxComboBox\" name=\"Severity\"><style>wxCB_READONLY"
                        "</style></object>") +
        Row("Description", "<object class=\"wxTextCtrl\" name=\"Description\"><style>"
                           "wxTE_MULTILINE</style><size>320,120</size></object>");
    // The panel is a grid of two columns, so the three rows fill six cells. Column numbers count
    // from 0: the growable column 1 is the one with the controls.
    return "<?xml version=\"1.0\"?>\n<resource version=\"2.3.0.1\" "
           "xmlns=\"http://www.wxwidgets.org/wxxrc\"><object class=\"wxPanel\" "
           "name=\"ID_DIALOG_BUG\"><object class=\"wxFlexGridSizer\"><cols>2</cols>"
           "<growablecols>1</growablecols>" +
           rows + "</object></object></resource>";
}

// Expects a model without this sample in it. The IDs in out are filled in as each object is made,
// so after a false return only those of the steps reached are set; why is handed to each call that
// can fail.
bool BuildSample(CPeerModel& model, const std::string& user, const std::string& password,
                 TSample& out, std::string& why)
{
    const uint32_t userID = model.AddUser(user, password);
    // The server-wide file and stream permissions: both accounts hold every right, so the
    // administrator may change them.
    TPeerRights global = {{userID, SAMPLE_GLOBAL_RIGHTS}};
    // When the sample is built for the evaluation account itself, that account exists already and
    // is in the list, so it isn't added a second time.
    if (user != SAMPLE_EVALUATION_USER)
        global.emplace_back(model.AddUser(SAMPLE_EVALUATION_USER, SAMPLE_EVALUATION_PASSWORD),
                            SAMPLE_GLOBAL_RIGHTS);
    // One list serves for both kinds: false sets the file permissions, true the stream
    // permissions.
    model.Repos().SetGlobal(false, global);
    model.Repos().SetGlobal(true, global);
    model.SetServerAccess(SAMPLE_SERVER_ACCESS);
    out.m_nRepos = model.AddRepos("Sample");
    model.SetReposAccess(out.m_nRepos, SAMPLE_ACCESS);
    out.m_nMain = model.AddStream(out.m_nRepos, "main");

    model.AddFileType({"application/generic", "", "*.bin", "b"});
    model.AddFileType({"text/plain", "", "*.txt", "ud"});
    model.AddFileType({"application/symlink", "", "", "sb"});

    // Some history on main: the first tree, an edit and an add, then another edit.
    TModelSubmitResult result;
    // The change numbers in the order of submitting, kept so that the times can be set once all
    // four exist.
    std::vector<uint32_t> history;
    // Each folder stands ahead of what it holds: /src before /src/lib, and both before their
    // files.
    if (!model.Submit(out.m_nMain, user, "The first tree",
                      {Folder("/docs"), Folder("/src"), Folder("/src/lib"),
                       File("/README.txt", "A sample repository to try the program on.\n"),
                       File("/docs/guide.txt", "How to build:\n  make\n"),
                       File("/src/main.txt", "int main() { return run(); }\n"),
                       File("/src/lib/run.txt", "int run() { return 0; }\n")},
                      result, why))
        return false;
    history.push_back(result.m_nChange);
    // Builds an edit from the file's whole new content, not from a difference. It has to run after
    // the submit that added the file, since it looks up the current revision.
    const auto edit = [&](uint32_t stream, const std::string& path, const std::string& content)
    {
        const std::optional<TModelFile> file = model.FindFileAt(stream, path);
        TModelSubmitItem item = File(path, content);
        item.m_eKind = TModelItemKind::EDIT_FILE;
        // The edit is based on the last revision in the file's list, or on 0 when the stream has
        // no such file.
        item.m_nBase = file ? file->m_aRevisions.back().m_nRevision : 0;
        return item;
    };
    // The edited guide repeats its first two lines and adds two, so a comparison with the first
    // revision shows only added lines.
    if (!model.Submit(out.m_nMain, user, "Build notes and a test",
                      {edit(out.m_nMain, "/docs/guide.txt",
                            "How to build:\n  make\nHow to test:\n"
                            "  make check\n"),
                       File("/src/lib/run_test.txt", "run() == 0\n")},
                      result, why))
        return false;
    history.push_back(result.m_nChange);
    if (!model.Submit(out.m_nMain, user, "run() says what it did",
                      {edit(out.m_nMain, "/src/lib/run.txt",
                            "int run() {\n  puts(\"ran\");\n  return 0;\n}\n")},
                      result, why))
        return false;
    history.push_back(result.m_nChange);

    // A child stream with a change of its own to merge back.
    out.m_nDev = model.AddStream(out.m_nRepos, "dev", out.m_nMain);
    if (!model.Submit(out.m_nDev, user, "A second guide page on dev",
                      {File("/docs/faq.txt", "Q: Where is the build?\nA: In build/.\n")}, result,
                      why))
        return false;
    history.push_back(result.m_nChange);
    // The history was made over the days before the sample, in its order, at working hours'
    // distances; what the user submits from now on carries the time it is stored.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // Seconds before now, oldest first, one for each submit above: 5 days 6:48 h, 3 days 2:20 h, 2
    // days 5:55 h and 1 day 0:40 h. The values must keep falling, or a later change would carry an
    // earlier time than the one before it.
    const int64_t ago[] = {(5 * 24 + 6) * 3600 + 48 * 60, (3 * 24 + 2) * 3600 + 20 * 60,
                           (2 * 24 + 5) * 3600 + 55 * 60, 24 * 3600 + 40 * 60};
    // Bounded by both lists: a fifth submit without a fifth distance would simply keep the time it
    // has.
    for (size_t i = 0; i < history.size() && i < std::size(ago); ++i)
        model.SetChangesetTime(history[i], now - ago[i]);
    model.StampChangesets(true);

    // A stream folder for the streams of releases: its properties hold the merge rules of the
    // streams made in it.
    out.m_nReleases = model.AddStreamFolder(out.m_nRepos, "releases");

    // The issue type Bug: Create opens it, Close closes it, Reopen opens it again.
    out.m_nBug = model.AddIssueType("Bug", "BUG-%d");
    // The states come first because each action names the states it leads from and to.
    const uint32_t open = model.AddIssueState(out.m_nBug, "Open");
    const uint32_t closed = model.AddIssueState(out.m_nBug, "Closed", false);
    // Leads from 0, no state yet, to Open. Its ID is kept because the bugs below are made through
    // this action.
    const uint32_t create = model.AddIssueAction(out.m_nBug, "Create", 0, open);
    model.AddIssueAction(out.m_nBug, "Close", open, closed);
    model.AddIssueAction(out.m_nBug, "Reopen", closed, open);
    // Runs once all three actions exist, so that each gets the same operators and end users. The
    // loop variable is a copy, so the change reaches the model only through
    // UpdateIssueActionRecord.
    for (TModelIssueAction action : model.GetIssueActions())
    {
        action.m_aOperators = {0};
        action.m_aEndUsers = {0xFFFFFFFFu, 0xFFFFFFFEu};
        model.UpdateIssueActionRecord(action);
    }
    const uint32_t title = model.AddIssueField(out.m_nBug, "Title", 0);
    TModelIssueField severity;
    severity.m_nType = out.m_nBug;
    severity.m_strName = severity.m_strLabel = "Severity";
    severity.m_nValueType = 3;
    // The choices are separated by semicolons. The default and the levels of the sample bugs below
    // are spelled as they are here.
    severity.m_strValues = "Low;Normal;High";
    severity.m_strDefault = "Normal";
    const uint32_t severityID = model.AddIssueField(severity);
    TModelIssueField description;
    description.m_nType = out.m_nBug;
    description.m_strName = description.m_strLabel = "Description";
    description.m_bMultiLine = true;
    const uint32_t descriptionID = model.AddIssueField(description);
    // Has to follow the fields, as the list of editable ones needs their IDs. Both states match
    // the type, so a closed bug can be edited as well as an open one.
    for (TModelIssueState state : model.GetIssueStates())
        if (state.m_nType == out.m_nBug)
        {
            state.m_aEditable = {title, severityID, descriptionID};
            model.StoreIssueState(state);
        }
    model.SetIssueTypeXRC(out.m_nBug, SampleBugLayout());
    // The lists of issues describe each bug by its title.
    for (TModelIssueType type : model.GetIssueTypes())
        if (type.m_nID == out.m_nBug)
        {
            type.m_nDisplayField = title;
            model.ModifyIssueType(type);
        }
    // One bug for each severity, as a title and a level.
    const std::pair<const char*, const char*> bugs[] = {
        {"The build stops at the first warning", "High"},
        {"The guide names an old folder", "Low"},
        {"run() prints nothing when it fails", "Normal"},
    };
    for (const auto& [text, level] : bugs)
    {
        TModelIssue issue;
        // Runs Create for each bug, so all three start in Open. Description is given no value, and
        // the returned issue isn't used further.
        if (!model.IssueAction(0, out.m_nBug, create, userID,
                               Props({{title, text}, {severityID, level}}), issue, why))
            return false;
    }

    // A project to plan in, and report templates of every category the wizard offers the
    // user, with their reports.
    AddSampleProject(model, out.m_nMain, out.m_nDev, userID);
    AddSampleReports(model, out.m_nBug);
    return true;
}

} // namespace TARNIX::TEST
