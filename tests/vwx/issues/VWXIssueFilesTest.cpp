// The attachments of an issue against the stateful test server: the files node's pending
// list (adds refused by a name of another case, data read back from the chosen file before
// anything was sent, a cancelled form sending nothing), the commit after the issue's save, the
// attachment dialog and its type proposal, and the list control and page.

#include "VWXIssuesFixture.h"

#include "common/TestTempDir.h"
#include "vdb/VDBMIMETable.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXListView.h"
#include "vwxissues/VWXIssueFileDlg.h"
#include "vwxissues/VWXIssueFileNodes.h"
#include "vwxissues/VWXIssueForm.h"
#include "vwxissues/VWXUserIssueFilesCtrl.h"
#include "vwxissues/VWXUserIssuePropSheet.h"

#include <wx/choice.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <sys/stat.h>

using namespace TARNIX;
using namespace TARNIX::TEST;
using namespace TARNIX::VWX;

namespace
{

// Fills the three members the type proposal is tested with and leaves the rest of the record at
// its defaults.
VDB::TMIMERecord Type(const wchar_t* type, const wchar_t* filters, const wchar_t* flags)
{
    VDB::TMIMERecord record;
    record.Type = type;
    record.Filters = filters;
    record.Flags = flags;
    return record;
}

TEST(IssueFileRulesTest, TheProposedTypeFollowsForcedThenFilterThenGeneralAndNeverDetectForBinary)
{
    // The order is part of the test: the general "text/any" stands ahead of the filtered "text/c",
    // so a search that took the first usable entry would give main.c the wrong type.
    const std::vector<VDB::TMIMERecord> types = {
        Type(L"text/any", L"", L"u"),          // filter-less, UTF-8
        Type(L"text/c", L"*.c,*.h", L"u"),     // filtered, UTF-8
        Type(L"text/detect", L"", L"A"),       // filter-less, detect
        Type(L"image/png", L"*.png", L"b"),    // filtered, binary
        Type(L"text/forced", L"*.cfg", L"fu"), // forced
        Type(L"link/sym", L"", L"su"),         // symbolic links are never proposed
    };
    // The encoding is passed in as already detected, so no file is needed. An empty expected text
    // means that no type is proposed. For latin.txt the UTF-8 type does not fit the detected
    // encoding, and the detecting type takes it.
    struct TCase
    {
        const wchar_t* name;
        VFH::TEncoding detected;
        const char* expected;
    } cases[] = {
        {L"main.c", VFH::ENC_UTF8, "text/c"}, // the filter beats the earlier general type
        {L"notes.txt", VFH::ENC_UTF8, "text/any"},
        {L"app.cfg", VFH::ENC_UTF8, "text/forced"},
        {L"pic.png", VFH::ENC_BINARY, "image/png"},
        {L"blob.dat", VFH::ENC_BINARY, ""}, // detect never takes a binary file
        {L"latin.txt", VFH::ENC_ISO8859, "text/detect"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Str(ProposeIssueFileType(types, c.name, c.detected)), c.expected) << Str(c.name);
}

TEST(IssueFileRulesTest, ATemporaryCopyTakesOnlyAPlainExtensionOfTheName)
{
    // The text after the last dot counts and its case is kept: "a.tar.GZ" gives "GZ". A slash,
    // blank or semicolon in it drops the whole extension instead of being cut out, and so does a
    // length above 16, as the two long names show on either side of the limit.
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"report.pdf", "pdf"},
        {L"a.tar.GZ", "GZ"},
        {L"noext", ""},
        {L"x.../../etc/passwd", ""},
        {L"x.sh;rm -rf", ""},
        {L"x.abcdefghijklmnopq", ""}, // 17 characters
        {L"x.abcdefghijklmnop", "abcdefghijklmnop"},
        {L"trailing.", ""},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(Str(IssueFileRules::SafeExtension(name)), expected) << Str(name);
}

// Adds file types, one issue and a replaced file chooser to the issues fixture. A test names the
// file to choose in m_strChosen, sets the dialog's answer with AnswerDialog, and then calls the
// node or form method that opens the dialog.
class IssueFilesTest : public CIssuesTest
{
protected:
    void SetUp() override
    {
        CIssuesTest::SetUp();
        // The three types cover UTF-8 text, binary and UTF-16 text. They are added before Connect,
        // and the file names in the tests are picked so that the filters decide the proposal.
        m_oModel.AddFileType({"text/plain", "Text", "*.txt", "u", ""});
        m_oModel.AddFileType({"application/octet-stream", "Binary", "", "b", ""});
        m_oModel.AddFileType({"text/wide", "UTF-16 text", "*.u16", "U", ""});
        m_nIssue = AddIssue(m_nDefect, "with files", m_nAlice);
        ASSERT_NE(Connect(), nullptr);
        // Replaces the system's file dialog, which a script could not answer. Returning false
        // means the user cancelled, and an empty m_strChosen asks for that.
        VWX::Services().Get<VWX::CIssueFileDlgHooks>().m_fChooser =
            [this](wxWindow*, const VCM::CString&, VCM::CString& path)
        {
            if (m_strChosen.empty())
                return false;
            path = wxString::FromUTF8(m_strChosen);
            return true;
        };
    }
    void TearDown() override { CIssuesTest::TearDown(); }

    // The attachment dialog accepts what it proposed, or the name typed over it.
    void AnswerDialog(const std::string& name = std::string())
    {
        // The name is captured by value because the script runs later, when the dialog opens, and
        // its argument is gone by then.
        m_fScript = [name](wxDialog* dialog)
        {
            if (!name.empty())
                static_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtName")))
                    ->ChangeValue(wxString::FromUTF8(name));
            // Sends the button's own event to the dialog, with the button as its source, so the
            // dialog's normal OK handling runs with all its questions and refusals.
            wxCommandEvent click(wxEVT_BUTTON, XRCID("btnOK"));
            click.SetEventObject(dialog->FindWindow(XRCID("btnOK")));
            dialog->GetEventHandler()->ProcessEvent(click);
        };
    }
    // An owner of 0 stands for an issue that has not been saved yet; the real id is then given at
    // the commit. The result is null when no node could be had. The tests end the node's life with
    // Delete(), and must not use the pointer after that.
    CIssueFilesNode* NewFilesNode(unsigned int owner, bool readOnly = false)
    {
        CIssueFilesNodePtr node = m_pRepos->GetIssueFilesNode(owner, false, readOnly);
        return node.IsOk() ? node.GetNode() : nullptr;
    }
    // A copy of what the file model has logged so far, oldest first. A test can keep it and
    // compare it with a later one.
    std::vector<std::string> Transcript() { return m_oModel.IssueFiles().GetTranscript(); }

    CTempDir m_oDir;
    std::string m_strChosen;
    uint32_t m_nIssue = 0;
    std::function<bool(wxWindow*, const VCM::CString&, VCM::CString&)> m_fChooser =
        VWX::Services().Get<VWX::CIssueFileDlgHooks>().m_fChooser;
};

// Follows attachments of an issue without an id from the first add to the commit, and checks that
// the server hears nothing before that commit.
TEST_F(IssueFilesTest, PendingAddsAreRefusedByCaseReadBackLocallyAndSentWithTheIssueID)
{
    // This file belongs to the saved issue, not to the node with owner 0, so it is missing from
    // the rows below but is the first of the two files stored at the end.
    m_oModel.IssueFiles().Add({0, m_nIssue, "old.txt", "text/plain", "stored"});
    CIssueFilesNode* files = NewFilesNode(0);
    ASSERT_NE(files, nullptr);
    // Large enough to need several parts: the log line after the commit reads 2500 bytes in 3.
    std::string big(2500, 'x');
    m_strChosen = m_oDir.WriteFile("Notes.txt", big);
    AnswerDialog();
    ASSERT_TRUE(files->AddFile());
    EXPECT_EQ(Rows(*files), std::vector<std::string>({"Notes.txt|text/plain||"}));

    // Another case of a pending name is refused; the list stays as it was.
    m_strChosen = m_oDir.WriteFile("other.bin", std::string("\0\1\2", 3));
    AnswerDialog("NOTES.TXT");
    EXPECT_FALSE(files->AddFile());
    EXPECT_EQ(m_pFrame->Messages().back(),
              "warning: Failed to add attachment 'NOTES.TXT'. There is already an attachment "
              "with this name.");

    // Save As of the pending add gives the chosen file's bytes, before anything was sent.
    files->Refresh(0, true, false);
    auto* added = static_cast<CIssueFileNode*>(files->GetChildren()[0].GetNode());
    const std::string target = m_oDir.Sub("saved.txt");
    ASSERT_TRUE(added->SaveFileTo(wxString::FromUTF8(target)));
    EXPECT_EQ(CTempDir::ReadFile(target), big);

    // Deleted (pending), the name is free again.
    m_nAnswer = wxID_OK;
    ASSERT_TRUE(added->DeleteFile());
    AnswerDialog("NOTES.TXT");
    m_strChosen = m_oDir.WriteFile("notes2.txt", big);
    ASSERT_TRUE(files->AddFile());
    // The text after << is evaluated only when the check fails, and then the log has a first line,
    // so front() is never called on an empty list.
    EXPECT_TRUE(Transcript().empty()) << Transcript().front();

    ASSERT_TRUE(CommitIssueFiles(files, m_nIssue)) << ::testing::PrintToString(Transcript());
    std::vector<TModelIssueFile> stored = m_oModel.IssueFiles().GetFiles(m_nIssue);
    // Two files: "old.txt" from the start and "NOTES.TXT". The first "Notes.txt" was added and
    // deleted while pending and must leave no trace on the server.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].m_strName, "NOTES.TXT");
    EXPECT_EQ(stored[1].m_strContent, big);
    const std::vector<std::string> sent = Transcript();
    EXPECT_EQ(sent[0], "add NOTES.TXT to " + std::to_string(m_nIssue));
    EXPECT_EQ(sent[1], "upload " + std::to_string(stored[1].m_nID) + " 2500 in 3");
    // Nothing is left to send: a second commit sends nothing.
    ASSERT_TRUE(CommitIssueFiles(files, m_nIssue));
    EXPECT_EQ(Transcript().size(), sent.size() + 1); // the released list
    // The id is read before Delete(), because the pointer may not be used afterwards. The node
    // goes away later, while events are handled, hence the wait for the lookup to find nothing.
    const unsigned int node = files->GetID();
    files->Delete();
    EXPECT_TRUE(WaitUntil([&] { return CNode::FindNode(node) == nullptr; }));
}

// Leaves both kinds of pending change behind, an added file and a deleted one, and drops the node
// without a commit. The server must keep its one file.
TEST_F(IssueFilesTest, ACancelledFormSendsNothingAndAStoredAttachmentDownloads)
{
    const uint32_t id = m_oModel.IssueFiles().Add({0, m_nIssue, "log.txt", "text/plain", ""});
    m_oModel.IssueFiles().SetContent(id, "line one\nline two\n");
    CIssueFilesNode* files = NewFilesNode(m_nIssue);
    ASSERT_NE(files, nullptr);
    files->Refresh(0, true, false);
    ASSERT_EQ(Rows(*files), std::vector<std::string>({"log.txt|text/plain||"}));
    auto* stored = static_cast<CIssueFileNode*>(files->GetChildren()[0].GetNode());
    const std::string target = m_oDir.Sub("log-copy.txt");
    // This attachment has no local file, so saving it has to fetch the content; the download is
    // the one kind of request besides the release that the log may hold.
    ASSERT_TRUE(stored->SaveFileTo(wxString::FromUTF8(target)));
    EXPECT_EQ(CTempDir::ReadFile(target), "line one\nline two\n");

    m_strChosen = m_oDir.WriteFile("new.txt", "new");
    AnswerDialog();
    ASSERT_TRUE(files->AddFile());
    ASSERT_TRUE(stored->DeleteFile());
    const unsigned int node = files->GetID();
    files->Delete(); // the form closed with Cancel
    ASSERT_TRUE(WaitUntil([&] { return CNode::FindNode(node) == nullptr; }));
    // Waits for the release to arrive before the log is read, so that the loop sees everything the
    // closing node sent.
    ASSERT_TRUE(WaitUntil([&] { return Transcript().back() == "release"; }));
    for (const std::string& line : Transcript())
        EXPECT_TRUE(line.rfind("download", 0) == 0 || line == "release") << line;
    EXPECT_EQ(m_oModel.IssueFiles().GetFiles(m_nIssue).size(), 1u);
}

TEST_F(IssueFilesTest, TheDialogSkipsWithoutAFileAndAsksBeforeReplacingContents)
{
    m_strChosen.clear();
    {
        CIssueFileDlg cancelled(m_pFrame, m_pRepos->GetRepos());
        // Nothing is shown here: with no file chosen the dialog gives up before it opens, so no
        // script is needed to answer it.
        EXPECT_EQ(cancelled.ShowModal(), wxID_CANCEL); // the file choice was cancelled
    }
    VRO::TIssueFile file;
    file.ID = 4;
    file.Name = L"a.txt";
    file.MIMEType = L"text/plain";
    CIssueFileDlg edit(m_pFrame, m_pRepos->GetRepos(), file);
    EXPECT_EQ(edit.GetEscapeId(), XRCID("btnCancel"));
    m_strChosen = m_oDir.WriteFile("b.txt", "b");
    // Browsing for an existing attachment changes the path alone. The name stays "a.txt" and does
    // not become "b.txt".
    ASSERT_TRUE(edit.DoBrowse());
    EXPECT_EQ(Str(edit.GetFileName()), "a.txt");
    EXPECT_EQ(Str(edit.GetFilePath()), m_strChosen);
    m_nAnswer = wxID_CANCEL; // the replacement question
    AnswerDialog();
    // Wraps the script that AnswerDialog has just set. The capture copies it before the assignment
    // takes effect; calling m_fScript inside would call the wrapper itself. The first OK meets a
    // Cancel to the question and must leave the dialog open, the second meets an OK and closes it.
    m_fScript = [this, inner = m_fScript](wxDialog* dialog)
    {
        inner(dialog); // refused: stays open
        EXPECT_TRUE(dialog->IsModal());
        Screenshot(dialog, "IssueFileDlg");
        m_nAnswer = wxID_OK;
        inner(dialog);
    };
    EXPECT_EQ(edit.ShowModal(), wxID_OK);
    // One box for each press of OK: the refusal must not be remembered as an answer.
    ASSERT_EQ(m_aBoxes.size(), 2u);
    EXPECT_NE(m_aBoxes[0].find("replace the contents of the issue file 'a.txt'"),
              std::string::npos);
}

TEST_F(IssueFilesTest, TheReadOnlyListAndTheClassicPageShowTheAttachments)
{
    m_oModel.IssueFiles().Add({0, m_nIssue, "plan.txt", "text/plain", "x"});
    m_pFrame->SetClientSize(500, 300);
    auto* ctrl = new CUserIssueFilesCtrl(m_pFrame, m_pRepos, m_nIssue, true);
    m_pFrame->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_pFrame->GetSizer()->Add(ctrl, 1, wxEXPAND);
    m_pFrame->Layout();
    m_pFrame->Show();
    CListView* list = ctrl->GetListView();
    ASSERT_NE(list, nullptr);
    // The list is filled while events are handled, so its count is waited for rather than read at
    // once.
    ASSERT_TRUE(WaitUntil([&] { return list->GetItemCount() == 1; }));
    EXPECT_EQ(Str(list->GetItemText(0, 0)), "plan.txt");
    CIssueFilesNode* files = ctrl->GetFilesNode();
    ASSERT_NE(files, nullptr);
    // A read-only list still lets the user open and save a copy, but offers no command that would
    // change the attachments: new, properties and delete are off.
    EXPECT_FALSE(files->OnListUpdateUI(CMD_ISSUE_FILE_NEW));
    CNode* row = files->GetChildren()[0].GetNode();
    EXPECT_TRUE(row->OnListUpdateUI(CMD_ISSUE_FILE_OPEN));
    EXPECT_TRUE(row->OnListUpdateUI(CMD_ISSUE_FILE_SAVE_AS));
    EXPECT_FALSE(row->OnListUpdateUI(CMD_ISSUE_FILE_PROPERTIES));
    EXPECT_FALSE(row->OnListUpdateUI(CMD_ISSUE_FILE_DELETE));
    Screenshot(m_pFrame, "IssueFilesCtrl");
    // Saved without a change: nothing is sent.
    EXPECT_TRUE(ctrl->CommitPending(m_nIssue));
    for (const std::string& line : Transcript())
        EXPECT_EQ(line.rfind("add", 0), std::string::npos) << line;
    // The property sheet reaches the attachments through these two functions, one for the page and
    // one for the commit, so both must have been registered.
    EXPECT_TRUE(CUserIssuePropSheetPages::Get().m_fFiles);
    EXPECT_TRUE(CUserIssuePropSheetPages::Get().m_fCommitFiles);
}

// Saves a form twice with two pending files, the first of which the server refuses once. The first
// save must report the failure, and the second must send that file and not the other again.
TEST_F(IssueFilesTest, TheFormSendsItsAttachmentsAfterTheIssueAndKeepsWhatFailedForTheNextSave)
{
    // The "unknown" object is the resource format's placeholder for a control the program puts in
    // itself. The form has to find this name and place its attachments list there.
    m_oModel.SetIssueTypeXRC(
        m_nDefect,
        "<?xml version=\"1.0\"?>\n<resource version=\"2.3.0.1\" "
        "xmlns=\"http://www.wxwidgets.org/wxxrc\"><object class=\"wxPanel\" "
        "name=\"ID_DIALOG_DEFECT\"><object class=\"wxBoxSizer\"><orient>wxVERTICAL</orient>"
        "<object class=\"sizeritem\"><option>1</option><flag>wxGROW|wxALL</flag><border>5"
        "</border><object class=\"unknown\" name=\"ID_FOREIGN_FILES\"><size>300,150</size>"
        "</object></object></object></object></resource>");
    auto* form = new CUserIssueXRCPanel(m_pFrame, CPerspectivePtr(), L"Form", m_pRepos, m_nDefect,
                                        m_nAlice, m_nIssue, false, 0, nullptr);
    // The form goes before the factory whichever way the case ends, and so does its node,
    // which it deletes at idle time.
    struct TClose
    {
        CUserIssueXRCPanel* form;
        ~TClose()
        {
            // The node's id has to be read while the form still exists, since the control that
            // leads to it goes with the form. An id of 0 means there was no control or node, and
            // the wait ends at once.
            CIssueFilesNode* files =
                form->GetFilesCtrl() ? form->GetFilesCtrl()->GetFilesNode() : nullptr;
            const unsigned int node = files ? files->GetID() : 0;
            delete form;
            EXPECT_TRUE(WaitUntil([&] { return !node || CNode::FindNode(node) == nullptr; }, 10));
        }
    } close{form};
    ASSERT_TRUE(form->IsFormLoaded()) << Str(form->GetLayoutRefusal());
    ASSERT_NE(form->GetFilesCtrl(), nullptr);
    CIssueFilesNode* files = form->GetFilesCtrl()->GetFilesNode();
    ASSERT_NE(files, nullptr);
    m_strChosen = m_oDir.WriteFile("one.txt", "1");
    AnswerDialog();
    ASSERT_TRUE(files->AddFile());
    m_strChosen = m_oDir.WriteFile("two.txt", "2");
    AnswerDialog();
    ASSERT_TRUE(files->AddFile());
    // Refuses the next add, which is that of one.txt. The commit must go on after it: the single
    // file stored after the failed save is two.txt.
    m_oModel.IssueFiles().RefuseNext("add", 4);
    EXPECT_FALSE(form->SaveIssue());
    EXPECT_EQ(m_aBoxes.back(), "Failed to commit issue file changes");
    EXPECT_EQ(m_oModel.IssueFiles().GetFiles(m_nIssue).size(), 1u);
    // The second OK sends only the refused one.
    const size_t before = Transcript().size();
    // The log length taken before this save marks where its lines begin. The first must add
    // one.txt again, followed by its upload.
    EXPECT_TRUE(form->SaveIssue());
    const std::vector<std::string> sent = Transcript();
    // Makes sure the two lines exist before they are read by index; the third may not have arrived
    // yet and is checked only if it has.
    ASSERT_GE(sent.size(), before + 2) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[before], "add one.txt to " + std::to_string(m_nIssue));
    EXPECT_EQ(sent[before + 1].rfind("upload ", 0), 0u);
    if (sent.size() > before + 2)
    {
        EXPECT_EQ(sent[before + 2], "release"); // the list, released once all was sent
    }
    std::vector<std::string> names;
    for (const TModelIssueFile& file : m_oModel.IssueFiles().GetFiles(m_nIssue))
        names.push_back(file.m_strName + "=" + file.m_strContent);
    // Sorted because two.txt reached the server first and the order of storing is not what is
    // checked.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, std::vector<std::string>({"one.txt=1", "two.txt=2"}));
}

TEST_F(IssueFilesTest, TextLeavesInUtf8AsItsTypeReadsIt)
{
    CIssueFilesNode* files = NewFilesNode(m_nIssue);
    ASSERT_NE(files, nullptr);
    // "hé\n" in UTF-16 with its byte-order mark; the type proposed from the name reads it so.
    m_strChosen = m_oDir.WriteFile("wide.u16", std::string("\xFF\xFEh\0\xE9\0\n\0", 8));
    AnswerDialog();
    ASSERT_TRUE(files->AddFile());
    files->Refresh(0, true, false);
    EXPECT_EQ(Rows(*files), std::vector<std::string>({"wide.u16|text/wide||"}));
    ASSERT_TRUE(CommitIssueFiles(files, m_nIssue));
    const std::vector<TModelIssueFile> stored = m_oModel.IssueFiles().GetFiles(m_nIssue);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].m_strContent, "h\xC3\xA9\n");
    const unsigned int node = files->GetID();
    files->Delete();
    EXPECT_TRUE(WaitUntil([&] { return CNode::FindNode(node) == nullptr; }));
}

// Open hands a private copy to the editor (the maker records it; no program runs), and the
// Properties dialog is a real window driven by keys: Tab walks every control in order, arrows
// on buttons and fields change no setting, and Enter in the name field is OK.
TEST_F(IssueFilesTest, AnAttachmentOpensInTheEditorAndItsPropertiesChangeByKeys)
{
    const uint32_t id = m_oModel.IssueFiles().Add({0, m_nIssue, "notes.txt", "text/plain", ""});
    m_oModel.IssueFiles().SetContent(id, "alpha\n");
    struct TOpened
    {
        std::string title, path, content;
        unsigned int mode;
    };
    std::vector<TOpened> opened;
    // Takes the place of the editor and notes what it was asked to open. The copy is read and its
    // mode taken inside the call, while the file is sure to be there. Returning null means that no
    // window was made.
    VWX::Services().Get<VWX::CViewMakers>().m_fEditor =
        [&](const TEditorRequest& request) -> IWndDetail*
    {
        const std::string path = Str(request.m_strTip);
        // Zeroed first, so a failed stat gives mode 0 and the check for 0600 fails.
        struct stat info = {};
        stat(path.c_str(), &info);
        opened.push_back({Str(request.m_strTitle), path, CTempDir::ReadFile(path),
                          static_cast<unsigned int>(info.st_mode & 0777)});
        return nullptr;
    };
    CIssueFilesNode* files = NewFilesNode(m_nIssue);
    ASSERT_NE(files, nullptr);
    files->Refresh(0, true, false);
    ASSERT_EQ(files->GetChildren().GetSize(), 1);
    CNode* row = files->GetChildren()[0].GetNode();
    ASSERT_TRUE(row->OnListCmd(CMD_ISSUE_FILE_OPEN, CPerspectivePtr()));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].title, "notes.txt");
    EXPECT_EQ(opened[0].content, "alpha\n");
    // Readable and writable by the owner alone, because the copy may hold private content. The
    // name in the path must not contain the attachment's own, but the extension is kept.
    EXPECT_EQ(opened[0].mode, 0600u);
    EXPECT_EQ(opened[0].path.substr(opened[0].path.size() - 4), ".txt");
    EXPECT_EQ(opened[0].path.find("notes"), std::string::npos) << opened[0].path;

    std::vector<std::string> order;
    std::string typeBefore, typeAfter;
    m_fScript = [&](wxDialog* dialog)
    {
        // Simulated keys go to whichever window has the focus, so the dialog must be on screen and
        // the name field focused before the first one is sent.
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        dialog->Raise();
        auto* name = static_cast<wxTextCtrl*>(dialog->FindWindow(XRCID("edtName")));
        auto* type = static_cast<wxChoice*>(dialog->FindWindow(XRCID("cmbFileType")));
        ASSERT_NE(name, nullptr);
        ASSERT_NE(type, nullptr);
        name->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == name; }));
        typeBefore = Str(type->GetStringSelection());
        Screenshot(dialog, "IssueFileDlg-properties");
        wxUIActionSimulator keys;
        // Six rounds, one for each stop of Tab. A round notes where the focus is, tries the arrows
        // there, and moves on with Tab.
        for (int i = 0; i < 6; ++i)
        {
            wxWindow* at = wxWindow::FindFocus();
            // The choice's focus is on the toolkit's own button inside it, no window of ours.
            order.push_back(at ? Str(at->GetName()) : "(inside a control)");
            // The arrows are left out on the type choice, where changing the selection is their
            // proper effect. Everywhere else they must leave the type as it was, which the
            // comparison of typeBefore and typeAfter shows.
            if (at && at != type)
            {
                for (int arrow : {WXK_DOWN, WXK_UP, WXK_RIGHT})
                    keys.Char(arrow);
                Pump();
                // Arrows may move the focus among the buttons; the walk goes on from here.
                at->SetFocus();
                PumpUntil([&] { return wxWindow::FindFocus() == at; }, 60);
            }
            keys.Char(WXK_TAB);
            // Waits for the focus to move before the next round reads it. When it was inside the
            // choice, at is null and the wait lasts until a window of the dialog has it.
            PumpUntil([&] { return wxWindow::FindFocus() != at; }, 60);
        }
        typeAfter = Str(type->GetStringSelection());
        name->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == name; }));
        name->SelectAll();
        keys.Text("renamed.txt");
        // The typed keys arrive as events, so Enter is held back until the whole name is in the
        // field.
        ASSERT_TRUE(PumpUntil([&] { return name->GetValue() == L"renamed.txt"; }));
        keys.Char(WXK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    ASSERT_TRUE(row->OnListCmd(CMD_ISSUE_FILE_PROPERTIES, CPerspectivePtr()));
    EXPECT_EQ(order, (std::vector<std::string>{"edtName", "(inside a control)", "edtPath",
                                               "btnBrowse", "btnOK", "btnCancel"}));
    EXPECT_EQ(typeBefore, "text/plain");
    EXPECT_EQ(typeAfter, typeBefore);
    ASSERT_TRUE(CommitIssueFiles(files, m_nIssue));
    TModelIssueFile stored;
    // Looked up by the old id: the rename has to change the stored attachment itself, not add a
    // second one under the new name.
    ASSERT_TRUE(m_oModel.IssueFiles().Find(id, stored));
    EXPECT_EQ(stored.m_strName, "renamed.txt");
    EXPECT_EQ(stored.m_strType, "text/plain");
    const unsigned int node = files->GetID();
    files->Delete();
    EXPECT_TRUE(WaitUntil([&] { return CNode::FindNode(node) == nullptr; }));
}

} // namespace
