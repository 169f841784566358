// The commands of a stream or stream folder node against the stateful test server: the menu as
// shown, the enabling over server versions, access bits and locks (checked against a table of
// what each command needs), deletes, locks, properties, the deletion of several streams, the
// questions about shared-folder links and the custom actions offered on a stream.

#include "peer/PeerServer.h"
#include "vcm/VCMFilePath.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROCustomActionEnum.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/services/VWXViewMakers.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwxstreams/VWXStreamNode.h"
#include "vwxstreams/VWXStreamsNode.h"
#include "vwxstreams/VWXStreamsStartup.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

// Every text of a dialog the hook answered: a plain box's message, else its static texts.
std::string BoxText(wxDialog* dialog)
{
    // A plain message dialog is asked for its message directly, so it has to be recognised before
    // the walk, which reads only labels among the child windows.
    if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
        return std::string(box->GetMessage().utf8_str());
    // The box wraps its lines: read as one.
    std::string text;
    // Held in a std::function because the lambda calls itself for each child. It captures itself
    // by reference, so it can be used only while this call of BoxText is running.
    std::function<void(wxWindow*)> walk = [&](wxWindow* window)
    {
        for (wxWindow* child : window->GetChildren())
        {
            // The bar closes each label, so a sentence that a test finds in the result stood whole
            // inside one label and was not pieced together from two neighbours.
            if (auto* label = dynamic_cast<wxStaticText*>(child))
                text += std::string(label->GetLabel().utf8_str()) + "|";
            walk(child);
        }
    };
    walk(dialog);
    // Each line break becomes one space, so a label wrapped as "will be\nremoved" reads "will be
    // removed" and matches the unwrapped sentence in a test.
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text;
}

// Fixture for the stream commands. The real nodes talk to a real server object over a model in
// memory, while the windows a command would open are replaced by recorders that write a short line
// to m_aOpened. A test runs a command by its number and then checks three places: m_aOpened for
// the windows, Errors() for the messages of the frame and m_oModel for what happened on the
// server.
class StreamCommandsTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // Comes before the openers below are assigned, so whatever this call puts in place, the
        // recorders are what the commands find.
        InstallStreamsWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        // The tree built here: "main" with the child stream "dev"; the folder "products" with the
        // stream "app" and the folder "inner", which holds the stream "tool"; and the folder
        // "empty" with nothing in it. The last argument, where given, is the parent. Several tests
        // count on this shape, such as the one that expects two streams below "products".
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_nDev = m_oModel.AddStream(m_nRepos, "dev", m_nMain);
        m_nProducts = m_oModel.AddStreamFolder(m_nRepos, "products");
        m_nInner = m_oModel.AddStreamFolder(m_nRepos, "inner", m_nProducts);
        m_nApp = m_oModel.AddStream(m_nRepos, "app", m_nProducts);
        m_nTool = m_oModel.AddStream(m_nRepos, "tool", m_nInner);
        m_nEmpty = m_oModel.AddStreamFolder(m_nRepos, "empty");
        // Every window of the commands, recorded.
        VWX::Services().Get<CStreamOpeners>().m_fNewStream =
            [this](wxWindow*, VRO::CReposViewProxy*, unsigned int id, bool folder, bool offer,
                   bool&)
        {
            // Records the parent's id, the kind and the offer flag: a new stream below folder 4
            // with the flag set gives "new 4 stream offer", a new folder there without it "new 4
            // folder".
            Note("new " + std::to_string(id) + (folder ? " folder" : " stream") +
                 (offer ? " offer" : ""));
            return false;
        };
        VWX::Services().Get<CStreamOpeners>().m_fStreamFrom =
            [this](wxWindow*, VRO::CReposViewProxy*, const VRO::TStream& s)
        {
            Note("from " + std::to_string(s.m_nID));
            return false;
        };
        VWX::Services().Get<CStreamOpeners>().m_fMoveStream =
            [this](wxWindow*, VRO::CReposViewProxy*, const VRO::TStream& s)
        {
            Note("move " + std::to_string(s.m_nID));
            return static_cast<int>(wxID_CANCEL);
        };
        VWX::Services().Get<CStreamOpeners>().m_fStreamProperties =
            [this](wxWindow*, VRO::CReposViewProxy*, const VRO::TStream& s)
        {
            Note("properties " + std::to_string(s.m_nID));
            // Runs while the properties window would still be open, before OK is returned, so a
            // test can change the stream on the server at the moment a user's edit would.
            if (m_fDuringProperties)
                m_fDuringProperties();
            return static_cast<int>(wxID_OK);
        };
        // With a single stream its name is passed; for several selected streams the name comes
        // empty and the line recorded is "delete? ". The answer is read at the time of the call,
        // so a test may change m_nDeleteAnswer between two deletes.
        VWX::Services().Get<CStreamOpeners>().m_fDeleteQuestion =
            [this](wxWindow*, const VCM::CString& name)
        {
            Note("delete? " + std::string(name.utf8_str()));
            return m_nDeleteAnswer;
        };
        VWX::Services().Get<CStreamOpeners>().m_fWorkspaceSheet =
            [this](wxWindow*, CReposNodeFactory*, unsigned int id, const VCM::CFilePath&)
        { Note("workspace " + std::to_string(id)); };
        VWX::Services().Get<CStreamOpeners>().m_fImportWizard =
            [this](wxWindow*, VRO::CReposViewProxy*, unsigned int id, const VCM::CString&)
        {
            Note("import " + std::to_string(id));
            return false;
        };
        VWX::Services().Get<CStreamOpeners>().m_fMergeWizard =
            [this](wxWindow*, CReposNodeFactory*, unsigned int id, unsigned int)
        { Note("merge " + std::to_string(id)); };
        VWX::Services().Get<CStreamOpeners>().m_fCustomActions =
            [this](wxWindow*, VRM::IConnectionProxyBase*, const VCM::CArray<VRO::TCustomAction>&,
                   unsigned int, unsigned int, unsigned int) { Note("actions"); };
        VWX::Services().Get<CStreamOpeners>().m_fCompare =
            [this](CPerspectivePtr, CReposNodeFactory*, const VCM::CString& path)
        { Note("compare " + std::string(path.utf8_str())); };
        VWX::Services().Get<CStreamOpeners>().m_fFindInFiles =
            [this](CPerspectivePtr, CReposNodeFactory*, const VCM::CString& path)
        { Note("find " + std::string(path.utf8_str())); };
        // The compare tool's panel: the compare command needs it.
        VWX::Services().Get<CViewMakers>().m_fComparePanel =
            [](wxWindow*, CPerspectivePtr, CReposNodeFactory*, const VCM::CString&,
               const VCM::CString&) { return static_cast<IWndDetail*>(nullptr); };
        // Started last, when the model is filled and the recorders are in place. Tests that add
        // streams, links or access bits do so before they call Connect().
        m_oServer.Start();
    }
    // The order matters: windows first, then the nodes and registrations, then the base class. The
    // server is a member and is destroyed only after TearDown has returned, so the connections are
    // dropped while it still exists.
    void TearDown() override
    {
        DestroyWindows();
        Disconnect();
        CGuiTest::TearDown();
    }
    void Note(const std::string& what) { m_aOpened.push_back(what); }
    // Registers the test server, connects and returns the node factory of its first repository, or
    // null if a step fails. The checks in here are EXPECT and not ASSERT because a googletest
    // ASSERT can only be used in a function returning void; callers therefore test the result for
    // null themselves.
    CReposNodeFactory* Connect()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), false);
        EXPECT_TRUE(entry.Add());
        CConnectionNodePtr node = GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        // Returns before the connection stands, so the state has to be polled afterwards.
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        VRO::CReposViewProxy* repos = nullptr;
        // Being connected does not yet mean that the repositories are known, hence a second wait.
        // The position starts from 0 on every try, and the pointer is tested as well as the return
        // value.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        // If the wait ran out, the pointer is still null and an empty node is used, which ends in
        // a null result instead of a crash here.
        CReposNodePtr reposNode = repos ? node->GetFactory()->GetReposNode(repos) : CReposNodePtr();
        return reposNode.IsOk() ? reposNode->GetFactory() : nullptr;
    }
    // Undoes Connect(): the nodes go first, then the registrations. Tests that connect in a loop
    // call it at the end of each round, and TearDown calls it again, so it must also work with
    // nothing left to remove.
    void Disconnect()
    {
        EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // Asks for the first entry again after each delete instead of stepping on, so no position
        // in a shrinking list has to be kept. It ends when no entry is left.
        while (entry.GetFirst())
            entry.Delete();
    }
    // The node as the factory keeps it; nothing below it listed.
    CStreamNodePtr Node(CReposNodeFactory* repos, uint32_t id) { return repos->GetStreamNode(id); }
    // Returns the frame's error messages from m_nSeenMessages on, without their prefix: "error:
    // Not found" is returned as "Not found" and messages of other kinds are passed over. Reading
    // does not move the mark, so a second call returns the same errors again until
    // ForgetMessages() is called.
    std::vector<std::string> Errors()
    {
        std::vector<std::string> errors;
        const std::vector<std::string> messages = m_pFrame->Messages();
        for (size_t i = m_nSeenMessages; i < messages.size(); ++i)
            if (messages[i].rfind("error: ", 0) == 0)
                errors.push_back(messages[i].substr(7));
        return errors;
    }
    // Errors() from now on.
    void ForgetMessages() { m_nSeenMessages = m_pFrame->Messages().size(); }

    // The boxes shown, answered with the given answers in turn (then OK).
    struct TBoxes
    {
        CModalHook hook;
        std::vector<std::string> texts;
        std::vector<int> answers;
        TBoxes()
        {
            // The lambda keeps the address of this object, so a TBoxes has to stay where it was
            // created: a local of the test, not copied or moved.
            hook.m_fAnswer = [this](wxDialog* dialog)
            {
                texts.push_back(BoxText(dialog));
                // An unexpected box is answered with OK, so the command goes on. Tests notice it
                // only by checking the texts, which is why they compare their number or expect
                // them empty.
                if (answers.empty())
                    return static_cast<int>(wxID_OK);
                const int answer = answers.front();
                answers.erase(answers.begin());
                return answer;
            };
        }
    };
    // Makes the server answer the nth coming request with this code by the given result instead of
    // carrying it out. The tests use code 2 for deleting a stream, 4 for deleting a stream folder
    // and 8 for both lock and unlock. Result 4 leads to the text about permissions when deleting,
    // the other results used to the one about the event log. A fault is spent once it has struck:
    // the next request is served normally.
    void Refuse(uint16_t code, uint8_t result, int nth = 1)
    {
        TPeerFault fault;
        fault.m_nType = 10; // the stream list
        fault.m_nCode = code;
        fault.m_nResult = result;
        fault.m_nNth = nth;
        m_oServer.AddFault(fault);
    }

    // Declared before the server, which is built on it. Members are destroyed in reverse order, so
    // the model outlives the server that refers to it.
    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0, m_nMain = 0, m_nDev = 0, m_nProducts = 0, m_nInner = 0, m_nApp = 0,
             m_nTool = 0, m_nEmpty = 0;
    std::vector<std::string> m_aOpened;
    int m_nDeleteAnswer = wxID_OK;
    std::function<void()> m_fDuringProperties;
    size_t m_nSeenMessages = 0; // frame messages Errors() passes over
};

TEST_F(StreamCommandsTest, TheMenuAsShownWithItsLabelsHelpAndImages)
{
    for (unsigned int access : {0x0u, 0x20000u})
    {
        // Both rounds set the access word and then connect anew. The bit 0x20000 decides whether
        // the item 20154 is in the menu at all.
        m_oModel.SetReposAccess(m_nRepos, access);
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        CStreamNodePtr main = Node(repos, m_nMain);
        ASSERT_TRUE(main.IsOk());
        CCommonMenu menu(m_pFrame, false, false, false);
        main->PopulateTreeMenu(menu);
        m_pFrame->Show();
        // Reads the menu as it pops up in the frame. In the resulting line "-" is a separator and
        // 0 the submenu.
        const std::string shown =
            ShownMenuItems(*m_pFrame, [&] { m_pFrame->CFrameBase::PopupMenu(menu); });
        // After the items every node menu starts with; the submenu has no command of its own.
        const std::string expected =
            std::string("20118 20126 20127 20128 - 20142 - 20123 20140 - 20193 20101 - 20120 "
                        "20121 20141 20303 - 0 - 20189 20190 - 20139 - ") +
            (access ? "20154 - " : "");
        EXPECT_EQ(shown, expected) << access;
        // A sample of items with their texts. The labels are compared with their "&" marks, since
        // GetItemLabel keeps them. 20258 and 20260 do not stand in the line of shown items above
        // because they are in the submenu; FindItem searches submenus too.
        struct TRow
        {
            int id;
            const char* label;
            const char* help;
            bool image;
        };
        const TRow rows[] = {
            {20142, "&Import Files", "Import files into the stream", true},
            {20140, "Create &Stream From",
             "Create a new stream using the selected stream as it's parent", true},
            {20101, "S&ynchonise With Stream",
             "Synchronise the files and folders with another stream", true},
            {20120, "Create New Str&eam", "Create a new stream ", true},
            {20258, "&Update Shared Folder", "Update the shared folder", true},
            {20260, "&Add Shared Folder To", "Add a shared folder inside this folder.", true},
            {20189, "&Lock",
             "Lock the stream to prevent all other users from being able to submit changes", true},
            {20139, "Move/&Rename",
             "Move the stream/folder to amother existing steam folder or Rename the stream/folder",
             false},
        };
        for (const TRow& row : rows)
        {
            wxMenuItem* item = menu.FindItem(row.id);
            ASSERT_NE(item, nullptr) << row.id;
            EXPECT_EQ(std::string(item->GetItemLabel().utf8_str()), row.label);
            EXPECT_EQ(std::string(item->GetHelp().utf8_str()), row.help);
            EXPECT_EQ(item->GetBitmap().IsOk(), row.image) << row.id;
        }
        // Each letter opens one item: a shared one would only move between them.
        std::map<wxChar, std::string> letters;
        // Covers the top level only, as a submenu takes its letters for itself once open. For
        // "Move/&Rename" the letter is R. Separators have no "&" and are skipped, as is a mark at
        // the very end with no letter after it. Upper case makes "&y" and "&Y" count as the same
        // letter.
        for (wxMenuItem* item : menu.GetMenuItems())
        {
            const wxString label = item->GetItemLabel();
            const int amp = label.Find(L'&');
            if (amp == wxNOT_FOUND || amp + 1 >= static_cast<int>(label.length()))
                continue;
            const wxChar letter = wxToupper(label[static_cast<size_t>(amp + 1)]);
            // Inserting fails when the letter is already taken, and the message then names both
            // labels.
            EXPECT_TRUE(letters.emplace(letter, std::string(label.utf8_str())).second)
                << label << " and " << letters[letter];
        }
        wxMenuItem* shared = nullptr;
        for (wxMenuItem* item : menu.GetMenuItems())
            if (item->GetSubMenu())
                shared = item;
        ASSERT_NE(shared, nullptr);
        EXPECT_EQ(std::string(shared->GetItemLabel().utf8_str()), "S&hared Folders");
        // The count includes separators, if there are any.
        EXPECT_EQ(shared->GetSubMenu()->GetMenuItemCount(), 5u);
        Disconnect();
    }
}

// What the table of enabling says, written out apart from the code under test.
bool Expected(unsigned int id, bool folder, int version, unsigned int access, bool locked)
{
    // Versions are compared as year times ten plus minor number, so 20082 stands for 2008.2.
    // Locking shows how the conditions combine: with access 0x8000 at 2008.2 an unlocked stream
    // offers 20189 but not 20190, a locked one the reverse, and at 2008.1 (20081) or on a folder
    // neither is offered.
    const bool stream = !folder;
    switch (id)
    {
    case 20123:
    case 20140:
        return stream;
    case 20193:
    case 20141:
        return stream && version >= 20073;
    case 20101:
        return stream && version >= 20101;
    case 20303:
        return stream && version >= 20132;
    case 20120:
    case 20121:
        return folder;
    case 20189:
        return stream && version >= 20082 && (access & 0x8000) && !locked;
    case 20190:
        return stream && version >= 20082 && (access & 0x8000) && locked;
    case 20139:
    case 20164:
    // Always enabled, although the menu shows 20154 only with the access bit 0x20000: whether an
    // item is present and whether it is enabled are decided apart.
    case 20166:
    case 20154:
        return true;
    case 20137: // Manage, while connected
    case 20260: // Add Shared Folder To, through the root folder
        return stream;
    default:
        return false; // 20138, 20142 (the stream has files), and the other shared-folder
                      // commands: no shared folder at the root
    }
}

TEST_F(StreamCommandsTest, TheEnablingFollowsTheHelloTheAccessWordAndTheLock)
{
    std::string why;
    // "dev" is locked in the model before the first connection and stays so through all rounds,
    // while "main" stays unlocked. Both states are thus checked in every round.
    ASSERT_TRUE(m_oModel.LockStream(m_nDev, "alice", true, why)) << why;
    // Chosen around the limits in Expected(): 2007.2 lies just below 20073 and 2008.1 just below
    // 20082, while 2007.3, 2008.2, 2010.1 and 2013.2 each meet a limit exactly. A new limit needs
    // a version on both sides of it here.
    const int versions[][2] = {{2007, 2}, {2007, 3}, {2008, 1}, {2008, 2}, {2010, 1}, {2013, 2}};
    const unsigned int commands[] = {20123, 20140, 20193, 20101, 20120, 20121, 20141,
                                     20303, 20137, 20189, 20190, 20139, 20164, 20166,
                                     20154, 20138, 20257, 20258, 20259, 20260};
    for (const auto& v : versions)
        for (unsigned int access : {0x0u, 0x8000u, 0x20000u | 0x8000u})
        {
            // The version and the access word are set before connecting, and each round ends with
            // Disconnect(), so no node carries its state over from the round before.
            m_oServer.PresentVersion(static_cast<unsigned int>(v[0]),
                                     static_cast<unsigned int>(v[1]), 0);
            m_oModel.SetReposAccess(m_nRepos, access);
            CReposNodeFactory* repos = Connect();
            ASSERT_NE(repos, nullptr);
            // Works only for minor numbers of one digit: 2007.10 would give 20080 and look like
            // 2008.0.
            const int version = v[0] * 10 + v[1];
            // An unlocked stream, a locked stream and a stream folder, in that order. With 20
            // commands, 6 versions and 3 access words this makes 1080 comparisons.
            for (uint32_t id : {m_nMain, m_nDev, m_nProducts})
            {
                CStreamNodePtr node = Node(repos, id);
                ASSERT_TRUE(node.IsOk()) << id;
                for (unsigned int command : commands)
                    EXPECT_EQ(node->OnTreeUpdateUI(command),
                              Expected(command, id == m_nProducts, version, access, id == m_nDev))
                        << command << " on " << id << " at " << version << " access " << std::hex
                        << access;
                // A command outside the table, enabled on all three nodes in every round.
                EXPECT_TRUE(node->OnTreeUpdateUI(20050));
            }
            // Several selected children: a stream folder deletes, a stream answers as a node.
            VCM::CArray<CNodePtr> none;
            EXPECT_TRUE(Node(repos, m_nProducts)->OnListMultiUpdateUI(20166, none));
            EXPECT_FALSE(Node(repos, m_nProducts)->OnListMultiUpdateUI(20164, none));
            Disconnect();
        }
    // Without its window a command is greyed.
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    // The openers belong to the shared services, but SetUp assigns them again for each test, so
    // clearing them here does not reach the next one.
    VWX::Services().Get<CStreamOpeners>().m_fWorkspaceSheet = nullptr;
    VWX::Services().Get<CStreamOpeners>().m_fDeleteQuestion = nullptr;
    EXPECT_FALSE(Node(repos, m_nMain)->OnTreeUpdateUI(20123));
    EXPECT_FALSE(Node(repos, m_nMain)->OnTreeUpdateUI(20166));
    // A stream folder asks through a message box and not through this opener, so its delete stays
    // enabled without it.
    EXPECT_TRUE(Node(repos, m_nProducts)->OnTreeUpdateUI(20166));
}

TEST_F(StreamCommandsTest, ImportIsOfferedOnlyForAStreamListedEmpty)
{
    const uint32_t fresh = m_oModel.AddStream(m_nRepos, "fresh");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr node = Node(repos, fresh);
    ASSERT_TRUE(node.IsOk());
    // Not listed yet: the enabling does not list it.
    EXPECT_FALSE(node->OnTreeUpdateUI(20142));
    // Lists the stream's content. Only now is it known to be empty, and the import becomes
    // available.
    node->Refresh(0, true, false);
    EXPECT_TRUE(node->OnTreeUpdateUI(20142));
    EXPECT_TRUE(node->OnTreeCmd(20142, CPerspectivePtr()));
    EXPECT_EQ(m_aOpened, (std::vector<std::string>{"import " + std::to_string(fresh)}));
}

TEST_F(StreamCommandsTest, DeletingAStreamAnswersEachResultWithItsText)
{
    struct TCase
    {
        uint8_t result; // 0: served by the model
        const char* error;
    };
    // The refusals come first because the last case really deletes "dev"; after it the node could
    // not be used for another round.
    const TCase cases[] = {
        {4, "Failed to delete stream 'dev'. You do not have the necessary permissions."},
        {7, "Failed to delete stream 'dev'. Check the event log for further details."},
        {0, nullptr},
    };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr dev = Node(repos, m_nDev);
    ASSERT_TRUE(dev.IsOk());
    for (const TCase& c : cases)
    {
        if (c.result)
            Refuse(2, c.result);
        m_aOpened.clear();
        EXPECT_TRUE(dev->OnTreeCmd(20166, CPerspectivePtr()));
        // The question is asked in the refused rounds too, as the refusal comes from the server
        // after the user has agreed.
        EXPECT_EQ(m_aOpened, (std::vector<std::string>{"delete? dev"}));
        EXPECT_EQ(Errors(),
                  c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{})
            << int(c.result);
        // The stream remains exactly when a refusal was planned.
        EXPECT_EQ(m_oModel.FindStream(m_nDev).has_value(), c.result != 0);
        // Needed because Errors() would otherwise return this round's message again in the next.
        ForgetMessages();
    }
    // Cancelled, nothing is asked of the server.
    m_nDeleteAnswer = wxID_CANCEL;
    // Uses "main", since "dev" has been deleted by the last case.
    EXPECT_TRUE(Node(repos, m_nMain)->OnTreeCmd(20166, CPerspectivePtr()));
    EXPECT_TRUE(m_oModel.FindStream(m_nMain).has_value());
}

TEST_F(StreamCommandsTest, AStreamFolderIsDeletedAfterCountingItsStreamsFromTheList)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    TBoxes boxes;
    // Without streams below it the folder goes at once.
    EXPECT_TRUE(Node(repos, m_nEmpty)->OnTreeCmd(20166, CPerspectivePtr()));
    EXPECT_TRUE(boxes.texts.empty());
    EXPECT_FALSE(m_oModel.FindStream(m_nEmpty).has_value());

    // Never expanded, it still holds two streams (one a level down): asked first.
    CStreamNodePtr products = Node(repos, m_nProducts);
    ASSERT_TRUE(products.IsOk());
    // "app" and, inside "inner", "tool". The folder "inner" itself is not counted.
    EXPECT_EQ(products->CountStreamsBelow(), 2);
    // One Cancel for the first box only. The boxes of the later attempts find the list empty and
    // get OK, so those requests do reach the server.
    boxes.answers = {wxID_CANCEL};
    EXPECT_TRUE(products->OnTreeCmd(20166, CPerspectivePtr()));
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find("Deleting this stream folder will delete 2 child streams. "
                                  "Deleting a stream will permanently delete any data "
                                  "associated with this stream."),
              std::string::npos)
        << boxes.texts[0];
    EXPECT_TRUE(m_oModel.FindStream(m_nProducts).has_value());

    // Refused, then deleted.
    for (uint8_t result : {4, 9})
    {
        // Code 4 and not 2: a folder is deleted by its own request.
        Refuse(4, result);
        EXPECT_TRUE(products->OnTreeCmd(20166, CPerspectivePtr()));
        EXPECT_TRUE(m_oModel.FindStream(m_nProducts).has_value());
    }
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{
                  "Failed to delete stream folder 'products'. You do not have the necessary "
                  "permissions.",
                  "Failed to delete stream folder 'products'. Check the event log for further "
                  "details."}));
    EXPECT_TRUE(products->OnTreeCmd(20166, CPerspectivePtr()));
    EXPECT_FALSE(m_oModel.FindStream(m_nProducts).has_value());
    // The streams below go with the folder, even those two levels down.
    EXPECT_FALSE(m_oModel.FindStream(m_nTool).has_value());
}

TEST_F(StreamCommandsTest, LockAndUnlockOrTheirFailureBoxes)
{
    // Without this bit the stream's access does not allow locking, as the table of enabling shows.
    m_oModel.SetReposAccess(m_nRepos, 0x8000);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr main = Node(repos, m_nMain);
    ASSERT_TRUE(main.IsOk());
    TBoxes boxes;
    EXPECT_TRUE(main->OnTreeCmd(20189, CPerspectivePtr()));
    EXPECT_EQ(m_oModel.FindStream(m_nMain)->m_strLockedBy, "alice");
    EXPECT_TRUE(boxes.texts.empty());
    // The refused unlock leaves the lock in place. The lock command is then run on a stream that
    // is already locked: running a command does not ask first whether it is enabled, so this
    // request is sent and refused too.
    Refuse(8, 4);
    EXPECT_TRUE(main->OnTreeCmd(20190, CPerspectivePtr()));
    EXPECT_EQ(m_oModel.FindStream(m_nMain)->m_strLockedBy, "alice");
    Refuse(8, 4);
    EXPECT_TRUE(main->OnTreeCmd(20189, CPerspectivePtr()));
    EXPECT_EQ(boxes.texts,
              (std::vector<std::string>{
                  "Failed to unlock the stream. Please see the event lock for more details.",
                  "Failed to lock the stream. Please see the event lock for more details."}));
    EXPECT_TRUE(main->OnTreeCmd(20190, CPerspectivePtr()));
    EXPECT_EQ(m_oModel.FindStream(m_nMain)->m_strLockedBy, "");
}

TEST_F(StreamCommandsTest, SeveralStreamsAreCheckedFirstAndDeletedPastAFailure)
{
    const uint32_t one = m_oModel.AddStream(m_nRepos, "one", m_nProducts);
    const uint32_t two = m_oModel.AddStream(m_nRepos, "two", m_nProducts);
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr products = Node(repos, m_nProducts);
    ASSERT_TRUE(products.IsOk());
    auto nodes = [&](std::initializer_list<CNodePtr> list)
    {
        VCM::CArray<CNodePtr> out;
        for (const CNodePtr& node : list)
            out.Add(node);
        return out;
    };
    // All nodes are fetched before any delete, so the selection can still name streams that are
    // already gone.
    CNodePtr app(Node(repos, m_nApp)), inner(Node(repos, m_nInner));
    CNodePtr nodeOne(Node(repos, one)), nodeTwo(Node(repos, two));
    CNodePtr root = Node(repos, m_nMain)->GetRootFolderNode();
    ASSERT_TRUE(root.IsOk());
    // A non-stream and a stream folder each stop the command before it asks.
    EXPECT_TRUE(products->OnListMultiCmd(20166, nodes({app, root}), CPerspectivePtr()));
    EXPECT_TRUE(products->OnListMultiCmd(20166, nodes({app, inner}), CPerspectivePtr()));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Not all the selected items are streams.",
                                                  "Please delete any stream folders separately."}));
    EXPECT_TRUE(m_aOpened.empty());
    EXPECT_FALSE(products->OnListMultiCmd(20164, nodes({app}), CPerspectivePtr()));
    // The second of three refused: the others go all the same, the failure reported.
    ForgetMessages();
    // Streams are deleted in the order of the selection, so the second request is the one for
    // "one".
    Refuse(2, 4, 2);
    EXPECT_TRUE(products->OnListMultiCmd(20166, nodes({app, nodeOne, nodeTwo}), CPerspectivePtr()));
    // One question stands for all three streams, with an empty name.
    EXPECT_EQ(m_aOpened, (std::vector<std::string>{"delete? "}));
    EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed to delete stream 'one'. You do not "
                                                  "have the necessary permissions."}));
    EXPECT_FALSE(m_oModel.FindStream(m_nApp).has_value());
    EXPECT_TRUE(m_oModel.FindStream(one).has_value());
    EXPECT_FALSE(m_oModel.FindStream(two).has_value());
}

TEST_F(StreamCommandsTest, PropertiesReReadTheStreamAndTheCommandsOpenTheirWindows)
{
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr main = Node(repos, m_nMain);
    ASSERT_TRUE(main.IsOk());
    EXPECT_EQ(main->GetStream().m_nLockUserID, 0u);
    // The sheet changed the stream on the server (here: its lock).
    m_fDuringProperties = [&]
    {
        std::string why;
        ASSERT_TRUE(m_oModel.LockStream(m_nMain, "alice", true, why)) << why;
    };
    EXPECT_TRUE(main->OnTreeCmd(20164, CPerspectivePtr()));
    // The node has read the stream again after the window returned OK. Otherwise it would still
    // hold the 0 seen before, which means unlocked.
    EXPECT_NE(main->GetStream().m_nLockUserID, 0u);

    CStreamNodePtr products = Node(repos, m_nProducts);
    // Drops the line of the properties window, so that the comparison below starts with the first
    // command of the loop.
    m_aOpened.clear();
    for (unsigned int command : {20123u, 20140u, 20193u, 20139u, 20141u, 20303u})
        EXPECT_TRUE(main->OnTreeCmd(command, CPerspectivePtr())) << command;
    for (unsigned int command : {20120u, 20121u})
        EXPECT_TRUE(products->OnTreeCmd(command, CPerspectivePtr())) << command;
    const std::string m = std::to_string(m_nMain), p = std::to_string(m_nProducts);
    // Compare and find are given the path of the stream, the other windows its id. Of the two ways
    // to create, only the one for a stream carries the offer.
    EXPECT_EQ(m_aOpened,
              (std::vector<std::string>{"workspace " + m, "from " + m, "merge " + m, "move " + m,
                                        "compare main", "find main", "new " + p + " stream offer",
                                        "new " + p + " folder"}));
    // What does not apply to the kind is not handled, or handled doing nothing.
    EXPECT_FALSE(main->OnTreeCmd(20120, CPerspectivePtr()));
    EXPECT_TRUE(main->OnTreeCmd(20121, CPerspectivePtr()));
    EXPECT_FALSE(products->OnTreeCmd(20140, CPerspectivePtr()));
    EXPECT_FALSE(main->OnTreeCmd(20138, CPerspectivePtr()));
}

TEST_F(StreamCommandsTest, SeveralStreamsWithSharedFoldersAreAskedAboutOnceNamingThem)
{
    const uint32_t one = m_oModel.AddStream(m_nRepos, "one", m_nProducts);
    const uint32_t two = m_oModel.AddStream(m_nRepos, "two", m_nProducts);
    // "app" holds a link of its own, "two" is the linked end of one; "one" has none.
    m_oModel.AddSharedFolder(m_nApp, "/lib", m_nMain, "/src/lib");
    // Here the selected stream is the target of a link that starts in "main". "main" is not
    // selected and so is not named in the question, which lists "app, two" in the order of the
    // selection.
    m_oModel.AddSharedFolder(m_nMain, "/ext", two, "/");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr products = Node(repos, m_nProducts);
    ASSERT_TRUE(products.IsOk());
    VCM::CArray<CNodePtr> selected;
    for (uint32_t id : {m_nApp, one, two})
        selected.Add(CNodePtr(Node(repos, id)));
    const std::string question = "These streams contain shared folder links: app, two. They will "
                                 "be removed if the streams are deleted.";
    // The question is shown for real and answered from the keyboard: Escape; then Shift+Tab
    // from Cancel, which has the focus, to OK and Enter.
    std::vector<std::string> texts, titles, cut, focused;
    int round = 0;
    CModalHook hook;
    // wxID_NONE tells wxWidgets to show the dialog as usual instead of taking an answer from the
    // hook. The action below then works on the open dialog.
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_NONE); };
    hook.m_fAction = [&](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([dialog]() { return dialog->IsShownOnScreen(); }));
        texts.push_back(BoxText(dialog));
        titles.push_back(std::string(dialog->GetTitle().utf8_str()));
        dialog->Raise();
        // Gives the screen time to settle before cut texts, the picture and the focus are read.
        SettleScreen(300);
        std::string cuts;
        // Gathers what does not fit in the visible controls. The test expects an empty string for
        // both rounds.
        for (wxWindow* child : dialog->GetChildren())
            if (child->IsShown())
                cuts += CutShort(child);
        cut.push_back(cuts);
        Screenshot(dialog, "StreamCommands-delete-linked-streams");
        wxWindow* focus = wxWindow::FindFocus();
        focused.push_back(focus ? std::string(focus->GetName().utf8_str()) : "");
        wxUIActionSimulator keys;
        // Compares the value before counting: 0 in the first round, which sends Escape, and 1 in
        // the second, which goes on to OK.
        if (round++ == 0)
        {
            keys.Char(WXK_ESCAPE);
            return;
        }
        keys.Char(WXK_TAB, wxMOD_SHIFT);
        // Lets the focus move before Enter is sent. Without it Enter could still arrive at Cancel.
        Pump();
        keys.Char(WXK_RETURN);
    };
    // Cancel: nothing is deleted.
    EXPECT_TRUE(products->OnListMultiCmd(20166, selected, CPerspectivePtr()));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(question), std::string::npos) << texts[0];
    // The ordinary question was already answered with OK, so it is the Cancel in the question
    // about links that kept the streams.
    EXPECT_EQ(m_aOpened, (std::vector<std::string>{"delete? "}));
    for (uint32_t id : {m_nApp, one, two})
        EXPECT_TRUE(m_oModel.FindStream(id).has_value()) << id;
    EXPECT_TRUE(Errors().empty());
    // OK: asked once more, once, and all three go.
    EXPECT_TRUE(products->OnListMultiCmd(20166, selected, CPerspectivePtr()));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[1].find(question), std::string::npos) << texts[1];
    EXPECT_EQ(titles, (std::vector<std::string>(2, "Delete Stream with Shared Folder Links")));
    EXPECT_EQ(cut, (std::vector<std::string>(2, "")));
    // Cancel has the focus when the dialog opens, so pressing Enter by itself deletes nothing.
    EXPECT_EQ(focused, (std::vector<std::string>(2, "btnCancel")));
    for (uint32_t id : {m_nApp, one, two})
        EXPECT_FALSE(m_oModel.FindStream(id).has_value()) << id;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(StreamCommandsTest, TheSingleDeleteAsksAboutSharedFolderLinksAndItsCancelKeepsTheStream)
{
    m_oModel.AddSharedFolder(m_nDev, "/lib", m_nMain, "/src");
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    TBoxes boxes;
    // One Cancel each for "dev" and "main". A box for "app" would be answered OK and go unnoticed
    // there, but it would make the number of texts three.
    boxes.answers = {wxID_CANCEL, wxID_CANCEL};
    // Linked at either end, the stream's delete is asked about; "app" has no link.
    for (uint32_t id : {m_nDev, m_nMain, m_nApp})
        EXPECT_TRUE(Node(repos, id)->OnTreeCmd(20166, CPerspectivePtr())) << id;
    const std::string question = "This stream contains shared folder links. They will be "
                                 "removed if the stream is deleted.";
    ASSERT_EQ(boxes.texts.size(), 2u);
    for (const std::string& text : boxes.texts)
        EXPECT_NE(text.find(question), std::string::npos) << text;
    EXPECT_EQ(m_aOpened, (std::vector<std::string>{"delete? dev", "delete? main", "delete? app"}));
    EXPECT_TRUE(m_oModel.FindStream(m_nDev).has_value());
    EXPECT_FALSE(m_oModel.FindStream(m_nApp).has_value());
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(StreamCommandsTest, ALookupOfSharedFoldersThatBreaksDeletesNothing)
{
    m_oModel.AddSharedFolder(m_nApp, "/lib", m_nMain, "/src");
    const uint32_t one = m_oModel.AddStream(m_nRepos, "one", m_nProducts);
    // The single delete and the delete of several run in turn on the same model. That works
    // because neither round may delete anything.
    for (bool several : {false, true})
    {
        CReposNodeFactory* repos = Connect();
        ASSERT_NE(repos, nullptr);
        ForgetMessages();
        // The connection goes where the list of links of "app" would have ended ("one" is
        // looked up first when both are selected).
        TPeerFault fault;
        // With one stream its own lookup is the first. With "one" and "app" selected, in that
        // order, the lookup for "app" is the second.
        fault.m_nNth = several ? 2 : 1;
        fault.m_eAction = TPeerFault::DROP;
        fault.m_bSent = true;
        fault.m_nType = 44;
        fault.m_nCode = 1;
        m_oServer.AddFault(fault);
        TBoxes boxes;
        VCM::CArray<CNodePtr> selected;
        selected.Add(CNodePtr(Node(repos, one)));
        selected.Add(CNodePtr(Node(repos, m_nApp)));
        if (several)
            EXPECT_TRUE(
                Node(repos, m_nProducts)->OnListMultiCmd(20166, selected, CPerspectivePtr()));
        else
            EXPECT_TRUE(Node(repos, m_nApp)->OnTreeCmd(20166, CPerspectivePtr()));
        EXPECT_TRUE(boxes.texts.empty()) << several;
        EXPECT_TRUE(m_oModel.FindStream(m_nApp).has_value()) << several;
        // In the second round the lookup for "one" had succeeded, and yet it stays: all lookups
        // have to be finished before the first delete is sent.
        EXPECT_TRUE(m_oModel.FindStream(one).has_value()) << several;
        EXPECT_EQ(Errors(), (std::vector<std::string>{"Failed to read the shared folders of stream "
                                                      "'app'. Nothing was deleted."}))
            << several;
        // The dropped connection cannot be used again, so the next round starts with a new one.
        Disconnect();
    }
}

TEST_F(StreamCommandsTest, CustomActionsAreThoseForStreamsOfTheStreamAndAreFetchedAgainAfterAReset)
{
    m_oModel.SetReposAccess(m_nRepos, 0x20000);
    // A stream of 0 ties the record to no particular stream. To be offered on a stream a record
    // needs the bit 0x4 and has to be an action: "deploy" with 0x5 (0x4 + 0x1) qualifies, "app on
    // files" with 0x3 (0x2 + 0x1) does not, and "a property" has the bit but is no action.
    auto add = [&](const char* name, uint32_t stream, uint32_t availability, bool action = true)
    {
        TModelCustomAction record;
        record.m_nRepos = m_nRepos;
        record.m_nStream = stream;
        record.m_strName = name;
        record.m_nAvailability = availability;
        record.m_bAction = action;
        m_oModel.AddCustomAction(record);
    };
    add("build", m_nMain, 0x4);
    add("everywhere on files", 0, 0x1);
    add("deploy", m_nMain, 0x5);
    add("dev only", m_nDev, 0x4);
    add("a property", 0, 0x4, false);
    add("app on files", m_nApp, 0x3);
    std::vector<std::string> shown;
    // Replaces the recorder of SetUp, because here the list handed to the window matters: each
    // call gives one line with the repository, the stream and the names in their order.
    VWX::Services().Get<CStreamOpeners>().m_fCustomActions =
        [&](wxWindow*, VRM::IConnectionProxyBase*, const VCM::CArray<VRO::TCustomAction>& actions,
            unsigned int reposID, unsigned int streamID, unsigned int)
    {
        std::string line = std::to_string(reposID) + " " + std::to_string(streamID) + ":";
        Note("actions");
        for (int i = 0; i < actions.GetSize(); ++i)
            line += " " + std::string(actions[i].m_strName.utf8_str());
        shown.push_back(line);
    };
    CReposNodeFactory* repos = Connect();
    ASSERT_NE(repos, nullptr);
    CStreamNodePtr main = Node(repos, m_nMain), dev = Node(repos, m_nDev);
    EXPECT_TRUE(main->OnTreeCmd(20154, CPerspectivePtr()));
    EXPECT_TRUE(dev->OnTreeCmd(20154, CPerspectivePtr()));
    // With no action for streams the window is not opened.
    EXPECT_TRUE(Node(repos, m_nApp)->OnTreeCmd(20154, CPerspectivePtr()));
    // After the stream's properties the actions are fetched again.
    add("late", m_nMain, 0x4);
    EXPECT_TRUE(main->OnTreeCmd(20164, CPerspectivePtr()));
    EXPECT_TRUE(main->OnTreeCmd(20154, CPerspectivePtr()));
    const std::string r = std::to_string(m_nRepos) + " ";
    // There is no line for "app", whose one record lacks the bit for streams, and "late" appears
    // only in the last line, after the properties window was opened.
    EXPECT_EQ(shown,
              (std::vector<std::string>{r + std::to_string(m_nMain) + ": build deploy",
                                        r + std::to_string(m_nDev) + ": dev only",
                                        r + std::to_string(m_nMain) + ": build deploy late"}));
}

} // namespace
} // namespace TARNIX::TEST
