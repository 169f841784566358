// The commands of the Streams root, a stream's folders and its files that open the windows of
// other parts, against the stateful test server in a real Streams perspective: what each
// opens and with what, and the property sheets driven from the keyboard (Escape keeps the
// list as it was, Return takes the sheet and lists the folder again).

#include "peer/PeerServer.h"
#include "vdb/VDBMIMETable.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/controls/VWXNotebook.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/nodes/VWXStreamNodeFactory.h"
#include "vwx/services/VWXAnnotateOpener.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwxstreams/VWXStreamDelNodes.h"
#include "vwxstreams/VWXStreamFileNode.h"
#include "vwxstreams/VWXStreamFolderNode.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamRevision.h"
#include "vwxstreams/VWXStreamSearch.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsPsp.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/sizer.h>
#include <wx/uiaction.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Recorded and expected texts are compared as UTF-8 std::string, so expectations can be plain
// literals and gtest prints both sides readably when they differ.
std::string Utf8Text(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

// The model is filled first and then served, and the stream openers are replaced by lambdas that
// write a line into m_aOpened. A test connects with Connect, shows the perspective with Open where
// it needs one, sends a command to a node and compares the recorded lines. Content added later
// goes into the model behind the client's back, so a node can learn of it just by listing again.
class StreamWindowCommandsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // The recorders below are set after this call, so an opener registered here under the same
        // member cannot replace them. With the order swapped a command could open a real window
        // and leave m_aOpened empty.
        InstallStreamsWindows(VWX::Services());
        // These steps build on each other: the stream goes into the repository, and Submit names
        // alice, the main stream and the text/plain type. Afterwards main holds /a.txt and
        // /src/b.txt at revision 1, which the edits in later tests name as their base.
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.AddFileType({"text/plain", "", "*.txt", "ud"});
        Submit({Add("/src", TModelItemKind::ADD_FOLDER), Add("/a.txt", TModelItemKind::ADD_FILE),
                Add("/src/b.txt", TModelItemKind::ADD_FILE)});
        // The windows of other parts, recorded.
        VWX::Services().Get<VWX::CStreamOpeners>().m_fNewStream =
            [this](wxWindow*, VRO::CReposViewProxy* repos, unsigned int folderID, bool folder,
                   bool offer, bool& createdWorkspace)
        {
            // Folder 0 with the folder flag off and the offer on gives "new 0 stream offer". The
            // last part is written for a null repository, so an expected line without it also
            // proves that a repository was passed.
            Note("new " + std::to_string(folderID) + (folder ? " folder" : " stream") +
                 (offer ? " offer" : "") + (repos ? "" : " no repository"));
            // With m_bCreate off the recorder behaves like a cancelled wizard: it returns false
            // and the model stays as it was. With it on, the item is in the model before true is
            // returned, so the listing that follows the command can find it.
            createdWorkspace = false;
            if (!m_bCreate)
                return false;
            m_oModel.AddStream(m_nRepos, folder ? "made folder" : "made stream");
            return true;
        };
        VWX::Services().Get<VWX::CStreamOpeners>().m_fWorkspaceSheet =
            [this](wxWindow*, CReposNodeFactory* factory, unsigned int streamID,
                   const VCM::CFilePath& folder)
        {
            // GeneratePath gives an empty text for the stream's root here, so the slash is written
            // by hand: the root is recorded as "/" and the folder src as "/src".
            Note("workspace " + std::to_string(streamID) + " /" +
                 Utf8Text(folder.GeneratePath(L'/', false)) + (factory ? "" : " no factory"));
        };
        VWX::Services().Get<VWX::CStreamOpeners>().m_fCompare =
            [this](CPerspectivePtr, CReposNodeFactory*, const VCM::CString& key)
        { Note("compare " + Utf8Text(key)); };
        VWX::Services().Get<VWX::CViewMakers>().m_fComparePanel =
            [](wxWindow*, CPerspectivePtr, CReposNodeFactory*, const VCM::CString&,
               const VCM::CString&) { return static_cast<IWndDetail*>(nullptr); };
        // The server starts once the model has its user, stream and files, so the first client to
        // connect finds them all in place.
        m_oServer.Start();
    }
    void TearDown() override
    {
        // The windows go before the node factory is emptied, because the perspective was built on
        // one of that factory's nodes. The base class comes last, after everything that was set up
        // on top of it.
        ForgetStreamRevisionCopies();
        DestroyWindows();
        EmptyServerNodeFactory();
        // Connect stores a registration, which would otherwise still be there for the next test.
        // The loop asks for the first entry again on each pass, since the one it had before has
        // just been deleted.
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    static TModelSubmitItem Add(const char* path, TModelItemKind kind)
    {
        // Files being added get one line of text and the text/plain type, and every other kind
        // gets neither. A caller that builds an edit must therefore fill in content, type and base
        // revision itself, while a folder deletion can be used as it comes.
        TModelSubmitItem item;
        item.m_eKind = kind;
        item.m_strPath = path;
        item.m_strContent = kind == TModelItemKind::ADD_FILE ? "text\n" : "";
        item.m_strType = kind == TModelItemKind::ADD_FILE ? "text/plain" : "";
        return item;
    }
    void Submit(const std::vector<TModelSubmitItem>& items)
    {
        TModelSubmitResult result;
        std::string why;
        // A refused submit prints the model's reason. The fatal failure returns from this helper
        // alone, so the caller still runs its next statement.
        ASSERT_TRUE(m_oModel.Submit(m_nMain, "alice", "test", items, result, why)) << why;
    }
    void Note(const std::string& what) { m_aOpened.push_back(what); }
    CReposNodeFactory* Connect()
    {
        // The registration uses the port the server is listening on, so SetUp must have started
        // it. The result can be null when no repository is reached, which is why callers assert on
        // it before using it.
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        return ConnectFirstRepos(entry);
    }
    CStreamsPsp* Open(CReposNodeFactory* repos)
    {
        // The setting is written before the perspective is constructed, so it is already off
        // whichever step of building or populating reads it.
        CDlgConfig(L"StreamGettingStarted", 0, 0).Write(L"show", false);
        auto* psp = new CStreamsPsp(m_pFrame, repos->GetReposNode());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(psp->GetWxWnd(), 1, wxEXPAND);
        m_pFrame->SetSizer(sizer);
        psp->Populate();
        psp->GetWxWnd()->Show();
        // The frame gets its size, is shown and laid out before OnSize, so the perspective
        // arranges its panes from real dimensions. Pump then lets the pending paint and size
        // events run before a test touches the nodes.
        m_pFrame->SetSize(900, 600);
        m_pFrame->Show();
        m_pFrame->Layout();
        psp->OnSize();
        Pump();
        return psp;
    }
    // "name" of each child after a forced listing.
    static std::vector<std::string> Names(CNode* node)
    {
        // Several tests call Names for this refresh alone and drop the result: GetChildren()[0]
        // can be used just after the node's children have been listed. It must not be used to
        // prove that a command listed the folder again, because it does that itself; Kept is for
        // that.
        node->Refresh(0, true, false);
        std::vector<std::string> names;
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            names.push_back(Utf8Text(children[i]->GetTreeTxt()));
        return names;
    }
    // The whole name has to match, so looking for "made stream" is not satisfied by a longer name
    // that contains it.
    static bool Holds(const std::vector<std::string>& names, const std::string& name)
    {
        for (const std::string& each : names)
            if (each == name)
                return true;
        return false;
    }
    // The names of the node's children as they stand, nothing listed again.
    static std::vector<std::string> Kept(CNode* node)
    {
        // Nothing is refreshed here on purpose: the checks ask whether the command itself caused a
        // listing, and a refresh in this helper would make a cancelled sheet look like an accepted
        // one.
        std::vector<std::string> names;
        const VCM::CArray<CNodePtr>& children = node->GetChildren();
        for (int i = 0; i < children.GetSize(); ++i)
            names.push_back(Utf8Text(children[i]->GetTreeTxt()));
        return names;
    }

    CPeerModel m_oModel;
    // The server keeps working on the model above, so the model must be declared first: members
    // are constructed in this order and destroyed in the reverse one.
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0;
    std::vector<std::string> m_aOpened;
    bool m_bCreate = false; // the recorded stream wizard creates what it was asked for
};

TEST_F(StreamWindowCommandsTest, TheStreamsRootCreatesTopLevelStreamsAndFoldersAlsoOffline)
{
    // Offline the two create commands stay on (the wizard goes online itself).
    {
        // A factory made from two null pointers has no connection behind it. The inner scope ends
        // the node pointer and then the factory before the connected half of the test begins.
        // Command 20123 is off here, while a folder of a connected stream has it on in the next
        // test.
        CReposNodeFactory offline(nullptr, nullptr);
        CStreamsNodePtr streams = offline.GetStreamsNode();
        ASSERT_TRUE(streams.IsOk());
        EXPECT_TRUE(streams->OnTreeUpdateUI(CStreamsNode::CMD_CREATE_STREAM));
        EXPECT_TRUE(streams->OnTreeUpdateUI(CStreamsNode::CMD_CREATE_STREAM_FOLDER));
        EXPECT_FALSE(streams->OnTreeUpdateUI(CStreamsNode::CMD_SHOW_HIERARCHY));
        EXPECT_FALSE(streams->OnTreeUpdateUI(20123));
    }
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsNodePtr streams = repos->GetStreamsNode();
    EXPECT_EQ(Names(streams.GetNode()), std::vector<std::string>{"main"});
    struct TCase
    {
        unsigned int command;
        bool create;
        std::string opened;
        std::string listed; // the new top-level item, listed after the wizard made it
    };
    // The cancelled cases come first, while main is the one top-level stream. In the third case
    // the command records "new 0 stream offer", the recorder puts "made stream" into the model and
    // returns true, and the name must then turn up under the root. The stream command passes the
    // offer flag and the folder command does not.
    const TCase cases[] = {
        {CStreamsNode::CMD_CREATE_STREAM, false, "new 0 stream offer", ""},
        {CStreamsNode::CMD_CREATE_STREAM_FOLDER, false, "new 0 folder", ""},
        {CStreamsNode::CMD_CREATE_STREAM, true, "new 0 stream offer", "made stream"},
        {CStreamsNode::CMD_CREATE_STREAM_FOLDER, true, "new 0 folder", "made folder"},
    };
    for (const TCase& c : cases)
    {
        // The record is emptied for each case, so the comparison below also fails when a command
        // opens its window twice.
        m_aOpened.clear();
        m_bCreate = c.create;
        EXPECT_TRUE(streams->OnTreeCmd(c.command, CPerspectivePtr())) << c.opened;
        EXPECT_EQ(m_aOpened, std::vector<std::string>{c.opened});
        if (c.listed.empty())
            continue;
        // The root lists again once the command is over.
        EXPECT_TRUE(PumpUntil([&] { return Holds(Kept(streams.GetNode()), c.listed); }))
            << c.listed;
    }
}

TEST_F(StreamWindowCommandsTest, AFolderOpensTheWorkspaceSheetTheCompareAndTheSearchOfItsPath)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsPsp* psp = Open(repos);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    // The levels are listed from the top down: the root folder is taken from the listed stream,
    // and src from the listed root folder. The name check below guards the use of index 0.
    Names(main.GetNode());
    CStreamFolderNodePtr root(main->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    Names(root.GetNode());
    CStreamFolderNodePtr src(root->GetChildren()[0]);
    ASSERT_TRUE(src.IsOk());
    ASSERT_EQ(Utf8Text(src->GetTreeTxt()), "src");
    const std::string m = std::to_string(m_nMain);

    struct TCase
    {
        CStreamFolderNode* folder;
        std::string path;
        std::vector<std::string> opened; // by the workspace sheet and the compare
    };
    // The compare key is the stream's name, a backtick and the folder path, so the root gives
    // "main`" with nothing after the backtick and src gives "main`src". The workspace sheet gets
    // the stream's number instead of its name.
    const TCase cases[] = {
        {root.GetNode(), "", {"workspace " + m + " /", "compare main`"}},
        {src.GetNode(), "src", {"workspace " + m + " /src", "compare main`src"}},
    };
    for (const TCase& c : cases)
    {
        for (unsigned int id : {20123u, 20141u, 20164u, 20303u})
            EXPECT_TRUE(c.folder->OnTreeUpdateUI(id)) << id << " " << c.path;
        // The two commands below run in a fixed order, which the expected vector repeats:
        // workspace sheet first, compare second.
        m_aOpened.clear();
        EXPECT_TRUE(
            c.folder->OnTreeCmd(CStreamFolderNode::CMD_CREATE_WORKSPACE, CPerspectivePtr(psp)));
        EXPECT_TRUE(c.folder->OnTreeCmd(CStreamFolderNode::CMD_COMPARE, CPerspectivePtr(psp)));
        EXPECT_EQ(m_aOpened, c.opened) << c.path;
        // The search of the folder's files opens in the perspective, on the stream and the
        // folder.
        EXPECT_TRUE(
            c.folder->OnTreeCmd(CStreamFolderNode::CMD_FIND_IN_FILES, CPerspectivePtr(psp)));
        ASSERT_TRUE(
            PumpUntil([&] { return psp->GetDisplayNode().GetType() == NODE_STREAM_SEARCH; }))
            << c.path;
        // The wait above checked the node's type value; the cast checks its class as well before
        // its stream and folder are read.
        auto* search = dynamic_cast<CStreamSearchNode*>(psp->GetDisplayNode().GetNode());
        ASSERT_NE(search, nullptr);
        EXPECT_EQ(Utf8Text(search->GetStreamText()), "main");
        EXPECT_EQ(Utf8Text(search->GetFolder().GeneratePath(L'/', false)), c.path);
    }
    SettleScreen(300);
    Screenshot(m_pFrame, "stream_folder_find_in_files");
}

TEST_F(StreamWindowCommandsTest, PropertiesOfAFolderAndAFileEndFromTheKeyboard)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    Open(repos);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    Names(main.GetNode());
    CStreamFolderNodePtr root(main->GetRootFolderNode());
    ASSERT_TRUE(root.IsOk());
    Names(root.GetNode());
    CStreamFolderNodePtr src(root->GetChildren()[0]);
    ASSERT_TRUE(src.IsOk());
    Names(src.GetNode());
    CStreamFileNodePtr b(src->GetChildren()[0]);
    ASSERT_TRUE(b.IsOk());
    ASSERT_EQ(Utf8Text(b->GetTreeTxt()), "b.txt");
    EXPECT_TRUE(b->OnTreeUpdateUI(CMD_FILE_PROPERTIES));

    // Each sheet meets a file added on the server meanwhile: the folder that holds the node
    // shows it only once the sheet ended with OK.
    struct TCase
    {
        const char* what;
        CNode* node;
        CNode* parent;
        const char* added;
        long key;
        bool listed;
    };
    // Each case adds a file of its own, so a name listed by an earlier case cannot satisfy a later
    // one. The parent is the node expected to be listed again: the root for the folder src, and
    // src for the file b.txt. Each Escape comes before the Return on the same node.
    const TCase cases[] = {
        {"folder cancelled", src.GetNode(), root.GetNode(), "/c1.txt", WXK_ESCAPE, false},
        {"folder taken", src.GetNode(), root.GetNode(), "/c2.txt", WXK_RETURN, true},
        {"file cancelled", b.GetNode(), src.GetNode(), "/src/d1.txt", WXK_ESCAPE, false},
        {"file taken", b.GetNode(), src.GetNode(), "/src/d2.txt", WXK_RETURN, true},
    };
    for (const TCase& c : cases)
    {
        std::vector<std::string> titles;
        CModalHook hook;
        // Answering wxID_NONE lets the property sheet really run, so that the key press has
        // something to act on. Any other dialog is answered with OK and does not hold up the test.
        hook.m_fAnswer = [](wxDialog* dialog)
        { return dynamic_cast<CFilePropSheet*>(dialog) ? int(wxID_NONE) : int(wxID_OK); };
        // This runs while the sheet is modal, inside the OnTreeCmd call below. The file is
        // submitted with the sheet already on screen, so no listing made before that moment can
        // contain it and its appearance must come from closing the sheet.
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<CFilePropSheet*>(dialog);
            if (!sheet)
                return;
            ASSERT_TRUE(PumpUntil([&] { return sheet->IsShownOnScreen(); }));
            titles.push_back(std::string(sheet->GetTitle().utf8_str()));
            Submit({Add(c.added, TModelItemKind::ADD_FILE)});
            if (c.key == WXK_RETURN && c.node == b.GetNode())
            {
                SettleScreen(300);
                Screenshot(sheet, "stream_file_properties");
            }
            else if (c.key == WXK_RETURN)
            {
                SettleScreen(300);
                Screenshot(sheet, "stream_folder_properties");
            }
            // The simulator sends the key through the window system to whatever has the focus,
            // unlike a direct call to a handler. That is why the sheet has to be visible first.
            wxUIActionSimulator keys;
            keys.Char(static_cast<int>(c.key));
            // If the key does not close the sheet, the failure is recorded and the modal loop is
            // ended by hand; otherwise OnTreeCmd would not return and the test would hang.
            if (!PumpUntil([&] { return !sheet->IsModal(); }))
            {
                ADD_FAILURE() << c.what << ": the key left the sheet open";
                sheet->EndModal(wxID_CANCEL);
            }
        };
        // The folder's command is sent to the file node as well, so the two file cases rely on
        // that node answering the same id.
        EXPECT_TRUE(c.node->OnTreeCmd(CStreamFolderNode::CMD_PROPERTIES, CPerspectivePtr()))
            << c.what;
        EXPECT_EQ(titles.size(), 1u) << c.what;
        const std::string added = c.added;
        // Takes the part after the last slash, as the tree shows it: "/src/d1.txt" gives "d1.txt"
        // and "/c1.txt" gives "c1.txt".
        const std::string name = added.substr(added.rfind('/') + 1);
        if (c.listed)
            EXPECT_TRUE(PumpUntil([&] { return Holds(Kept(c.parent), name); })) << c.what;
        else
        {
            // Absence cannot be waited for, so the pending events are run first to give an
            // unwanted listing its chance to show the file.
            Pump();
            EXPECT_FALSE(Holds(Kept(c.parent), name)) << c.what;
        }
    }
}

// Show Annotated History downloads the head revision and hands it to the annotate views (here
// a recorder); a binary file is refused with its path named. Without the annotate views the
// command is off.
TEST_F(StreamWindowCommandsTest, TheAnnotatedHistoryOfTheHeadRevisionOrTheRefusalOfABinary)
{
    m_oModel.AddFileType({"application/generic", "", "*.bin", "b"});
    // The content stays the line of plain text that Add supplies. It is the type set below, not
    // the bytes, that makes this file binary.
    TModelSubmitItem binary = Add("/data.bin", TModelItemKind::ADD_FILE);
    binary.m_strType = "application/generic";
    TModelSubmitItem edit = Add("/a.txt", TModelItemKind::EDIT_FILE);
    edit.m_strContent = "text\nmore\n";
    edit.m_strType = "text/plain";
    // The edit is based on revision 1 from SetUp and becomes revision 2, the "r2" expected further
    // down.
    edit.m_nBase = 1;
    Submit({binary, edit});
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsPsp* psp = Open(repos);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    Names(main.GetNode());
    CStreamFileNodePtr a, data;
    // The files are picked by name because the stream also holds the folder src and their position
    // is not fixed; a child that is no file leaves the pointer empty and is skipped.
    for (int i = 0; i < main->GetChildren().GetSize(); ++i)
    {
        CStreamFileNodePtr file(main->GetChildren()[i]);
        if (file.IsOk() && Utf8Text(file->GetFileName()) == "a.txt")
            a = file;
        if (file.IsOk() && Utf8Text(file->GetFileName()) == "data.bin")
            data = file;
    }
    ASSERT_TRUE(a.IsOk());
    ASSERT_TRUE(data.IsOk());
    // No annotate opener is set yet, so the command is off; the same call is expected to be true
    // once the recorder is in place.
    EXPECT_FALSE(a->OnTreeUpdateUI(CMD_FILE_ANNOTATE));

    std::vector<std::string> asked;
    VWX::Services().Get<VWX::CRevisionAnnotateOpener>().m_fOpener =
        [&](CReposNodeFactory* factory, unsigned int stream, unsigned int file,
            unsigned int revision, const VCM::CFilePath& path, const VCM::CString& local,
            const VDB::TMIMERecord& type, CPerspectivePtr perspective)
    {
        // The downloaded copy is read while the opener runs, and its text shows which revision was
        // fetched. Binary mode keeps the line ends as they were stored.
        std::ifstream in(Utf8Text(local), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        asked.push_back(std::to_string(stream) + " " + std::to_string(file) + " r" +
                        std::to_string(revision) + " " + Utf8Text(path.GeneratePath()) + " " +
                        Utf8Text(type.Type) + " " + text +
                        (factory == repos ? "" : " other factory") +
                        (perspective.GetPerspective() == psp ? "" : " other perspective"));
        return true;
    };
    EXPECT_TRUE(a->OnTreeUpdateUI(CMD_FILE_ANNOTATE));
    struct TCase
    {
        CStreamFileNode* file;
        std::vector<std::string> asked;
        std::string error;
    };
    const TCase cases[] = {
        {a.GetNode(),
         {std::to_string(m_nMain) + " " + std::to_string(a->GetFileID()) +
          " r2 /a.txt text/plain text\nmore\n"},
         ""},
        {data.GetNode(),
         {},
         "error: Failed to show annotated history for file '/data.bin'. Annotated history is "
         "only available for text files."},
    };
    for (const TCase& c : cases)
    {
        asked.clear();
        // Messages from earlier steps stay in the frame's list, so just its growth counts. For
        // a.txt nothing is added and the comparison below sees an empty text; for data.bin the
        // last entry must be the refusal.
        const size_t before = m_pFrame->Messages().size();
        EXPECT_TRUE(c.file->OnTreeCmd(CMD_FILE_ANNOTATE, CPerspectivePtr(psp)));
        // The download runs in the background; the annotation or the refusal follows it.
        EXPECT_TRUE(
            WaitUntil([&] { return !asked.empty() || m_pFrame->Messages().size() > before; }));
        // The wait ends at the first result; this leaves time for a second one, such as a refusal
        // after an annotation, to arrive before the comparison.
        Pump(5);
        EXPECT_EQ(asked, c.asked) << Utf8Text(c.file->GetFileName());
        const std::vector<std::string> messages = m_pFrame->Messages();
        EXPECT_EQ(messages.size() > before ? messages.back() : std::string(), c.error);
    }
}

// A deleted file's history and annotated history are those of the revision it was deleted at:
// the history opens on its path, ID and image, the annotation on its last revision.
TEST_F(StreamWindowCommandsTest, ADeletedFileShowsItsHistoryAndItsLastRevisionAnnotated)
{
    // The edit and the deletion are submitted separately, so "last" exists as revision 2 before
    // the folder goes. The annotation must show that text, since the deletion itself has no
    // content.
    TModelSubmitItem edit = Add("/src/b.txt", TModelItemKind::EDIT_FILE);
    edit.m_strContent = "text\nlast\n";
    edit.m_strType = "text/plain";
    edit.m_nBase = 1;
    Submit({edit});
    TModelSubmitItem gone = Add("/src", TModelItemKind::DELETE_FOLDER);
    Submit({gone});
    std::vector<std::string> histories;
    VWX::Services()
        .Get<VWX::CStreamNodeMakers>()
        .SetNodeMaker<VCM::CFilePath, unsigned int, EImageId>(
            NODE_STREAM_FILE_HISTORY,
            [&](CStreamNodeFactory& factory, const VCM::CFilePath& path, const unsigned int& file,
                const EImageId& image)
            {
                histories.push_back(Utf8Text(path.GeneratePath()) + " " + std::to_string(file) +
                                    " " + std::to_string(static_cast<int>(image)));
                // A bare node of the history type is enough here: the test checks the path, ID and
                // image that the command passed, not a history view.
                return MadeNode(new CNode(NODE_STREAM_FILE_HISTORY, &factory, IMAGE_NONE,
                                          IMAGE_NONE, L"History", 0));
            });
    std::vector<std::string> annotated;
    VWX::Services().Get<VWX::CRevisionAnnotateOpener>().m_fOpener =
        [&](CReposNodeFactory*, unsigned int, unsigned int file, unsigned int revision,
            const VCM::CFilePath& path, const VCM::CString& local, const VDB::TMIMERecord&,
            CPerspectivePtr)
    {
        std::ifstream in(Utf8Text(local), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        annotated.push_back(Utf8Text(path.GeneratePath()) + " " + std::to_string(file) + " r" +
                            std::to_string(revision) + " " + text);
        return true;
    };
    // Deleted items are listed while this option is on, so it is set before the connection and the
    // first listing. It is switched back at the end so that later tests see the usual tree.
    VRO::COptionsConfig().SetShowDeletedMappingItems(true);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamsPsp* psp = Open(repos);
    CStreamNodePtr main = repos->GetStreamsNode()->FindStreamNode(m_nMain);
    ASSERT_TRUE(main.IsOk());
    Names(main.GetNode());
    CStreamDelFolderNodePtr src;
    // The type is compared before the static_cast, which checks nothing itself. Below, the file
    // node is cast on the strength of src holding b.txt and nothing else.
    for (int i = 0; i < main->GetChildren().GetSize(); ++i)
        if (main->GetChildren()[i].GetType() == NODE_STREAM_DEL_FOLDER)
            src = CStreamDelFolderNodePtr(
                static_cast<CStreamDelFolderNode*>(main->GetChildren()[i].GetNode()));
    ASSERT_TRUE(src.IsOk());
    Names(src.GetNode());
    ASSERT_EQ(src->GetChildren().GetSize(), 1);
    CStreamDelFileNodePtr b(static_cast<CStreamDelFileNode*>(src->GetChildren()[0].GetNode()));
    for (unsigned int id : {20110u, 20111u})
        EXPECT_TRUE(b->OnTreeUpdateUI(id)) << id;
    // The history node is made within the command, so the record can be compared at once, whereas
    // the annotation has to wait for its download.
    EXPECT_TRUE(b->OnTreeCmd(CMD_FILE_HISTORY, CPerspectivePtr(psp)));
    EXPECT_EQ(histories, std::vector<std::string>{"/src/b.txt " + std::to_string(b->GetFileID()) +
                                                  " " + std::to_string(CStreamDelFileNode::IMAGE)});
    EXPECT_TRUE(b->OnTreeCmd(CMD_FILE_ANNOTATE, CPerspectivePtr(psp)));
    EXPECT_TRUE(WaitUntil([&] { return !annotated.empty(); }));
    EXPECT_EQ(annotated, std::vector<std::string>{"/src/b.txt " + std::to_string(b->GetFileID()) +
                                                  " r2 text\nlast\n"});
    VRO::COptionsConfig().SetShowDeletedMappingItems(false);
    // Both recorders refer to vectors local to this test, so they are taken out before those
    // vectors end.
    VWX::Services().Get<VWX::CRevisionAnnotateOpener>().m_fOpener = {};
    VWX::Services()
        .Get<VWX::CStreamNodeMakers>()
        .SetNodeMaker<VCM::CFilePath, unsigned int, EImageId>(NODE_STREAM_FILE_HISTORY, nullptr);
}

} // namespace
} // namespace TARNIX::TEST
