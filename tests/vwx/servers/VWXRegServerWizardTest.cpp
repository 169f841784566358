// The register-server wizard in a real window: the pages each kind visits both ways with the
// summary of each, the checks of the pages, the stored row as python's sqlite3 reads it (an
// edit with empty password fields keeps the digest byte for byte), the evaluation account
// from its settings and never written anywhere else, the connection test against the scripted
// peer (live and cancellable while the peer holds its answer), and the servers found on the
// network.

#include "vwxservers/VWXRegServerWizard.h"
#include "common/TestSqliteLock.h"
#include "peer/PeerModel.h"
#include "peer/PeerScript.h"
#include "peer/PeerServer.h"
#include "vcm/VCMDigest.h"
#include "vrm/VRMConnectDB.h"
#include "vrm/VRMServerInfo.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/VWXWaitTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwxservers/VWXRegServerPages.h"
#include "vwxservers/VWXServersStartup.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

namespace TARNIX::TEST
{
namespace
{

using VWX::CRegServerWizard;
using VWX::CWizard;

// Every static text of a dialog, joined: what a message box says.
std::string DialogText(wxWindow* window)
{
    // A plain wxMessageDialog is asked for its message directly instead of being searched for
    // child controls. The bar added after it gives the same form as the search below, so expected
    // texts in the tests end in "|" whichever way a box was built.
    if (auto* plain = dynamic_cast<wxMessageDialog*>(window))
        return plain->GetMessage().utf8_string() + "|";
    std::string out;
    // The walk is depth first in the order of the children. A panel holding the labels A and B
    // therefore gives "A|B|", and text nested in inner panels is found too.
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* text = dynamic_cast<wxStaticText*>(child))
            out += text->GetLabel().utf8_string() + "|";
        out += DialogText(child);
    }
    return out;
}

// Finds a control of a page by its XRC name and checks its class. A missing control and one of
// another class both give null and a recorded failure that names the control. The test goes on
// after that, so a caller that uses the result directly relies on the control being there.
template <class TControl>
TControl* Ctrl(wxWindow* page, const char* name)
{
    auto* control = dynamic_cast<TControl*>(page->FindWindow(XRCID(name)));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

// Answers UDP discovery requests on 127.0.0.1 with the answers given, in order, once per
// request.
class CDiscoveryResponder
{
public:
    // The socket is bound and its port known before the thread starts, so GetPort is valid as soon
    // as the constructor returns, and a request sent right afterwards waits in the socket until
    // Run reads it.
    explicit CDiscoveryResponder(std::vector<std::pair<std::string, uint32_t>> answers)
        : m_aAnswers(std::move(answers))
    {
        m_nSocket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The address was zeroed, so the port asked for is 0 and the system picks a free one.
        // getsockname then reads back which one it was, and tests running side by side do not
        // fight over a fixed port.
        bind(m_nSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(m_nSocket, reinterpret_cast<sockaddr*>(&address), &length);
        m_nPort = ntohs(address.sin_port);
        // A receive gives up after 100 ms. Without this limit Run would sit in recvfrom when no
        // request comes, would not look at the stop flag, and the join in the destructor would
        // hang.
        timeval wait{0, 100000};
        setsockopt(m_nSocket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
        m_oThread = std::thread([this] { Run(); });
    }
    ~CDiscoveryResponder()
    {
        // The order matters: the flag lets the loop end, the join waits until it has, and only
        // then is the socket closed, so the thread cannot use a descriptor that is already gone.
        m_bStop = true;
        m_oThread.join();
        close(m_nSocket);
    }
    uint16_t GetPort() const { return m_nPort; }
    int Requests() const { return m_nRequests; }

private:
    void Run()
    {
        while (!m_bStop)
        {
            char byte = 0;
            sockaddr_in from{};
            socklen_t length = sizeof(from);
            // One byte of room is enough, because the content of a request does not matter: a
            // longer datagram is cut to its first byte and still returns 1. A timeout returns -1
            // and leads back to the check of the stop flag.
            if (recvfrom(m_nSocket, &byte, 1, 0, reinterpret_cast<sockaddr*>(&from), &length) != 1)
                continue;
            ++m_nRequests;
            for (const auto& answer : m_aAnswers)
            {
                // An answer is 264 bytes: four zero bytes, the port in four bytes with the lowest
                // first, then the server name padded with zeros. Port 2010 is 0x7DA and goes out
                // as DA 07 00 00. The name has 256 bytes of room, and the copy does not check its
                // length.
                unsigned char datagram[264] = {};
                for (int i = 0; i < 4; ++i)
                    datagram[4 + i] = static_cast<unsigned char>(answer.second >> (8 * i));
                std::copy(answer.first.begin(), answer.first.end(), datagram + 8);
                sendto(m_nSocket, datagram, sizeof(datagram), 0, reinterpret_cast<sockaddr*>(&from),
                       length);
            }
        }
    }

    std::vector<std::pair<std::string, uint32_t>> m_aAnswers;
    int m_nSocket = -1;
    uint16_t m_nPort = 0;
    // Written by the test's thread and read by the responder's, hence atomic, like the request
    // counter, which goes the other way.
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nRequests{0};
    std::thread m_oThread;
};

// Common ground of the wizard tests. SetUp gives each test its own connection database, a server
// search that finds nobody and a hook that answers message boxes. RunWizard drives a modal wizard
// from inside its own event loop, and the helpers read back what the wizard shows and what it
// stored.
class RegServerTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        // The program's connection database lives where it was first opened, a home folder
        // gone by now: this test's home gets its own, the process-wide one until the next.
        static std::unique_ptr<VRM::CConnectDB> s_pDB;
        // The static keeps the database alive after the test that made it. The next SetUp builds
        // the new one before the assignment destroys the old one, so there is no moment without a
        // database object.
        s_pDB = std::make_unique<VRM::CConnectDB>(VCM::CFilePath());
        VWX::InstallServersWindows(VWX::Services());
        // Nobody answers there.
        VRM::CServerFinder::TSearchTarget target;
        // The search goes to the loopback address, so a real server on the machine's network
        // cannot slip into a result. Local port 0 lets the system choose. Tests that want answers
        // put the port of a CDiscoveryResponder into the same hook before they create their
        // wizard.
        target.m_strBroadcastAddress = L"127.0.0.1";
        target.m_nServerPort = 9;
        target.m_nLocalPort = 0;
        VWX::Services().Get<VWX::CServerSearchHooks>().m_oTarget = target;
        // The user page proposes this name in lower case. Tests that leave the user field alone
        // therefore expect 'carol' in the summary, in the stored digest and at the peer.
        setenv("USER", "Carol", 1);
        // The hook sees each dialog as it opens. wxID_NONE lets it run for real, which the wizard
        // and the two progress windows need. Anything else is taken for a message box: its text is
        // recorded and it is answered with OK at once, so a test does not block on it.
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (dynamic_cast<CWizard*>(dialog) || dialog->GetTitle() == L"Connecting" ||
                dialog->GetTitle() == L"Looking for Servers")
                return wxID_NONE;
            m_aBoxes.push_back(DialogText(dialog));
            return wxID_OK;
        };
    }
    void TearDown() override
    {
        // The windows go first, while the node factory and the registrations they may refer to
        // still exist.
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        // The search starts again from the first row after each delete, so it does not step on
        // from a row that is gone. The loop ends when the table is empty.
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    // Runs the wizard; drive is called once it runs and ends it (Finish or Cancel).
    bool RunWizard(CRegServerWizard& wizard, std::function<void(CRegServerWizard&)> drive)
    {
        // Driven from a timer of the running modal loop, as input would come: a handler
        // called while the window is first shown would keep the screen from repainting.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER,
                   [&wizard, drive](wxTimerEvent&)
                   {
                       // The timer can fire before the window is mapped. The drive starts once the
                       // wizard is really on the screen and has settled, because it looks at
                       // layout, focus and visibility.
                       PumpUntil([&wizard] { return wizard.IsShownOnScreen(); });
                       SettleScreen(100);
                       drive(wizard);
                       // A drive that neither finished nor cancelled leaves the wizard modal, and
                       // Run would not return. Ending it here with Cancel means a test can simply
                       // stop driving when it wants an unfinished wizard.
                       if (wizard.IsModal())
                           wizard.EndModal(wxID_CANCEL);
                   });
        // The timer is started by the opening of the wizard itself. Other dialogs opened meanwhile
        // pass through the same hook and must not start the drive a second time.
        m_oHook.m_fAction = [&wizard, &timer](wxDialog* dialog)
        {
            if (dialog == &wizard)
                timer.StartOnce(20);
        };
        // Blocks until the wizard ends, and the drive runs inside this call. The result tells a
        // finished wizard (true) from a cancelled one (false).
        const bool done = wizard.Run();
        // The action holds references to the wizard and to the timer of this call. It has to go
        // before they do, or the next dialog to open would call into dead objects. This also
        // removes an action that the drive put in its place.
        m_oHook.m_fAction = nullptr;
        return done;
    }
    static std::string Page(CRegServerWizard& wizard)
    {
        // A wizard without a current page gives "none", so a comparison fails with a readable
        // value instead of a crash.
        VWX::CWizardPage* page = wizard.GetCurrentPage();
        return page ? page->GetPageTitle().utf8_string() : std::string("none");
    }
    static std::string Summary(CRegServerWizard& wizard)
    {
        auto* text = dynamic_cast<wxTextCtrl*>(wizard.FindWindow(XRCID("edtText")));
        return text ? text->GetValue().utf8_string() : std::string();
    }
    // The current page seen whole; with a name, a picture of the wizard. Under the test X
    // server only the first grab of a process shows what the windows drew since: a test takes
    // one picture at most.
    static void Look(CRegServerWizard& wizard, const std::string& name = std::string())
    {
        // CutShort gives an empty text when nothing on the page is cut off, and otherwise says
        // what is. The title of the page is added to the failure, since this runs for many pages
        // in a row.
        EXPECT_EQ(CutShort(wizard.GetCurrentPage()), "") << Page(wizard);
        if (name.empty())
            return;
        // The condition is never met, so this is a plain wait that keeps handling events. Paints
        // still pending are done before the picture is taken.
        PumpUntil([] { return false; }, 60);
        Screenshot(&wizard, name);
    }
    static void Type(wxWindow* page, const char* name, const char* value)
    {
        // The value is read as UTF-8, so the byte escapes in the tests become real characters:
        // \xc3\xa9 is one é in the field. A control that is not there has already been reported by
        // Ctrl and is skipped.
        if (auto* text = Ctrl<wxTextCtrl>(page, name))
            text->SetValue(wxString::FromUTF8(value));
    }
    // The rows of the connection table as python's sqlite3 reads them: server name, port,
    // kind, auto-connect, whether a column holds SHA-1(user + password), one line each.
    static std::string PythonRows(const std::string& user, const std::string& password,
                                  const std::string& dir)
    {
        const std::string db =
            VRM::CServerInfo::GetConnectDB()->GetBasePath().utf8_string() + ".db";
        const std::string script = dir + "/rows.py";
        const std::string out = dir + "/rows.txt";
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // on disk before python starts. Columns are found by name, not by position. The digest is
        // built from cut text: a six-character password whose fifth character takes two bytes
        // keeps six bytes, that is its first five characters. The digest may sit anywhere inside a
        // blob, and a line ends in True when one of the row's blobs contains it.
        std::ofstream(script)
            << "import sqlite3, hashlib, sys\n"
               "db = sqlite3.connect(sys.argv[1])\n"
               "cols = [r[1] for r in db.execute('pragma table_info(connection)')]\n"
               "def cut(text):\n"
               "    # the server's form: as many bytes as the text has characters, none split\n"
               "    out = b''\n"
               "    for ch in text:\n"
               "        if len(out) + len(ch.encode('utf-8')) > len(text):\n"
               "            break\n"
               "        out += ch.encode('utf-8')\n"
               "    return out\n"
               "digest = hashlib.sha1(cut(sys.argv[2]) + cut(sys.argv[3])).digest()\n"
               "with open(sys.argv[4], 'w') as out:\n"
               "    for row in db.execute('select * from connection order by ID'):\n"
               "        d = dict(zip(cols, row))\n"
               "        blobs = [bytes(v) for v in row if isinstance(v, (bytes, memoryview))]\n"
               "        out.write('%s %s %s %s %s %s\\n' % (d['ID'], d['ServerName'], "
               "d['ServerPort'], d['AuthType'], d['AutoConnect'], "
               "any(digest in b for b in blobs)))\n";
        // The arguments are in the order the script reads them: database, user, password, output
        // file. They are wrapped in single quotes for the shell, so neither a path nor a
        // credential passed to this helper may contain one.
        const std::string command =
            "python3 '" + script + "' '" + db + "' '" + user + "' '" + password + "' '" + out + "'";
        // A failing script is reported here and the function still goes on. The text read is then
        // empty or incomplete, and the caller's comparison fails as well.
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Two settings steer it: m_fAnswer decides whether a dialog runs or is answered at once, and
    // m_fAction acts on a dialog that opens. RunWizard sets and clears m_fAction itself, so a test
    // that needs its own action installs it inside the drive, after the wizard has opened.
    CModalHook m_oHook;
    std::vector<std::string> m_aBoxes; // texts of the message boxes answered
};

TEST_F(RegServerTest, EachKindVisitsItsPagesBothWaysWithItsSummary)
{
    const std::string host = wxGetFullHostName().Lower().utf8_string();
    struct TCase
    {
        const char* name;
        int kind; // -1 new evaluation, -2 new shared kind 3; else an existing registration:
                  // 2 domain, 9 local
        std::vector<std::string> forward;
        // Title of the page that one Back from the last page leads to. It has to be the last page
        // but one of the forward list, which shows that pages skipped on the way forward are
        // skipped on the way back too.
        std::string back;
        std::string summary;
    };
    // The kind decides the path. Evaluation needs just the server, Unix password authentication
    // also needs a user, domain authentication has no user page, and a local registration skips
    // even the server details. Port 2010 and 'carol' in the shared case are not typed by the test:
    // they are what the wizard proposes. Port 2020 comes from the stored row.
    const TCase cases[] = {
        {"evaluation",
         -1,
         {"Server Type", "Server Details", "Completing the Register Server Wizard"},
         "Server Details",
         "Registering server srv for evaluation.\nWill setup connections for BfmxGrpdozlnd8."},
        {"shared-unix",
         -2,
         {"Server Type", "Server Details", "Select Authentication Type", "Select User",
          "Completing the Register Server Wizard"},
         "Select User",
         "Registering server 'srv' on port 2010.\nWe will prove our identity using Unix Password "
         "authentication\nOur username is 'carol'."},
        {"existing-domain",
         2,
         {"Server Type", "Server Details", "Select Authentication Type",
          "Completing the Register Server Wizard"},
         "Select Authentication Type",
         "Registering server 'srv' on port 2020.\nWe will prove our identity using Windows "
         "Domain authentication"},
        {"existing-local",
         9,
         {"Server Type", "Completing the Register Server Wizard"},
         "Server Type",
         "Registering Local Server that will be used only by me"},
    };
    for (const TCase& test : cases)
    {
        VRM::CServerInfo info;
        // An existing registration is stored and read back by its ID, so the wizard gets what it
        // would get in the program. For a new one, info stays as constructed, which makes the
        // wizard start a new registration.
        if (test.kind >= 0)
        {
            VRM::CServerInfo entry(L"srv", test.kind == 2 ? VRM::AUTH_DOMAIN : VRM::AUTH_PASSWORD,
                                   L"dave", L"desk", 2020, false, false, L"", L"", false, false,
                                   test.kind == 9);
            ASSERT_TRUE(entry.Add());
            ASSERT_TRUE(info.GetByID(entry.GetID()));
        }
        CRegServerWizard wizard(nullptr, info);
        std::vector<std::string> seen;
        std::string summary;
        std::string back;
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      // Walks forward until a page has no next one, noting each title. On the way
                      // it fills in only what a page needs before it can be left. Had a page
                      // refused, the same title would be noted again and its message box recorded,
                      // and both are compared below.
                      for (;;)
                      {
                          seen.push_back(Page(w));
                          Look(w);
                          wxWindow* page = w.GetCurrentPage();
                          // A new registration starts with the evaluation box checked, so the
                          // evaluation case leaves it alone and the shared case clears it.
                          // SetValue of a wxCheckBox sends no event, so Next has to take the state
                          // from the box itself.
                          if (page == w.GetTypePage() && test.kind == -2)
                              Ctrl<wxCheckBox>(page, "chkEvaluation")->SetValue(false);
                          if (page == static_cast<wxWindow*>(w.GetSelPage()) && test.kind < 0)
                              Type(page, "edtName", "srv");
                          if (page == static_cast<wxWindow*>(w.GetAuthPage()) && test.kind == -2)
                          {
                              Ctrl<wxRadioButton>(page, "rdoUnixPassword")->SetValue(true);
                              // Unix password authentication is not combined with the SSL choice,
                              // so the box must be out of sight once that kind is picked.
                              EXPECT_FALSE(Ctrl<wxWindow>(page, "chkUseSSL")->IsShown());
                          }
                          if (page == static_cast<wxWindow*>(w.GetUserPage()))
                          {
                              // The user name is left as proposed. The password of a new
                              // registration has to be typed twice alike before the page lets go.
                              Type(page, "edtPassword", "pw");
                              Type(page, "edtPasswordConfirmation", "pw");
                          }
                          if (!w.GetCurrentPage()->HasNext())
                              break;
                          w.DoNext();
                      }
                      // Read while the last page is still current, before Back moves away from it.
                      summary = Summary(w);
                      w.DoBack();
                      back = Page(w);
                  });
        EXPECT_EQ(seen, test.forward) << test.name;
        EXPECT_EQ(back, test.back) << test.name;
        EXPECT_EQ(summary, test.summary) << test.name;
        // The text after the check is evaluated only when the check fails. Then there is at least
        // one box, so taking the first is within range.
        EXPECT_TRUE(m_aBoxes.empty()) << test.name << " " << m_aBoxes[0];
        (void)host;
        // The next case starts from an empty table again, whatever this one stored.
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
    }
}

// A picture of each page of a new shared registration, one per test.
class RegServerPageLook : public RegServerTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(RegServerPageLook, ThePageShowsWhole)
{
    CRegServerWizard wizard(nullptr, VRM::CServerInfo());
    RunWizard(wizard,
              [&](CRegServerWizard& w)
              {
                  // Page 1 is pictured with its box as a new registration has it. For the later
                  // pages the box is cleared, because an evaluation would skip the pages for
                  // authentication and user.
                  Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(GetParam() == 1);
                  // Leaves the pages before the wanted one: parameter 4 means three times Next,
                  // from type, server and authentication to the user page. Page 2 cannot be left
                  // without a server name and page 4 not without a password. Page 3 is left with
                  // its default.
                  for (int page = 1; page < GetParam(); ++page)
                  {
                      if (page == 2)
                          Type(w.GetCurrentPage(), "edtName", "build.example");
                      if (page == 4)
                      {
                          Type(w.GetCurrentPage(), "edtPassword", "pw");
                          Type(w.GetCurrentPage(), "edtPasswordConfirmation", "pw");
                      }
                      w.DoNext();
                  }
                  Look(w, "regserver-page-" + std::to_string(GetParam()));
              });
}

INSTANTIATE_TEST_SUITE_P(Pages, RegServerPageLook, ::testing::Values(1, 2, 3, 4, 5));

TEST_F(RegServerTest, ThePagesRefuseWhatCannotBeRegistered)
{
    struct TCase
    {
        const char* server;
        const char* port;
        const char* user;
        const char* password;
        const char* confirmation;
        bool unix;
        std::vector<std::string> boxes; // empty: the page is left
        const char* fault;              // the field the keyboard is put in after the boxes
    };
    const std::string port = "The port must be a whole number from 1 to 65535.|";
    // The values sit on both sides of each limit. Ports 0 and 65536 are refused while 1 and 65535
    // pass; 20 password characters pass and 21 do not. The euro sign lies outside Latin-1, so the
    // same password passes with ordinary password authentication and is refused for Unix. The last
    // row has two faults: both are reported in field order, and the keyboard goes to the first.
    const TCase cases[] = {
        {"", "2010", "u", "p", "p", false, {"You must specify a server.|"}, "edtName"},
        {"srv", "0", "u", "p", "p", false, {port}, "edtPort"},
        {"srv", "65536", "u", "p", "p", false, {port}, "edtPort"},
        {"srv", "abc", "u", "p", "p", false, {port}, "edtPort"},
        {"srv", "65535", "", "p", "p", false, {"You must specify a username.|"}, "edtUser"},
        {"srv",
         "1",
         "u",
         "p",
         "q",
         false,
         {"The password and confirmation do not match.|"},
         "edtPasswordConfirmation"},
        {"srv", "1", "u", "12345678901234567890", "12345678901234567890", false, {}, ""},
        {"srv",
         "1",
         "u",
         "123456789012345678901",
         "123456789012345678901",
         false,
         {"The password cannot contain more than 20 characters.|"},
         "edtPassword"},
        {"srv", "1", "u", "p\xe2\x82\xac", "p\xe2\x82\xac", false, {}, ""},
        {"srv",
         "1",
         "u",
         "p\xe2\x82\xac",
         "p\xe2\x82\xac",
         true,
         {"A Unix password can only contain characters of the Latin-1 set.|"},
         "edtPassword"},
        {"srv",
         "1",
         "",
         "p",
         "q",
         false,
         {"You must specify a username.|", "The password and confirmation do not match.|"},
         "edtUser"},
    };
    // One wizard for all: each case starts on the server page.
    CRegServerWizard wizard(nullptr, VRM::CServerInfo());
    RunWizard(wizard,
              [&](CRegServerWizard& w)
              {
                  Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                  w.DoNext();
                  // Kept to tell a refusal from a step forward: the wizard reuses its page
                  // objects, so after Next the current page is either still this one or another.
                  wxWindow* server = w.GetCurrentPage();
                  for (const TCase& test : cases)
                  {
                      std::string left;
                      Type(server, "edtName", test.server);
                      Type(server, "edtPort", test.port);
                      w.DoNext();
                      // A page that refuses to be left puts the keyboard in the field at fault.
                      const auto focused = [&]
                      {
                          // Handles pending events first, so that a focus change requested by the
                          // refusing page has taken effect before it is read.
                          Pump(5);
                          wxWindow* focus = wxWindow::FindFocus();
                          return focus ? focus->GetName().utf8_string() : std::string("none");
                      };
                      std::string fault;
                      if (w.GetCurrentPage() == server)
                      {
                          // The server page refused. The field is read before Back, which moves
                          // the focus elsewhere. Next then opens the server page again for the
                          // following case.
                          fault = focused();
                          // Back always leaves.
                          w.DoBack();
                          left = Page(w);
                          w.DoNext();
                      }
                      else
                      {
                          // Chosen anew in each case. The wizard is shared, and a Unix choice from
                          // an earlier row would otherwise carry over into the next.
                          Ctrl<wxRadioButton>(w.GetCurrentPage(),
                                              test.unix ? "rdoUnixPassword" : "rdoPassword")
                              ->SetValue(true);
                          w.DoNext();
                          wxWindow* user = w.GetCurrentPage();
                          Type(user, "edtUser", test.user);
                          Type(user, "edtPassword", test.password);
                          Type(user, "edtPasswordConfirmation", test.confirmation);
                          w.DoNext();
                          // Filled in only after a refusal. A case that passes keeps an empty
                          // text, which is what its row in the table expects.
                          if (w.GetCurrentPage() == user)
                              fault = focused();
                          left = Page(w);
                          // Goes back page by page until the server page is current, from the user
                          // page or from the last one, so each case starts at the same place.
                          while (w.GetCurrentPage() != server)
                              w.DoBack();
                      }
                      EXPECT_EQ(m_aBoxes, test.boxes) << test.port << " " << test.password;
                      EXPECT_EQ(fault, test.fault) << test.port << " " << test.password;
                      // The expected page follows from the boxes. None means the wizard got
                      // through to its end. A fault in the server name or port shows "Server
                      // Type", because Back was taken from the refusing page. Any other fault
                      // leaves it standing on the user page. The first box is looked at only after
                      // the list is known not to be empty.
                      if (test.boxes.empty())
                          EXPECT_EQ(left, "Completing the Register Server Wizard");
                      else if (std::string(test.server).empty() || test.boxes[0] == port)
                          EXPECT_EQ(left, "Server Type");
                      else
                          EXPECT_EQ(left, "Select User");
                      // The list belongs to the fixture and grows with each box, so it is emptied
                      // for the next case to see only its own.
                      m_aBoxes.clear();
                  }
              });
}

TEST_F(RegServerTest, FinishStoresTheRowAndAnEditWithEmptyFieldsKeepsTheDigest)
{
    CRegServerWizard wizard(nullptr, VRM::CServerInfo());
    EXPECT_TRUE(
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtName", "build.example");
                      Type(w.GetCurrentPage(), "edtPort", "2044");
                      Ctrl<wxCheckBox>(w.GetCurrentPage(), "chkAutoConnect")->SetValue(true);
                      // The first Next leaves the server page and the second the authentication
                      // page, which keeps its default. The fields filled next are those of the
                      // user page.
                      w.DoNext();
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtPassword", "s3cr\xc3\xa9t");
                      Type(w.GetCurrentPage(), "edtPasswordConfirmation", "s3cr\xc3\xa9t");
                      w.DoNext();
                      w.DoFinish();
                  }));
    const VRM::CServerInfo stored = wizard.GetServerInfo();
    ASSERT_TRUE(stored.IsValid());
    const std::string id = std::to_string(stored.GetID());
    // The line reads ID, server, port, authentication kind, auto-connect, digest found. The
    // password has a two-byte character on purpose, so the digest matches only if it was made from
    // the text cut in the way PythonRows cuts it.
    EXPECT_EQ(PythonRows("carol", "s3cr\xc3\xa9t", m_tHome.Path()),
              id + " build.example 2044 0 1 True\n");

    // Edited: the password fields show empty, the port changes, the credential stays.
    VRM::CServerInfo read;
    ASSERT_TRUE(read.GetByID(stored.GetID()));
    CRegServerWizard edit(nullptr, read);
    // Starts with a value the field cannot have by chance. If the drive did not get as far as
    // reading the field, the comparison with the empty text fails.
    std::string password = "unset";
    EXPECT_TRUE(RunWizard(
        edit,
        [&](CRegServerWizard& w)
        {
            // An existing registration keeps its type: both controls are shown but cannot be
            // changed.
            EXPECT_FALSE(Ctrl<wxWindow>(w.GetTypePage(), "rdoSharedServer")->IsEnabled());
            EXPECT_FALSE(Ctrl<wxWindow>(w.GetTypePage(), "chkEvaluation")->IsEnabled());
            w.DoNext();
            Type(w.GetCurrentPage(), "edtPort", "2045");
            w.DoNext();
            w.DoNext();
            password =
                Ctrl<wxTextCtrl>(w.GetCurrentPage(), "edtPassword")->GetValue().utf8_string();
            Look(w);
            // Both password fields are empty here. The page accepts that because neither the user
            // name nor the authentication differs from the stored ones.
            w.DoNext();
            w.DoFinish();
        }));
    EXPECT_EQ(password, "");
    // The same ID shows that the row was updated and no second one added. The line below has the
    // new port and still finds the digest of the old password, which was not typed in this run.
    EXPECT_EQ(edit.GetServerInfo().GetID(), stored.GetID());
    EXPECT_EQ(PythonRows("carol", "s3cr\xc3\xa9t", m_tHome.Path()),
              id + " build.example 2045 0 1 True\n");
    EXPECT_TRUE(m_aBoxes.empty());

    // A changed user name needs the password again.
    ASSERT_TRUE(read.GetByID(stored.GetID()));
    CRegServerWizard renamed(nullptr, read);
    RunWizard(renamed,
              [&](CRegServerWizard& w)
              {
                  w.DoNext();
                  w.DoNext();
                  w.DoNext();
                  // The stored digest covers user name and password together, so it cannot serve
                  // another name. With the password fields empty the page must refuse. The drive
                  // stops there, and RunWizard cancels the wizard.
                  Type(w.GetCurrentPage(), "edtUser", "erin");
                  w.DoNext();
                  EXPECT_EQ(Page(w), "Select User");
              });
    EXPECT_EQ(m_aBoxes, std::vector<std::string>{"You must enter the password again for a "
                                                 "changed username or authentication.|"});
}

// Another program holds the connection database's write lock at Finish: the write waits on a
// thread of its own behind a window with Cancel, the wizard and the event loop live. Escape
// there ends the wait with nothing stored and the wizard open; the lock given up while the
// write waits lets it store the row and the wizard end.
TEST_F(RegServerTest, FinishWaitsForTheDatabaseLiveAndCancelStoresNothing)
{
    // The database is opened (and its path known) by its first use.
    VRM::CServerInfo none;
    ASSERT_FALSE(none.GetFirst());
    const std::string db = VRM::CServerInfo::GetConnectDB()->GetBasePath().utf8_string() + ".db";
    // An empty base path would make the lock below fall on a file that is not the program's
    // database.
    ASSERT_NE(db, ".db");
    const auto previous = m_oHook.m_fAnswer;
    // The waiting window has to run for real, so it gets wxID_NONE; other dialogs go to the answer
    // from SetUp. That one is captured by value, because the member it came from is being replaced
    // in this same statement.
    m_oHook.m_fAnswer = [previous](wxDialog* dialog) -> int
    { return dialog->GetName() == L"DatabaseWait" ? wxID_NONE : previous(dialog); };
    for (bool cancel : {true, false})
    {
        SCOPED_TRACE(cancel);
        // Taken before the wizard exists and held through a pointer, so it can be given up early
        // by Release or at the latest by the reset after the run.
        auto lock = std::make_unique<CSqliteWriteLock>(db);
        ASSERT_TRUE(lock->Held());
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        bool waited = false;
        int ticks = 0;
        std::string after;
        const bool finished =
            RunWizard(wizard,
                      [&](CRegServerWizard& w)
                      {
                          Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                          w.DoNext();
                          Type(w.GetCurrentPage(), "edtName", "build.example");
                          w.DoNext();
                          w.DoNext();
                          Type(w.GetCurrentPage(), "edtPassword", "pw");
                          Type(w.GetCurrentPage(), "edtPasswordConfirmation", "pw");
                          w.DoNext();
                          // Replaces the action RunWizard installed, which has done its work by
                          // now: the wizard is open and its timer has fired. DoFinish opens the
                          // waiting window and this action runs on it.
                          m_oHook.m_fAction = [&](wxDialog* dialog)
                          {
                              if (dialog->GetName() != L"DatabaseWait")
                                  return;
                              // Three ticks of a 10 ms timer can arrive only if the event loop
                              // keeps running while the write is blocked. A write on the main
                              // thread would stop them, and the wait would run out.
                              wxTimer timer;
                              timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { ++ticks; });
                              timer.Start(10);
                              EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }));
                              timer.Stop();
                              waited = w.IsShown() && dialog->IsShown();
                              if (cancel)
                              {
                                  SettleScreen(300);
                                  Screenshot(dialog, "regserver-database-wait");
                                  EXPECT_EQ(CutShort(dialog), "");
                                  // The simulated key goes to whichever window has the keyboard,
                                  // so the dialog is brought to the front and focused, and the
                                  // events for that are handled, before Escape is sent.
                                  dialog->Raise();
                                  dialog->SetFocus();
                                  Pump();
                                  wxUIActionSimulator keys;
                                  keys.Char(WXK_ESCAPE);
                              }
                              else
                                  lock->Release();
                              // In both cases the dialog must end by itself: after Cancel through
                              // the key, otherwise because the write got the lock and completed.
                              EXPECT_TRUE(WaitUntil([dialog] { return !dialog->IsModal(); }));
                          };
                          w.DoFinish();
                          m_oHook.m_fAction = nullptr;
                          // After a cancelled wait the wizard is still modal and its page is
                          // noted. After a stored row it has ended. This is read here because
                          // RunWizard ends a wizard left open right after the drive.
                          after = w.IsModal() ? Page(w) : "ended";
                      });
        EXPECT_TRUE(waited);
        EXPECT_GE(ticks, 3);
        EXPECT_TRUE(m_aBoxes.empty()) << m_aBoxes[0];
        // In the cancel case the lock is still held at this point. It goes before the table is
        // read and before the next round takes its own.
        lock.reset();
        if (cancel)
        {
            EXPECT_FALSE(finished);
            EXPECT_EQ(after, "Completing the Register Server Wizard");
            VRM::CServerInfo any;
            EXPECT_FALSE(any.GetFirst());
        }
        else
        {
            EXPECT_TRUE(finished);
            EXPECT_EQ(after, "ended");
            ASSERT_TRUE(wizard.GetServerInfo().IsValid());
            // Port 2010 and auto-connect 1 were not set by the test: they are the defaults of a
            // new registration.
            EXPECT_EQ(PythonRows("carol", "pw", m_tHome.Path()),
                      std::to_string(wizard.GetServerInfo().GetID()) +
                          " build.example 2010 0 1 True\n");
        }
    }
    m_oHook.m_fAnswer = previous;
}

TEST_F(RegServerTest, TheEvaluationAccountComesFromItsSettingsAndIsWrittenNowhereElse)
{
    const std::string host = wxGetFullHostName().Lower().utf8_string();
    struct TCase
    {
        const char* user;     // setting; null: the built-in value
        const char* password; // setting; null: the built-in value
    };
    // The built-in values come first. Settings written by the second case stay in the settings
    // file of this home and would hide them if the order were turned round.
    for (const TCase& test : {TCase{nullptr, nullptr}, TCase{"trialuser9", "trialpw9"}})
    {
        if (test.user)
        {
            VWX::CDlgConfig settings(L"WizRegisterServer", 0, 0);
            settings.Write(L"EvaluationUser", VCM::CString(test.user));
            settings.Write(L"EvaluationPassword", VCM::CString(test.password));
        }
        const std::string user = test.user ? test.user : "BfmxGrpdozlnd8";
        const std::string password = test.password ? test.password : "vardox";
        // The script expects the hello, sends its details, checks that the login was made with
        // exactly this account, and then wants quiet. The test and the Finish after it may
        // therefore make only one login between them.
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(TPeerDetails());
        peer.ExpectChallengeLogin(host, user, password);
        peer.SendAftermath();
        peer.StaySilent(200);
        peer.Start();
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      EXPECT_TRUE(Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->GetValue());
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtName", "127.0.0.1");
                      Type(w.GetCurrentPage(), "edtPort", std::to_string(peer.GetPort()).c_str());
                      w.DoNext();
                      // The test runs before the registration is stored, with what the pages hold
                      // at that moment. The transcript in the message shows how far the exchange
                      // came if it fails.
                      EXPECT_TRUE(w.TestConnection()) << peer.Transcript();
                      w.DoFinish();
                  });
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        EXPECT_EQ(wizard.GetServerInfo().GetUsername().utf8_string(), user);
        const std::vector<std::string> shown = m_pFrame->Messages();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "ntf: Connection successful"), shown.end());
        // The log window must show neither the name nor the password of an account set by the
        // user. The lines logged as errors are checked for the password in both cases.
        for (const std::string& line : shown)
            if (test.user)
            {
                EXPECT_EQ(line.find(user), std::string::npos) << line;
                EXPECT_EQ(line.find(password), std::string::npos) << line;
            }
        for (const std::string& line : TakeLoggedErrors())
            EXPECT_EQ(line.find(password), std::string::npos) << line;
    }
    // The password is in no file of the home but the settings file; the user name also in the
    // registration's row, which needs it to log in again.
    const auto filesHolding = [this](const char* text)
    {
        const std::string list = m_tHome.Path() + "/found.txt";
        // The option -a makes grep read the binary database like text, and -l prints just the
        // names of the files. Grep answers 1 when it finds nothing, which is a valid result here,
        // so the command ends in true.
        const std::string command = std::string("grep -rlsa -e ") + text + " '" + m_tHome.Path() +
                                    "' > '" + list + "'; true";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::ifstream found(list);
        std::set<std::string> files;
        // The list is written inside the home it describes and is left out itself. Names are cut
        // to the part below the home and then at ".db", so the database and side files such as a
        // journal count as one entry. A name without ".db" stays whole.
        for (std::string file; std::getline(found, file);)
            if (file != list)
            {
                file = file.substr(m_tHome.Path().size());
                files.insert(file.substr(0, file.find(".db")));
            }
        return files;
    };
    EXPECT_EQ(filesHolding("trialpw9"), std::set<std::string>{"/tarnix/tarnixrc"});
    EXPECT_EQ(filesHolding("trialuser9"),
              (std::set<std::string>{"/tarnix/tarnixrc", "/.local/share/tarnix/connections"}));
}

TEST_F(RegServerTest, TheConnectionTestStaysLiveAndCancelAfterItStoresNothing)
{
    const std::string host = wxGetFullHostName().Lower().utf8_string();
    {
        // A failed verdict: the proxy reports it, the wizard adds nothing.
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(TPeerDetails());
        // The peer's check of the answer fails: the login does not complete.
        peer.ExpectChallengeLogin(host, "carol", "right");
        peer.Start();
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        // Starts as the opposite of what is expected, so a drive that did not reach the connection
        // test fails the check below.
        bool tested = true;
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtName", "127.0.0.1");
                      Type(w.GetCurrentPage(), "edtPort", std::to_string(peer.GetPort()).c_str());
                      w.DoNext();
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtPassword", "wrong");
                      Type(w.GetCurrentPage(), "edtPasswordConfirmation", "wrong");
                      w.DoNext();
                      tested = w.TestConnection();
                  });
        // The result is not checked: the login is meant to break off in the script, so the script
        // does not run to its end.
        peer.Finish();
        EXPECT_FALSE(tested);
        const std::vector<std::string> shown = m_pFrame->Messages();
        EXPECT_EQ(std::find(shown.begin(), shown.end(), "ntf: Connection successful"), shown.end());
        EXPECT_FALSE(shown.empty());
        // The wizard covers the log: a box over it says the test failed and why, as the log
        // has it.
        ASSERT_EQ(m_aBoxes.size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this compares the
        // beginning of the box. The reason that follows the colon is not fixed here, but the
        // failure message shows it.
        EXPECT_EQ(m_aBoxes[0].rfind("The connection to server '127.0.0.1' on port " +
                                        std::to_string(peer.GetPort()) + " failed:",
                                    0),
                  0u)
            << m_aBoxes[0];
        m_aBoxes.clear();
    }
    {
        // A login the stateful server accepts: the box says so over the wizard, the log too.
        CPeerModel model;
        // This peer keeps users and repositories instead of following a script, so it decides
        // about the login itself. The user and password must be the ones typed into the wizard
        // below.
        model.AddUser("carol", "right");
        model.AddStream(model.AddRepos("Main"), "main");
        CPeerServer server(model);
        server.Start();
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        bool tested = false;
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtName", "127.0.0.1");
                      Type(w.GetCurrentPage(), "edtPort", std::to_string(server.GetPort()).c_str());
                      w.DoNext();
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtUser", "carol");
                      Type(w.GetCurrentPage(), "edtPassword", "right");
                      Type(w.GetCurrentPage(), "edtPasswordConfirmation", "right");
                      w.DoNext();
                      tested = w.TestConnection();
                  });
        EXPECT_TRUE(tested);
        EXPECT_EQ(m_aBoxes, std::vector<std::string>{
                                "Connection successful: server '127.0.0.1' on port " +
                                std::to_string(server.GetPort()) + " accepted the user 'carol'.|"});
        const std::vector<std::string> shown = m_pFrame->Messages();
        EXPECT_NE(std::find(shown.begin(), shown.end(), "ntf: Connection successful"), shown.end());
        m_aBoxes.clear();
    }
    {
        // The peer holds its answer: the connect window runs, the wizard keeps painting, and
        // Cancel ends the test; Cancel of the wizard then leaves no registration.
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1");
        // The peer takes the hello and then stops until Release(1), so the connect window stays
        // open for as long as the action below needs it.
        peer.WaitForTest(1);
        peer.Start();
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        bool tested = true;
        bool waited = false;
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtName", "127.0.0.1");
                      Type(w.GetCurrentPage(), "edtPort", std::to_string(peer.GetPort()).c_str());
                      w.DoNext();
                      w.DoNext();
                      Type(w.GetCurrentPage(), "edtPassword", "pw");
                      Type(w.GetCurrentPage(), "edtPasswordConfirmation", "pw");
                      w.DoNext();
                      Look(w);
                      // Installed after the wizard's pages are filled, just before the test that
                      // opens the connect window. Other dialogs are ignored by their title.
                      // RunWizard removes the action when the wizard has ended.
                      m_oHook.m_fAction = [&](wxDialog* dialog)
                      {
                          if (dialog->GetTitle() != L"Connecting")
                              return;
                          SettleScreen(1000);
                          // Both windows must be visible after a second of waiting, so the wait is
                          // neither hidden nor does it take the wizard off the screen. Only then
                          // is Cancel clicked.
                          waited = w.IsShown() && dialog->IsShown();
                          Screenshot(dialog, "regserver-test-connecting");
                          EXPECT_EQ(CutShort(dialog), "");
                          ClickAndWait(dialog->FindWindow(wxID_CANCEL),
                                       [dialog] { return !dialog->IsModal(); });
                      };
                      tested = w.TestConnection();
                  });
        // The peer still stands at its waiting point, since the wizard gave up before it answered.
        // It is let go first, so that Finish does not wait for a step that cannot come.
        peer.Release(1);
        peer.Finish();
        EXPECT_TRUE(waited);
        EXPECT_FALSE(tested);
        VRM::CServerInfo any;
        EXPECT_FALSE(any.GetFirst());
    }
}

// What the user does to the wizard while its connection test waits for a server that holds its
// answer (the scripted peer holds the details until the gesture was handed out), with the
// gestures of the wait table (VWXWaitTestSupport.h): Cancel, Escape or the close box end the
// test and then the wizard, cancelled, with nothing stored; a second Finish is not taken
// during the test, and the Finish after it stores the registration once; a menu command runs
// once, after the test.
TEST_F(RegServerTest, WhatTheUserDoesDuringTheConnectionTestEndsItOnceAsChosen)
{
    const std::string host = wxGetFullHostName().Lower().utf8_string();
    std::unique_ptr<CPeerScript> peer;
    TWaitServer side;
    // The table's callbacks hold the variable by reference, because each gesture gets a new peer.
    // Before the first one is made there is none, hence the null checks.
    side.m_fnHeldCount = [&peer] { return peer ? peer->GetHeldCount() : 0; };
    side.m_fnRelease = [&peer]
    {
        if (peer)
            peer->ReleaseHeld();
    };
    side.m_fnAdvance = [] {};   // the connect window shows at once
    // A weak reference turns null when the wizard is destroyed at the end of its run. A gesture
    // handed out too late then finds no window instead of a dangling pointer.
    wxWeakRef<wxWindow> window; // the running wizard
    bool tested = false;        // what the last test answered
    const auto registrations = []
    {
        int count = 0;
        VRM::CServerInfo entry;
        for (bool more = entry.GetFirst(); more; more = entry.GetNext())
            ++count;
        return count;
    };
    using G = TGesture;
    // One operation, run once for each gesture: start a peer that holds its details, run the
    // wizard through its test, name the window the gesture goes to, list the gestures with the
    // result expected of each (1 finished, 0 cancelled), and check the stored rows afterwards.
    const std::vector<TWaitCase> cases = {
        {"the connection test",
         [&]
         {
             // The clock of the peer replaces the program's while it lives: one at a time.
             peer.reset();
             peer = std::make_unique<CPeerScript>();
             peer->ExpectHello("127.0.0.1");
             // Holds what follows, so the wizard's test has to wait here until the table calls
             // m_fnRelease. The login after it completes only for the gestures that do not end the
             // test.
             peer->Hold();
             peer->SendDetails(TPeerDetails());
             peer->ExpectChallengeLogin(host, "carol", "pw");
             peer->SendAftermath();
             peer->Start();
         },
         [&]
         {
             CRegServerWizard wizard(nullptr, VRM::CServerInfo());
             window = &wizard;
             const bool done = RunWizard(
                 wizard,
                 [&](CRegServerWizard& w)
                 {
                     Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->SetValue(false);
                     w.DoNext();
                     Type(w.GetCurrentPage(), "edtName", "127.0.0.1");
                     Type(w.GetCurrentPage(), "edtPort", std::to_string(peer->GetPort()).c_str());
                     w.DoNext();
                     w.DoNext();
                     Type(w.GetCurrentPage(), "edtPassword", "pw");
                     Type(w.GetCurrentPage(), "edtPasswordConfirmation", "pw");
                     w.DoNext();
                     tested = w.TestConnection();
                     // What the user did during the test reaches the wizard now;
                     // unless it ended the wizard, the user finishes.
                     Pump();
                     // Cancel, Escape and the close box have ended the wizard by now, and
                     // finishing it again would undo what the user chose. After the other gestures
                     // it is still open and is finished once.
                     if (w.IsModal())
                         w.DoFinish();
                 });
             return done ? 1 : 0;
         },
         [&] { return window.get(); },
         {{G::CANCEL, 0}, {G::ESCAPE, 0}, {G::SECOND_OK, 1}, {G::CLOSE, 0}, {G::COMMAND, 1}},
         [&]
         {
             // A finished wizard stored its registration once, after a test that connected;
             // a cancelled one stored none, its test cancelled.
             const int stored = registrations();
             // The count catches a Finish taken twice, which would leave two rows. The test's
             // answer and the stored row must agree: connected with one row, or cancelled with
             // none.
             EXPECT_LE(stored, 1);
             EXPECT_EQ(tested, stored == 1);
             VRM::CServerInfo entry;
             while (entry.GetFirst())
                 entry.Delete();
             m_aBoxes.clear();
         }},
    };
    RunWaitTable(side, cases);
    peer.reset();
}

// The test of an existing registration: a server presenting another identity than the one
// stored gets no credentials, and the refusal is reported; one whose identity the registration
// does not hold yet is tested, and Cancel then leaves the row as it was, identity included.
TEST_F(RegServerTest, ATestOfAnEditSendsNoCredentialsToAnotherIdentityAndStoresNothing)
{
    const std::string host = wxGetFullHostName().Lower().utf8_string();
    // Twenty bytes of 0x33, the length of an identity here. The peer presents one of 0x5A bytes,
    // so the two cannot match.
    const std::string stored(20, '\x33');
    for (bool known : {true, false})
    {
        SCOPED_TRACE(known);
        CPeerScript peer;
        peer.ExpectHello("127.0.0.1");
        peer.SendDetails(TPeerDetails()); // identity 0x5A...
        if (known)
        {
            // The refusal, and nothing after it.
            peer.ExpectOneWay(0, 0,
                              [](const std::string& body, std::string&) { return body.empty(); });
        }
        else
        {
            peer.ExpectChallengeLogin(host, "carol", "pw");
            peer.SendAftermath();
        }
        peer.StaySilent(300);
        peer.Start();
        VRM::CServerInfo entry(L"127.0.0.1", VRM::AUTH_PASSWORD, L"carol", L"desk", peer.GetPort(),
                               false, false, L"pw", L"", false, false, false);
        entry.SetPassword(L"pw");
        // Only the first round stores an identity. In the second it stays empty, so there is
        // nothing the peer's identity could contradict and the login goes ahead.
        if (known)
            entry.SetIdentity(
                VCM::CIdentity(reinterpret_cast<const unsigned char*>(stored.data())));
        ASSERT_TRUE(entry.Add());
        VRM::CServerInfo read;
        ASSERT_TRUE(read.GetByID(entry.GetID()));
        // A picture of the row before the wizard touches it, compared in full after the cancelled
        // edit.
        const std::string before = PythonRows("carol", "pw", m_tHome.Path());
        CRegServerWizard wizard(nullptr, read);
        // The frame keeps its messages over both rounds. The number so far marks where this round
        // begins, so a refusal logged in the first cannot count for the second.
        const size_t mark = m_pFrame->Messages().size();
        bool tested = !known;
        const bool done =
            RunWizard(wizard,
                      [&](CRegServerWizard& w)
                      {
                          w.DoNext();
                          // An edit not finished: auto-connect switched on.
                          Ctrl<wxCheckBox>(w.GetCurrentPage(), "chkAutoConnect")->SetValue(true);
                          w.DoNext();
                          w.DoNext();
                          w.DoNext();
                          tested = w.TestConnection();
                      });
        // The drive ends without Finish, so RunWizard cancels the wizard, whatever the connection
        // test answered.
        EXPECT_FALSE(done);
        EXPECT_EQ(tested, !known) << peer.Transcript();
        EXPECT_TRUE(peer.Finish()) << peer.Transcript();
        const std::vector<std::string> all = m_pFrame->Messages();
        const std::vector<std::string> shown(all.begin() + static_cast<std::ptrdiff_t>(mark),
                                             all.end());
        const bool refused =
            std::find_if(shown.begin(), shown.end(),
                         [](const std::string& line) {
                             return line.find("The identity of the server does not match") !=
                                    std::string::npos;
                         }) != shown.end();
        EXPECT_EQ(refused, known);
        EXPECT_EQ(PythonRows("carol", "pw", m_tHome.Path()), before);
        // Read again from the database, because the lines of PythonRows do not hold the identity.
        // Auto-connect, switched on in the unfinished edit, must still be off. In the second round
        // the identity must still be empty, although the test has just accepted the peer's.
        ASSERT_TRUE(read.GetByID(entry.GetID()));
        EXPECT_FALSE(read.ShouldAutoConnect());
        EXPECT_EQ(read.GetIdentity().IsEmpty(), !known);
        EXPECT_TRUE(entry.Delete());
        m_aBoxes.clear();
    }
}

TEST_F(RegServerTest, ServersFoundOnTheNetworkFillTheListInAnswerOrder)
{
    // The third answer repeats the first, so the list has to end up with two rows in the order of
    // arrival.
    CDiscoveryResponder responder(
        {{"alpha.example", 2010}, {"beta.example", 3010}, {"alpha.example", 2010}});
    VRM::CServerFinder::TSearchTarget target;
    target.m_strBroadcastAddress = L"127.0.0.1";
    target.m_nServerPort = responder.GetPort();
    target.m_nLocalPort = 0;
    VWX::Services().Get<VWX::CServerSearchHooks>().m_oTarget = target;
    for (int width : {700, 500})
    {
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        std::vector<std::string> rows;
        std::vector<int> widths;
        std::string name;
        std::string port;
        std::string picked;
        RunWizard(
            wizard,
            [&](CRegServerWizard& w)
            {
                // The list is made when the page is first shown.
                EXPECT_EQ(w.GetSelPage()->GetServerList(), nullptr);
                w.DoNext();
                wxListCtrl* list = w.GetSelPage()->GetServerList();
                // ASSERT leaves only this function, not the test. The drive stops there, RunWizard
                // cancels the wizard, and the checks below then fail on their empty values.
                ASSERT_NE(list, nullptr);
                ASSERT_TRUE(PumpUntil([&] { return list->GetItemCount() >= 2; }, 3000));
                // Two rows are enough to end the wait above. Handling a few more events gives the
                // repeated answer time to arrive, so a third row would be noticed.
                Pump(5);
                for (long row = 0; row < list->GetItemCount(); ++row)
                    rows.push_back(list->GetItemText(row, 0).utf8_string() + "/" +
                                   list->GetItemText(row, 1).utf8_string() + "/" +
                                   list->GetItemText(row, 2).utf8_string());
                // Nothing was typed or selected: the first server found fills the name and port
                // fields by itself.
                name = Ctrl<wxTextCtrl>(w.GetCurrentPage(), "edtName")->GetValue().utf8_string();
                port = Ctrl<wxTextCtrl>(w.GetCurrentPage(), "edtPort")->GetValue().utf8_string();
                Look(w, width == 700 ? "regserver-discovery" : "");
                // As the page finds the list when it is shown.
                for (int column = 0; column < 3; ++column)
                    list->SetColumnWidth(column, column == 2 ? 60 : 200);
                list->SetSize(width, 100);
                // Entering the page fits the columns to the list. From 200, 200 and 60, a list 700
                // wide widens the first two to 300 each and leaves the port at 60. At 500 the 460
                // already taken stay as they are.
                w.GetSelPage()->SelectFirstCtrl();
                for (int column = 0; column < 3; ++column)
                    widths.push_back(list->GetColumnWidth(column));
                // Selecting the second row must copy its server and port into the fields,
                // replacing what the first answer had put there.
                list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                Pump();
                picked = Ctrl<wxTextCtrl>(w.GetCurrentPage(), "edtName")->GetValue().utf8_string() +
                         ":" +
                         Ctrl<wxTextCtrl>(w.GetCurrentPage(), "edtPort")->GetValue().utf8_string();
            });
        EXPECT_EQ(rows, (std::vector<std::string>{"alpha.example (broadcast)/alpha.example/2010",
                                                  "beta.example (broadcast)/beta.example/3010"}));
        EXPECT_EQ(name, "alpha.example");
        EXPECT_EQ(port, "2010");
        EXPECT_EQ(picked, "beta.example:3010");
        if (width == 700)
            EXPECT_EQ(widths, (std::vector<int>{300, 300, 60}));
        else
            EXPECT_EQ(widths, (std::vector<int>{200, 200, 60}));
    }
}

TEST_F(RegServerTest, TheWizardOpensAtOnceAndTheFirstServerFoundClearsTheEvaluationBox)
{
    VRM::CServerInfo entry = PeerRegistration(2101, false);
    // One registration exists already, and the evaluation has to be offered all the same.
    ASSERT_TRUE(entry.Add());
    // No answer: the wizard opens on its type page with no wait before it; evaluation is
    // offered and stays offered.
    m_oHook.m_aShown.clear();
    {
        CRegServerWizard wizard(nullptr, VRM::CServerInfo());
        bool offered = false;
        RunWizard(wizard,
                  [&](CRegServerWizard& w)
                  {
                      Pump(5);
                      offered = Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation")->GetValue();
                      EXPECT_FALSE(w.ServersOnNetwork());
                  });
        EXPECT_TRUE(offered);
    }
    // The wizard is the only dialog that was shown. A search run before it would have put its own
    // window, "Looking for Servers", in front of it in this list.
    EXPECT_EQ(m_oHook.m_aShown, std::vector<wxString>{L"Register Server"});
    // A server answers while the type page is shown: shared only, once it answered.
    CDiscoveryResponder responder({{"alpha.example", 2010}});
    VRM::CServerFinder::TSearchTarget target;
    target.m_strBroadcastAddress = L"127.0.0.1";
    target.m_nServerPort = responder.GetPort();
    target.m_nLocalPort = 0;
    VWX::Services().Get<VWX::CServerSearchHooks>().m_oTarget = target;
    m_oHook.m_aShown.clear();
    CRegServerWizard wizard(nullptr, VRM::CServerInfo());
    bool cleared = false;
    std::vector<std::string> listed;
    RunWizard(wizard,
              [&](CRegServerWizard& w)
              {
                  wxCheckBox* box = Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation");
                  // The box starts checked and clears by itself when the answer arrives, while the
                  // type page is open. The test waits for that change because the answer comes at
                  // no fixed time.
                  cleared = PumpUntil([box] { return !box->GetValue(); }, 3000);
                  EXPECT_TRUE(w.ServersOnNetwork());
                  // With a server on the network the shared kind is selected and the local one
                  // cannot be chosen any more.
                  EXPECT_TRUE(Ctrl<wxRadioButton>(w.GetTypePage(), "rdoSharedServer")->GetValue());
                  EXPECT_FALSE(Ctrl<wxRadioButton>(w.GetTypePage(), "rdoLocalServer")->IsEnabled());
                  // The server page lists what the same search found.
                  w.DoNext();
                  wxListCtrl* list = w.GetSelPage()->GetServerList();
                  ASSERT_NE(list, nullptr);
                  EXPECT_TRUE(PumpUntil([list] { return list->GetItemCount() >= 1; }, 3000));
                  for (long row = 0; row < list->GetItemCount(); ++row)
                      listed.push_back(list->GetItemText(row, 1).utf8_string());
              });
    EXPECT_TRUE(cleared);
    EXPECT_EQ(listed, std::vector<std::string>{"alpha.example"});
    EXPECT_EQ(m_oHook.m_aShown, std::vector<wxString>{L"Register Server"});
    // What the user set himself stays whatever answers later.
    CRegServerWizard chosen(nullptr, VRM::CServerInfo());
    RunWizard(chosen,
              [&](CRegServerWizard& w)
              {
                  wxCheckBox* box = Ctrl<wxCheckBox>(w.GetTypePage(), "chkEvaluation");
                  // Lets the answer clear the box first, so that checking it afterwards really
                  // goes against what the search decided.
                  PumpUntil([box] { return !box->GetValue(); }, 3000);
                  box->SetValue(true);
                  // SetValue sends no event, so the page would not know that the user did this.
                  // The click event is built by hand and sent through the box, as a real click
                  // would do it.
                  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
                  click.SetEventObject(box);
                  click.SetInt(1);
                  box->GetEventHandler()->ProcessEvent(click);
                  // The responder is still running. Events are handled for a while, so that
                  // anything the search does later could clear the box again if the user's choice
                  // were not respected.
                  Pump(10);
                  EXPECT_TRUE(box->GetValue());
              });
}

TEST_F(RegServerTest, EscapeCancelsTheWizard)
{
    CRegServerWizard wizard(nullptr, VRM::CServerInfo());
    bool ran = false;
    EXPECT_FALSE(RunWizard(wizard,
                           [&](CRegServerWizard& w)
                           {
                               ran = true;
                               // The key goes to the window that has the keyboard, so the wizard
                               // is raised and focused, and the events for that are handled,
                               // before Escape is sent.
                               w.Raise();
                               w.SetFocus();
                               Pump();
                               wxUIActionSimulator keys;
                               keys.Char(WXK_ESCAPE);
                               PumpUntil([&] { return !w.IsModal(); }, 500);
                           }));
    // A wizard that did not open also returns false from Run. This shows that the drive was really
    // called.
    EXPECT_TRUE(ran);
    VRM::CServerInfo any;
    EXPECT_FALSE(any.GetFirst());
}

} // namespace
} // namespace TARNIX::TEST
