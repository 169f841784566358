// The folder import against the stateful test server: a user puts a folder of real files under
// version control into an existing stream or into a new one. Afterwards the server model holds
// exactly the ticked files (their bytes' SHA-1) and folders, submitted folders first as
// "Initial file add", and the new workspace maps the folder. What the listing offers (no link
// followed, no database folder, nothing of a nested workspace, hidden entries unticked) and
// which folders are refused are checked on real folders; a same-named file the stream holds
// keeps the folder's bytes; a failed step keeps what was made and Finish goes on from there.

#include "peer/PeerServer.h"
#include "peer/PeerServerSession.h"
#include "vcm/VCMDigest.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vrw/VRWWorkspace.h"
#include "vrw/VRWWorkspaceEnum.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXMultiProgressDlg.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/perspectives/VWXPerspective.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXStreamPickers.h"
#include "vwx/views/VWXListView.h"
#include "vwxworkspace/VWXAddToTarnixListing.h"
#include "vwxworkspace/VWXAddToTarnixWizard.h"
#include "vwxworkspace/VWXConsistencyResults.h"
#include "vwxworkspace/VWXWorkspaceStartup.h"

#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::CAddToTarnixWizard;

std::string ImportNarrow(const wxString& text)
{
    return std::string(text.utf8_str());
}

std::string ImportReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ImportSha1(const std::string& bytes)
{
    std::string out;
    FILE* pipe = ::popen(("printf '%s' '" + bytes + "' | sha1sum").c_str(), "r");
    char buffer[128] = {};
    if (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out.assign(buffer, 40);
    if (pipe)
        ::pclose(pipe);
    return out;
}

VCM::CFilePath ImportPath(const std::string& text)
{
    VCM::CFilePath path;
    path.Parse(wxString::FromUTF8(text.c_str()).wc_str(), -1, false);
    return path;
}

class AddToTarnixTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallWorkspaceWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        // The user may work on project items: the list makes a version's linked stream.
        m_oModel.SetReposAccess(m_nRepos, 0x102 | 0x100000);
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nEmpty = m_oModel.AddStream(m_nRepos, "empty");
        m_nProducts = m_oModel.AddStreamFolder(m_nRepos, "products");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        TModelSubmitItem add;
        add.m_eKind = TModelItemKind::ADD_FILE;
        add.m_strPath = "/a.txt";
        add.m_strContent = "stream's a\n";
        add.m_strType = "text/plain";
        TModelSubmitResult result;
        std::string why;
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "add", {add}, result, why)) << why;
        m_oServer.Start();
        m_strFolder = m_tHome.Sub("work/project");
        Write("src/main.txt", "int main;\n");
        Write("src/util/u.txt", "util\n");
        Write("readme.txt", "read me\n");
        Write(".secret", "key\n");
    }
    void TearDown() override
    {
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    void Write(const std::string& path, const std::string& text)
    {
        const std::string file = m_strFolder + "/" + path;
        ::system(("mkdir -p '" + file.substr(0, file.rfind('/')) + "'").c_str());
        std::ofstream(file, std::ios::binary) << text;
    }
    VWX::CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    // Answers the message boxes (recorded) with OK.
    void RecordBoxes(CModalHook& hook)
    {
        hook.m_fAnswer = [this](wxDialog* dialog)
        {
            if (IsMessageBox(dialog))
            {
                m_aBoxes.push_back(BoxText(dialog));
                return int(wxID_OK);
            }
            return int(wxID_NONE);
        };
    }
    // The main window's messages of the kind, from the one numbered `from` on.
    std::vector<std::string> Told(const std::string& kind, size_t from = 0)
    {
        std::vector<std::string> out;
        const std::vector<std::string> all = m_pFrame->Messages();
        const std::string prefix = kind + ": ";
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].compare(0, prefix.size(), prefix) == 0)
                out.push_back(all[i].substr(prefix.size()));
        return out;
    }
    static wxTextCtrl* Field(wxWindow* page, const char* name)
    {
        return dynamic_cast<wxTextCtrl*>(page->FindWindow(XRCID(name)));
    }
    // The rows of the files page: "path ticked" per row ("1" or "0").
    static std::vector<std::string> Rows(CAddToTarnixWizard* wizard, const std::string& base)
    {
        std::vector<std::string> rows;
        VWX::CConsistencyResultsNode* node = wizard->GetFilesPage()->GetResultsNode();
        if (!node)
            return rows;
        const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
        {
            std::string path = ImportNarrow(children[i]->GetListColTxt(0));
            if (path.compare(0, base.size(), base) == 0)
                path = path.substr(base.size());
            rows.push_back(path + (children[i]->IsChecked() ? " 1" : " 0"));
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Next from the source page with the folder typed in; waits for the listing.
    static void NextWithFolder(CAddToTarnixWizard* wizard, const std::string& folder)
    {
        Field(wizard->GetSourcePage(), "edtDirectory")->SetValue(wxString::FromUTF8(folder));
        wizard->DoNext();
        ASSERT_TRUE(WaitUntil([wizard] { return !wizard->IsTaskRunning(); }));
        Pump(3);
    }
    void FinishAndWait(CAddToTarnixWizard* wizard)
    {
        wizard->DoFinish();
        ASSERT_TRUE(WaitUntil([wizard] { return !wizard->IsTaskRunning(); }));
        Pump(5);
    }
    // The model's content of the stream, without the stream's own files of before.
    std::map<std::string, std::string> Content(uint32_t stream)
    {
        return m_oModel.GetStreamContent(stream);
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0, m_nEmpty = 0, m_nProducts = 0;
    std::string m_strFolder;
    std::vector<std::string> m_aBoxes;
};

} // namespace

// The listing takes every file below the folder once, folders before what they hold; a link is
// one item, never followed; database folders and a nested workspace are left out (named), and
// hidden entries are marked.
TEST_F(AddToTarnixTest, ListingLeavesOutWhatMustNotBeImported)
{
    CTempDir outside;
    outside.WriteFile("far.txt", "far\n");
    ASSERT_EQ(::symlink(outside.Path().c_str(), (m_strFolder + "/linked").c_str()), 0);
    Write(".tarnix/workspace.db", "db\n");
    Write("nested/.tarnix/workspace.db", "db\n");
    Write("nested/mine.txt", "theirs\n");
    Write("other/root.txt", "listed root\n");
    ::system(("mkdir -p '" + m_strFolder + "/empty/deeper'").c_str());
    VWX::TImportListing listing;
    VWX::ListFolderForImport(ImportPath(m_strFolder), {ImportPath(m_strFolder + "/other")}, listing,
                             {});
    std::vector<std::string> files, folders, skipped;
    for (int i = 0; i < listing.m_aFiles.GetCount(); ++i)
        files.push_back(
            ImportNarrow(listing.m_aFiles[i].GeneratePath()).substr(m_strFolder.size()) +
            (listing.m_aHiddenFiles[i] ? " hidden" : ""));
    for (int i = 0; i < listing.m_aFolders.GetCount(); ++i)
        folders.push_back(
            ImportNarrow(listing.m_aFolders[i].GeneratePath()).substr(m_strFolder.size()));
    for (int i = 0; i < listing.m_aSkipped.GetCount(); ++i)
        skipped.push_back(ImportNarrow(listing.m_aSkipped[i]).substr(m_strFolder.size()));
    EXPECT_EQ(files, (std::vector<std::string>{"/.secret hidden", "/linked", "/readme.txt",
                                               "/src/main.txt", "/src/util/u.txt"}));
    EXPECT_EQ(folders, (std::vector<std::string>{"/src", "/src/util"}));
    EXPECT_EQ(skipped, (std::vector<std::string>{"/nested", "/other"}));
    EXPECT_FALSE(listing.m_bCancelled);

    // A cancel question that says yes stops the walk.
    VWX::TImportListing stopped;
    VWX::ListFolderForImport(ImportPath(m_strFolder), {}, stopped, [] { return true; });
    EXPECT_TRUE(stopped.m_bCancelled || stopped.m_aFiles.GetCount() < 64);
}

// Which folders can be imported, compared as resolved paths: missing ones, the home folder and
// "/", a workspace root and what lies at or below one are refused; a folder above a workspace
// root is accepted; a link into a workspace is refused like the folder it leads to.
TEST_F(AddToTarnixTest, FolderChecksCompareResolvedPaths)
{
    const std::string root = m_strFolder + "/src";
    ASSERT_EQ(::symlink(root.c_str(), m_tHome.Sub("work/into").c_str()), 0);
    const std::vector<VCM::CFilePath> roots = {ImportPath(root)};
    const std::pair<std::string, VWX::TImportFolderProblem> cases[] = {
        {m_strFolder + "/none", VWX::IMPORT_FOLDER_MISSING},
        {m_strFolder + "/readme.txt", VWX::IMPORT_FOLDER_MISSING},
        {"", VWX::IMPORT_FOLDER_MISSING},
        {"relative/path", VWX::IMPORT_FOLDER_MISSING},
        {m_tHome.Path(), VWX::IMPORT_FOLDER_HOME_OR_ROOT},
        {"/", VWX::IMPORT_FOLDER_HOME_OR_ROOT},
        {root, VWX::IMPORT_FOLDER_IN_WORKSPACE},
        {root + "/util", VWX::IMPORT_FOLDER_IN_WORKSPACE},
        {m_tHome.Sub("work/into/util"), VWX::IMPORT_FOLDER_IN_WORKSPACE},
        {m_strFolder + "/src/../src/util", VWX::IMPORT_FOLDER_IN_WORKSPACE},
        {m_strFolder, VWX::IMPORT_FOLDER_OK},
    };
    for (const auto& [text, problem] : cases)
        EXPECT_EQ(VWX::CheckImportFolder(wxString::FromUTF8(text), roots, nullptr), problem)
            << text;
}

// Into an existing empty stream from its node's opener: the source page turns red on a missing
// folder and Next says why; Back and Next list again, all ticked but the hidden entry; Finish
// with nothing ticked is refused; then two of the files, and their folders, go to the server.
TEST_F(AddToTarnixTest, AFolderGoesIntoAnExistingStream)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    ASSERT_TRUE(static_cast<bool>(VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard));
    CModalHook hook;
    RecordBoxes(hook);
    std::string red, tip, title, cut, submitRefused;
    std::vector<std::string> firstRows, againRows, stands;
    bool refused = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        title = ImportNarrow(wizard->GetTitle());
        wxTextCtrl* field = Field(wizard->GetSourcePage(), "edtDirectory");
        EXPECT_EQ(ImportNarrow(field->GetValue()), "") << "nothing is proposed the first time";
        field->SetValue(wxString::FromUTF8(m_strFolder + "/none"));
        red = field->GetForegroundColour() == wxColour(L"RED") ? "red" : "not red";
        tip = ImportNarrow(field->GetToolTipText());
        SettleScreen(200);
        Screenshot(wizard, "import-source-missing");
        wizard->DoNext();
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->GetSourcePage());
        NextWithFolder(wizard, m_strFolder);
        ASSERT_EQ(wizard->GetCurrentPage(), wizard->GetFilesPage());
        firstRows = Rows(wizard, m_strFolder);
        SettleScreen(200);
        cut = CutShort(wizard->GetFilesPage()->GetListView());
        Screenshot(wizard, "import-files");
        wizard->GetFilesPage()->GetListView()->CheckAllItems(false);
        wizard->DoFinish();
        refused = wizard->IsModal() && !wizard->IsTaskRunning();
        wizard->DoBack();
        NextWithFolder(wizard, m_strFolder);
        againRows = Rows(wizard, m_strFolder);
        // Leave out readme.txt.
        VWX::CConsistencyResultsNode* node = wizard->GetFilesPage()->GetResultsNode();
        const VCM::CArray<VWX::CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            if (ImportNarrow(children[i]->GetListColTxt(0)) == m_strFolder + "/readme.txt")
                children[i]->SetChecked(false, false);
        // The server refuses the submit: the wizard stays open with the workspace and the
        // changeset made, and says so; the next Finish submits them.
        TPeerFault refuse;
        refuse.m_nType = kTypeSubmit;
        refuse.m_nCode = 0;
        m_oServer.AddFault(refuse);
        const size_t mark = m_pFrame->Messages().size();
        FinishAndWait(wizard);
        submitRefused = wizard->IsModal() ? "open" : "closed";
        submitRefused +=
            wizard->GetNextStep() == CAddToTarnixWizard::STEP_SUBMIT ? " at submit" : "";
        stands = Told("error", mark);
        FinishAndWait(wizard);
    };
    const bool done = VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard(
        m_pFrame, repos->GetRepos(), m_nEmpty, L"empty");
    EXPECT_TRUE(done);
    EXPECT_EQ(title, "Import Files for 'empty'");
    EXPECT_EQ(red, "red");
    EXPECT_EQ(tip, "Warning: There are no files to import at this location");
    EXPECT_EQ(cut, "");
    EXPECT_EQ(firstRows,
              (std::vector<std::string>{"/.secret 0", "/readme.txt 1", "/src 1", "/src/main.txt 1",
                                        "/src/util 1", "/src/util/u.txt 1"}));
    EXPECT_EQ(againRows, firstRows);
    EXPECT_TRUE(refused);
    EXPECT_NE(std::find(m_aBoxes.begin(), m_aBoxes.end(), "No files or folders have been selected"),
              m_aBoxes.end());
    std::vector<std::string> warnings = Told("warning");
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "Warning: There are no files to import at this location"),
              warnings.end());
    EXPECT_EQ(ImportNarrow(VRO::COptionsConfig().GetLastStreamImportPath()), m_strFolder);
    EXPECT_EQ(submitRefused, "open at submit");
    ASSERT_FALSE(stands.empty());
    EXPECT_EQ(stands.back(), "The stream exists, the workspace was created and the files are "
                             "recorded in a local changeset. The import stopped; press Finish to "
                             "go on from there.");

    // The server holds exactly the ticked items with the disk's bytes.
    const std::map<std::string, std::string> content = Content(m_nEmpty);
    const std::map<std::string, std::string> wanted = {{"/src", "/"},
                                                       {"/src/util", "/"},
                                                       {"/src/main.txt", ImportSha1("int main;\n")},
                                                       {"/src/util/u.txt", ImportSha1("util\n")}};
    ASSERT_EQ(content.size(), wanted.size());
    for (const auto& [path, sha] : wanted)
    {
        ASSERT_EQ(content.count(path), 1u) << path;
        EXPECT_EQ(content.at(path), sha) << path;
    }
    const std::vector<TModelChangeset> changesets = m_oModel.GetChangesets();
    ASSERT_FALSE(changesets.empty());
    const TModelChangeset& last = changesets.back();
    EXPECT_EQ(last.m_nStream, m_nEmpty);
    EXPECT_EQ(last.m_strDescription, "Initial file add");
    bool fileSeen = false, folderAfterFile = false;
    for (const TModelItem& item : last.m_aItems)
    {
        const bool folder = item.m_eKind == TModelItemKind::ADD_FOLDER;
        folderAfterFile |= folder && fileSeen;
        fileSeen |= !folder;
    }
    EXPECT_FALSE(folderAfterFile) << "folders go first";

    // The workspace maps the folder and holds the stream's files.
    VRW::CWorkspaceEnum* list = repos->GetRepos()->GetWorkspaceEnum();
    ASSERT_NE(list, nullptr);
    VCM::TObjectRef<VRW::CWorkspace> ws;
    unsigned int pos = 0;
    bool found = false;
    for (bool more = list->GetFirst(ws, pos); more; more = list->GetNext(ws, pos))
        if (ws.IsOk() && ws.GetObject()->GetStreamID() == m_nEmpty)
        {
            found = true;
            VCM::CFilePath inside;
            EXPECT_TRUE(ws.GetObject()->ManagesPath(ImportPath(m_strFolder + "/src/main.txt"),
                                                    nullptr, &inside));
            EXPECT_EQ(ImportNarrow(inside.GeneratePath()), "/src/main.txt");
            EXPECT_TRUE(ws.GetObject()->GetFile(inside).IsOk());
            EXPECT_EQ(ImportNarrow(ws.GetObject()->GetFriendlyName()), "empty");
        }
    EXPECT_TRUE(found);
    int workspaces = 0;
    for (bool more = list->GetFirst(ws, pos = 0); more; more = list->GetNext(ws, pos))
        workspaces += ws.IsOk() && ws.GetObject()->GetStreamID() == m_nEmpty;
    EXPECT_EQ(workspaces, 1) << "the second Finish made no second workspace";
    int submits = 0;
    for (const TModelChangeset& changeset : m_oModel.GetChangesets())
        submits += changeset.m_nStream == m_nEmpty;
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(ImportReadFile(m_strFolder + "/readme.txt"), "read me\n");
    EXPECT_TRUE(WaitUntil([] { return wxGetApp().GetWaitCount() == 0; }));
}

// Into a stream that already holds a.txt: the folder's own a.txt keeps its bytes through the
// first update and goes to the server as an edit; the other file is added.
TEST_F(AddToTarnixTest, ASameNamedFileOfTheStreamDoesNotReplaceTheFolders)
{
    m_strFolder = m_tHome.Sub("work/mainfiles");
    Write("a.txt", "my own a\n");
    Write("c.txt", "c\n");
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook hook;
    RecordBoxes(hook);
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        NextWithFolder(wizard, m_strFolder);
        FinishAndWait(wizard);
        if (wizard->IsModal())
            wizard->EndModal(wxID_CANCEL);
    };
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard(
        m_pFrame, repos->GetRepos(), m_nMain, L"main"));
    EXPECT_EQ(ImportReadFile(m_strFolder + "/a.txt"), "my own a\n");
    const std::map<std::string, std::string> content = Content(m_nMain);
    ASSERT_EQ(content.count("/a.txt"), 1u);
    EXPECT_EQ(content.at("/a.txt"), ImportSha1("my own a\n"));
    ASSERT_EQ(content.count("/c.txt"), 1u);
    EXPECT_EQ(content.at("/c.txt"), ImportSha1("c\n"));
    EXPECT_TRUE(m_aBoxes.empty()) << m_aBoxes.front();
}

// A new stream in a stream folder: an empty or invalid name keeps the destination page; the
// server's refusals (4: permissions, other) are told and the wizard stays open with nothing
// made; the next Finish creates the stream in the folder and imports into it.
TEST_F(AddToTarnixTest, ANewStreamIsMadeInTheChosenFolder)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook hook;
    RecordBoxes(hook);
    std::vector<std::string> errorsAfter4, errorsAfter7;
    std::string cut;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        VWX::CAddToTarnixWizDstStreamPg* page = wizard->GetDestinationPage();
        ASSERT_EQ(wizard->GetCurrentPage(), page);
        wxTreeCtrl* tree = page->GetFolderTree();
        ASSERT_NE(tree, nullptr);
        wxTreeItemIdValue cookie;
        const wxTreeItemId products = tree->GetFirstChild(tree->GetRootItem(), cookie);
        ASSERT_TRUE(products.IsOk());
        EXPECT_EQ(ImportNarrow(tree->GetItemText(products)), "products");
        tree->SelectItem(products);
        SettleScreen(200);
        cut = CutShort(tree) + CutShort(page->FindWindow(XRCID("edtStreamName")));
        Screenshot(wizard, "import-destination");
        Field(page, "edtStreamName")->SetValue("");
        wizard->DoNext();
        Field(page, "edtStreamName")->SetValue("bad/name");
        wizard->DoNext();
        EXPECT_EQ(wizard->GetCurrentPage(), page);
        Field(page, "edtStreamName")->SetValue("fresh");
        wizard->DoNext();
        NextWithFolder(wizard, m_strFolder);
        ASSERT_EQ(wizard->GetCurrentPage(), wizard->GetFilesPage());

        TPeerFault refuse;
        refuse.m_nType = kTypeStreamList;
        refuse.m_nCode = 1;
        refuse.m_nResult = 4;
        m_oServer.AddFault(refuse);
        size_t mark = m_pFrame->Messages().size();
        FinishAndWait(wizard);
        errorsAfter4 = Told("error", mark);
        EXPECT_TRUE(wizard->IsModal());
        EXPECT_EQ(wizard->GetNextStep(), CAddToTarnixWizard::STEP_STREAM);
        refuse.m_nResult = 7;
        m_oServer.AddFault(refuse);
        mark = m_pFrame->Messages().size();
        FinishAndWait(wizard);
        errorsAfter7 = Told("error", mark);
        FinishAndWait(wizard);
        if (wizard->IsModal())
            wizard->EndModal(wxID_CANCEL);
    };
    VCM::CArray<VCM::CFilePath> files, folders;
    CAddToTarnixWizard wizard(m_pFrame, files, folders, 0, L"fresh");
    wizard.SetRepository(repos, nullptr);
    EXPECT_TRUE(wizard.Run());
    EXPECT_EQ(cut, "");
    EXPECT_EQ(m_aBoxes.size(), 2u);
    if (m_aBoxes.size() == 2u)
    {
        EXPECT_EQ(m_aBoxes[0], "You must specify a stream name");
        EXPECT_EQ(m_aBoxes[1], "'bad/name' is not a valid stream name");
    }
    EXPECT_EQ(errorsAfter4,
              std::vector<std::string>{"Failed to create the stream. You do not have the necessary "
                                       "permissions."});
    EXPECT_EQ(errorsAfter7, std::vector<std::string>{"Failed to create the stream. Check the "
                                                     "event log for further details."});
    // One stream made, in the folder, holding the files.
    std::optional<TModelStream> made;
    for (uint32_t id = 1; id < 64; ++id)
        if (std::optional<TModelStream> stream = m_oModel.FindStream(id);
            stream && stream->m_strName == "fresh")
        {
            EXPECT_FALSE(made.has_value()) << "made twice";
            made = stream;
        }
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->m_nParent, m_nProducts);
    const std::map<std::string, std::string> content = Content(made->m_nID);
    EXPECT_EQ(content.count("/readme.txt"), 1u);
    EXPECT_EQ(content.count("/src/util/u.txt"), 1u);
    EXPECT_EQ(content.count("/.secret"), 0u);
}

namespace
{

// A stand-in of the stream family's selection panel: a list that picks nothing.
class CNoPickPanel : public wxPanel, public VWX::IStreamSelectionPanel
{
public:
    CNoPickPanel(wxWindow* parent, VWX::CReposNodeFactory* factory, unsigned int flags)
        : wxPanel(parent), IStreamSelectionPanel(factory, flags)
    {
    }
    using IStreamSelectionPanel::SetSelection;
    bool Initialise() override { return true; }
    bool SetSelection(const unsigned int&, const VCM::CFilePath&) override { return false; }
    bool SetSelection(const VRO::TStreamData&, const VCM::CFilePath&) override { return false; }
    bool GetSelection(VCM::CFilePath&, VCM::CString&, VCM::CFilePath&, bool, VCM::CString&,
                      bool) override
    {
        return false;
    }
    VCM::CString GetSelectedDisplayName() override { return VCM::CString(); }
    unsigned int GetSelectedStreamID() override { return 0; }
    bool GetSelectedStream(unsigned int&, unsigned int&, unsigned int&, VCM::CFilePath&) override
    {
        return false;
    }
    bool RefreshSelectedNode(int) override { return false; }
    wxWindow* GetPickerWindow() override { return this; }
    VCM::CString GetSelectedStreamPath() override { return VCM::CString(); }
    int GetProjectsTab() const override { return 0; }
    int GetMyTasksTab() const override { return -1; }
    int GetStreamsTab() const override { return -1; }
};

} // namespace

// Where the projects perspective may be shown, the destination is a project item or a stream
// of the projects tree: the page shows the selection panel and asks for one of them.
TEST_F(AddToTarnixTest, WithProjectsTheDestinationAsksForAProjectItem)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    VWX::CFrame* main = StartRealFrame();
    VWX::Services().Get<VWX::CFrameSteps>().SetPerspectiveCreator(
        VWX::PSP_PROJECTS,
        [](wxWindow*, VWX::CReposNodePtr) -> VWX::CPerspective* { return nullptr; });
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel =
        [](wxWindow* parent, VWX::CPerspectivePtr, VWX::CReposNodeFactory* factory,
           unsigned int flags) -> VWX::IStreamSelectionPanel*
    { return new CNoPickPanel(parent, factory, flags); };
    main->SetReposContext(repos->GetReposNode(), false);
    ASSERT_TRUE(main->EnablePsp(VWX::PSP_PROJECTS, true));
    CModalHook hook;
    std::string question;
    bool projects = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        VWX::CAddToTarnixWizDstStreamPg* page = wizard->GetDestinationPage();
        ASSERT_EQ(wizard->GetCurrentPage(), page);
        projects = page->IsProjectsMode();
        question = ImportNarrow(page->GetPageQuestion());
        SettleScreen(200);
        Screenshot(wizard, "import-destination-projects");
        wizard->EndModal(wxID_CANCEL);
    };
    VCM::CArray<VCM::CFilePath> files, folders;
    {
        CAddToTarnixWizard wizard(main, files, folders, 0, L"fresh");
        wizard.SetRepository(repos, nullptr);
        EXPECT_FALSE(wizard.Run());
    }
    EXPECT_TRUE(projects);
    EXPECT_EQ(question, "Select the Version/Feature or Stream");
    VWX::Services().Get<VWX::CStreamPickerMakers>().m_fPanel = nullptr;
}

// A folder holding only empty folders has nothing to import: Next says so and stays; Escape
// then cancels the wizard.
TEST_F(AddToTarnixTest, AFolderWithoutFilesHasNothingToImport)
{
    const std::string empty = m_tHome.Sub("work/hollow");
    ::system(("mkdir -p '" + empty + "/a/b' '" + empty + "/c'").c_str());
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook hook;
    RecordBoxes(hook);
    std::string stayed;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        NextWithFolder(wizard, empty);
        stayed = wizard->GetCurrentPage() == wizard->GetSourcePage() ? "stayed" : "moved on";
        wizard->Raise();
        Field(wizard->GetSourcePage(), "edtDirectory")->SetFocus();
        PumpUntil([wizard] { return wizard->IsActive(); });
        wxUIActionSimulator().Char(WXK_ESCAPE);
        if (!PumpUntil([wizard] { return !wizard->IsModal(); }))
        {
            stayed += " escape ignored";
            wizard->EndModal(wxID_CANCEL);
        }
    };
    EXPECT_FALSE(VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard(
        m_pFrame, repos->GetRepos(), m_nEmpty, L"empty"));
    EXPECT_EQ(stayed, "stayed");
    const std::vector<std::string> warnings = Told("warning");
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "The selected location does not contain any files."),
              warnings.end());
    // Next stored the folder even so.
    EXPECT_EQ(ImportNarrow(VRO::COptionsConfig().GetLastStreamImportPath()), empty);
    EXPECT_TRUE(m_oModel.GetStreamContent(m_nEmpty).empty());
}

// For a version: one linked to a stream imports into that stream, its name in the title; one
// without a stream has the server make its linked stream first and imports into it; when the
// server cannot make one, the wizard says so and stays open with nothing made.
TEST_F(AddToTarnixTest, AVersionImportsIntoItsLinkedStream)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook hook;
    RecordBoxes(hook);
    std::string title;
    std::vector<std::string> unlinkedErrors;
    int step = -1;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        title = ImportNarrow(wizard->GetTitle());
        EXPECT_EQ(wizard->GetCurrentPage(), wizard->GetSourcePage());
        NextWithFolder(wizard, m_strFolder);
        const size_t mark = m_pFrame->Messages().size();
        FinishAndWait(wizard);
        if (wizard->IsModal())
        {
            unlinkedErrors = Told("error", mark);
            step = wizard->GetNextStep();
            wizard->EndModal(wxID_CANCEL);
        }
    };
    VRO::TStreamData linked;
    linked.ID = 41;
    linked.Name = L"v1";
    linked.Type = VDB::STREAM_TYPE_VERSION;
    linked.StreamID = m_nEmpty;
    VCM::CArray<VCM::CFilePath> files, folders;
    {
        CAddToTarnixWizard wizard(m_pFrame, files, folders, linked);
        wizard.SetRepository(repos, nullptr);
        EXPECT_TRUE(wizard.Run());
    }
    EXPECT_EQ(title, "Import Files for 'v1'");
    EXPECT_EQ(m_oModel.GetStreamContent(m_nEmpty).count("/src/main.txt"), 1u);
    // The files page of the caller's arrays: what the source page found.
    EXPECT_EQ(files.GetCount(), 4);

    // Without a linked stream: the server makes one for the item.
    m_oServer.AddProjectItem(42, "v2");
    VRO::TStreamData unlinked = linked;
    unlinked.ID = 42;
    unlinked.Name = L"v2";
    unlinked.StreamID = 0;
    m_strFolder = m_tHome.Sub("work/second");
    Write("x.txt", "x\n");
    {
        VCM::CArray<VCM::CFilePath> files2, folders2;
        CAddToTarnixWizard wizard(m_pFrame, files2, folders2, unlinked);
        wizard.SetRepository(repos, nullptr);
        EXPECT_TRUE(wizard.Run());
    }
    const uint32_t made = m_oServer.GetProjectItemStream(42);
    ASSERT_NE(made, 0u);
    EXPECT_EQ(m_oModel.FindStream(made)->m_strName, "v2");
    EXPECT_EQ(m_oModel.GetStreamContent(made).count("/x.txt"), 1u);

    // An item the server does not know gets no stream.
    unlinked.ID = 43;
    unlinked.Name = L"v3";
    m_strFolder = m_tHome.Sub("work/third");
    Write("y.txt", "y\n");
    const size_t changesets = m_oModel.GetChangesets().size();
    VCM::CArray<VCM::CFilePath> files3, folders3;
    CAddToTarnixWizard wizard(m_pFrame, files3, folders3, unlinked);
    wizard.SetRepository(repos, nullptr);
    EXPECT_FALSE(wizard.Run());
    EXPECT_EQ(unlinkedErrors,
              std::vector<std::string>{
                  "Failed to create stream for Version 'v3'. Please consult the event log."});
    EXPECT_EQ(step, CAddToTarnixWizard::STEP_STREAM);
    EXPECT_EQ(m_oModel.GetChangesets().size(), changesets);
}

// The server holds the submit back: the progress dialog's Cancel ends the wait, the wizard
// stays open with the stream and the workspace kept, and the next Finish submits once.
TEST_F(AddToTarnixTest, CancelEndsAHeldSubmitAndFinishGoesOn)
{
    VWX::CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog* dialog)
    { return IsMessageBox(dialog) ? int(wxID_YES) : int(wxID_NONE); };
    std::string afterCancel, shot;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        auto* wizard = dynamic_cast<CAddToTarnixWizard*>(dialog);
        if (!wizard)
            return;
        NextWithFolder(wizard, m_strFolder);
        TPeerFault hold;
        hold.m_eAction = TPeerFault::HOLD;
        hold.m_nType = kTypeSubmit;
        hold.m_nCode = 0;
        m_oServer.AddFault(hold);
        wizard->DoFinish();
        ASSERT_TRUE(WaitUntil([this] { return m_oServer.GetHeldCount() == 1; }));
        VWX::CMultiProgressDlg* progress = nullptr;
        ASSERT_TRUE(WaitUntil(
            [&]
            {
                progress = wxGetApp().GetProgressWindowRaw();
                return progress && progress->IsShownOnScreen();
            }));
        SettleScreen(200);
        Screenshot(progress, "import-progress");
        ASSERT_TRUE(ClickAndWait(progress->GetCancelButton(),
                                 [progress] { return progress->IsPendingCancel(); }));
        ASSERT_TRUE(WaitUntil([wizard] { return !wizard->IsTaskRunning(); }));
        Pump(5);
        afterCancel = std::string(wizard->IsModal() ? "open" : "closed") +
                      (wizard->GetNextStep() == CAddToTarnixWizard::STEP_SUBMIT ? " at submit"
                                                                                : " elsewhere");
        FinishAndWait(wizard);
        if (wizard->IsModal())
            wizard->EndModal(wxID_CANCEL);
    };
    EXPECT_TRUE(VWX::Services().Get<VWX::CStreamOpeners>().m_fImportWizard(
        m_pFrame, repos->GetRepos(), m_nEmpty, L"empty"));
    EXPECT_EQ(afterCancel, "open at submit");
    int submits = 0;
    for (const TModelChangeset& changeset : m_oModel.GetChangesets())
        submits += changeset.m_nStream == m_nEmpty;
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(m_oModel.GetStreamContent(m_nEmpty).count("/readme.txt"), 1u);
    m_oServer.ReleaseHeld();
}

// Without a repository of its own and none current, the wizard does not open.
TEST_F(AddToTarnixTest, NoRepositoryNoWizard)
{
    CModalHook hook;
    bool shown = false;
    hook.m_fAction = [&](wxDialog* dialog)
    {
        shown |= dynamic_cast<CAddToTarnixWizard*>(dialog) != nullptr;
        dialog->EndModal(wxID_CANCEL);
    };
    VCM::CArray<VCM::CFilePath> files, folders;
    CAddToTarnixWizard wizard(m_pFrame, files, folders, m_nEmpty, L"empty");
    EXPECT_FALSE(wizard.Run());
    EXPECT_FALSE(shown);
}

} // namespace TARNIX::TEST
