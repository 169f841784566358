// The two help books as the program ships them, read from the resource archive: every help
// location a window of the program opens has its page (and anchor) in its book, every link and
// picture inside the books resolves, and the contents and the index name every page. The
// keyboard page lists the keys of the program's own tables; the real main window opens the
// books from its Help menu, and a window's Help button opens that window's page.
//
// TARNIX_WRITE_HELP=1 writes the keyboard page's tables into the source tree instead of only
// checking them (the books' pictures are written the same way by the tests that take them:
// the help pictures' test, the keyboard road and the merge frame's test, which
// scripts/make-help-pictures.sh runs).

#include "VWXMainStartup.h"

#include "peer/PeerServer.h"
#include "vcm/VCMResources.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROOptionsConfig.h"
#include "vro/VROReposView.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamData.h"
#include "vro/VROStreamEnum.h"
#include "vwm/VWMMergeCtrl.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXHelpDefs.h"
#include "vwx/app/VWXHelpTopics.h"
#include "vwx/dialogs/VWXOptionsPropSheet.h"
#include "vwx/dialogs/VWXWizard.h"
#include "vwx/diff/VWXDiffStatusbar.h"
#include "vwx/frame/VWXFrame.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwx/services/VWXStreamOpeners.h"
#include "vwx/views/VWXCommonMenu.h"
#include "vwx/views/VWXViewCommon.h"
#include "vwxeditors/VWXTextDiffCtrl.h"
#include "vwxworkspace/VWXMappingFolderNode.h"
#include "vwxworkspace/VWXWsPsp.h"

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/treebook.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

const char* const kBooks[] = {"tarnix-user-guide", "tarnix-admin-guide"};

bool WriteHelp()
{
    const char* write = std::getenv("TARNIX_WRITE_HELP");
    return write && std::strcmp(write, "1") == 0;
}

std::string SourceHelpDir()
{
    return std::string(TARNIX_TEST_SOURCE_DIR) + "/resources/gui/help/";
}

// A member of the help folder of the shipped resource archive; false when it is not there.
bool ReadHelpFile(const std::string& name, std::string& text)
{
    const VCM::CString archive = VCM::GetResourcePath(VCM::GUI_THEME_CLASSIC, nullptr, L"en", true);
    const wxString path = archive + L"help/" + wxString::FromUTF8(name);
    // Outside a running program nobody has taught the file system archives yet.
    if (!wxFileSystem::HasHandlerForPath(path))
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile(path));
    if (!file || !file->GetStream())
        return false;
    text.clear();
    char buffer[4096];
    wxInputStream* in = file->GetStream();
    while (!in->Eof())
    {
        in->Read(buffer, sizeof buffer);
        text.append(buffer, in->LastRead());
        if (in->LastRead() == 0)
            break;
    }
    return true;
}

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
         it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The pages a book's project file lists under [FILES], relative to the help folder.
std::vector<std::string> ProjectPages(const std::string& book)
{
    std::string project;
    EXPECT_TRUE(ReadHelpFile(book + ".hhp", project)) << book;
    std::vector<std::string> pages;
    std::istringstream lines(project);
    std::string line;
    bool files = false;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line.front() == '[')
            files = line == "[FILES]";
        else if (files)
            pages.push_back(line);
    }
    return pages;
}

bool HasAnchor(const std::string& page, const std::string& anchor)
{
    const std::regex pattern("<a\\s[^>]*(name|id)=\"" + anchor + "\"", std::regex::icase);
    return std::regex_search(page, pattern);
}

// "a/b/../c/d.html" with the dots taken out.
std::string Normalise(const std::string& path)
{
    std::vector<std::string> parts;
    std::istringstream in(path);
    std::string part;
    while (std::getline(in, part, '/'))
    {
        if (part == "..")
        {
            if (!parts.empty())
                parts.pop_back();
        }
        else if (!part.empty() && part != ".")
            parts.push_back(part);
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

// A page's words as a reader sees them: tags out, entities decoded, white space single.
std::string PageWords(const std::string& html)
{
    std::string text = std::regex_replace(html, std::regex("<[^>]*>"), " ");
    const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},    {"&gt;", ">"},
                                                            {"&quot;", "\""}, {"&#39;", "'"},
                                                            {"&nbsp;", " "},  {"&amp;", "&"}};
    for (const auto& [entity, plain] : entities)
        text = std::regex_replace(text, std::regex(entity), plain);
    return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> items;
    std::istringstream in(list);
    std::string item;
    while (std::getline(in, item, '|'))
        if (!item.empty())
            items.push_back(item);
    return items;
}

} // namespace

// Every page a window's Help opens (the one table of help topics, which the program's code is
// read against too) is a page of its book's project, with its anchor, and speaks of that
// window: it names the window's title and each of its controls.
TEST(HelpBooks, EveryWindowsHelpOpensAPageAboutThatWindow)
{
    for (const THelpTopic& topic : s_aHelpTopics)
    {
        const std::string book = topic.m_eBook == THelpBook::USER_GUIDE ? kBooks[0] : kBooks[1];
        const std::string location =
            CHelpDefsHelper::GetRealHelpFilePath(wxString::FromUTF8(book), topic.m_nChapter,
                                                 topic.m_nSection, VCM::CString())
                .utf8_string();
        const std::string page = location.substr(location.find(':') + 1);
        SCOPED_TRACE(std::string(topic.m_pszWindow) + ": " + book + "/" + page);
        const std::vector<std::string> pages = ProjectPages(book);
        EXPECT_NE(std::find(pages.begin(), pages.end(), book + "/" + page), pages.end())
            << "not in the book's project";
        std::string text;
        ASSERT_TRUE(ReadHelpFile(book + "/" + page, text)) << "no such page in the archive";
        if (*topic.m_pszAnchor)
        {
            EXPECT_TRUE(HasAnchor(text, topic.m_pszAnchor + 1))
                << "no anchor " << topic.m_pszAnchor;
        }
        const std::string words = PageWords(text);
        EXPECT_NE(words.find(topic.m_pszTitle), std::string::npos)
            << "the page does not name the window's title \"" << topic.m_pszTitle << "\"";
        for (const std::string& control : Split(topic.m_pszControls))
            EXPECT_NE(words.find(control), std::string::npos)
                << "the page does not name the control \"" << control << "\"";
    }
}

// Every link and picture of every page leads somewhere that exists; a link with an anchor to
// the anchor too. Each page is well-formed enough to have a title.
TEST(HelpBooks, EveryLinkAndPictureInsideTheBooksResolves)
{
    const std::regex links("<a\\s[^>]*href=\"([^\"]+)\"", std::regex::icase);
    const std::regex pictures("<img\\s[^>]*src=\"([^\"]+)\"", std::regex::icase);
    const std::regex title("<title>([^<]+)</title>", std::regex::icase);
    int pictureCount = 0;
    for (const char* book : kBooks)
    {
        const std::vector<std::string> pages = ProjectPages(book);
        EXPECT_GT(pages.size(), 10u) << book;
        for (const std::string& page : pages)
        {
            SCOPED_TRACE(page);
            std::string text;
            ASSERT_TRUE(ReadHelpFile(page, text));
            EXPECT_TRUE(std::regex_search(text, title)) << "no title";
            const std::string folder = page.substr(0, page.rfind('/') + 1);
            for (const std::string& link : Matches(text, links))
            {
                if (link.rfind("http", 0) == 0 || link.rfind("mailto:", 0) == 0)
                    continue;
                std::string target = link, anchor;
                if (const size_t hash = target.find('#'); hash != std::string::npos)
                {
                    anchor = target.substr(hash + 1);
                    target.erase(hash);
                }
                const std::string path = target.empty() ? page : Normalise(folder + target);
                std::string linked;
                EXPECT_TRUE(ReadHelpFile(path, linked)) << "link to " << link;
                if (!anchor.empty())
                {
                    EXPECT_TRUE(HasAnchor(linked, anchor)) << "link to " << link;
                }
            }
            for (const std::string& picture : Matches(text, pictures))
            {
                std::string bytes;
                EXPECT_TRUE(ReadHelpFile(Normalise(folder + picture), bytes))
                    << "picture " << picture;
                EXPECT_EQ(bytes.compare(0, 4, "\x89PNG"), 0) << "picture " << picture;
                EXPECT_LT(bytes.size(), 200u * 1024) << "picture " << picture << " is large";
                ++pictureCount;
            }
        }
    }
    EXPECT_GE(pictureCount, 20) << "the pictures of the main window in its perspectives, the "
                                   "submit window, the merge tool and the wizards";
}

// Every wizard a window's Help opens a page for is pictured on that page: the page shows a
// picture whose text names the wizard's title (a row about one page of a wizard is pictured with
// its wizard). Every picture in a book's folder of pictures is shown by one of its pages.
TEST(HelpBooks, EveryWizardIsPicturedOnItsPageAndEveryPictureIsShown)
{
    const std::regex pictures("<img\\s[^>]*src=\"([^\"]+)\"[^>]*alt=\"([^\"]*)\"",
                              std::regex::icase);
    std::set<std::string> shown;
    for (const char* book : kBooks)
        for (const std::string& page : ProjectPages(book))
        {
            std::string text;
            ASSERT_TRUE(ReadHelpFile(page, text)) << page;
            const std::string folder = page.substr(0, page.rfind('/') + 1);
            for (const std::string& picture : Matches(text, pictures))
                shown.insert(Normalise(folder + picture));
        }
    for (const THelpTopic& topic : s_aHelpTopics)
    {
        const std::string window = topic.m_pszWindow;
        const bool wizard = window.find("wizard") != std::string::npos ||
                            std::string(topic.m_pszFile).find("Wizard") != std::string::npos;
        if (!wizard || window.find("page") != std::string::npos)
            continue;
        const std::string book = topic.m_eBook == THelpBook::USER_GUIDE ? kBooks[0] : kBooks[1];
        const std::string location =
            CHelpDefsHelper::GetRealHelpFilePath(wxString::FromUTF8(book), topic.m_nChapter,
                                                 topic.m_nSection, VCM::CString())
                .utf8_string();
        const std::string page = book + "/" + location.substr(location.find(':') + 1);
        SCOPED_TRACE(window + ": " + page);
        std::string text;
        ASSERT_TRUE(ReadHelpFile(page, text));
        bool pictured = false;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), pictures);
             it != std::sregex_iterator(); ++it)
            pictured =
                pictured || PageWords((*it)[2].str()).find(topic.m_pszTitle) != std::string::npos;
        EXPECT_TRUE(pictured) << "no picture of the \"" << topic.m_pszTitle << "\" on its page";
    }
    for (const char* book : kBooks)
    {
        wxDir images(wxString::FromUTF8(SourceHelpDir() + book + "/images"));
        ASSERT_TRUE(images.IsOpened()) << book;
        wxString name;
        for (bool more = images.GetFirst(&name, L"*.png", wxDIR_FILES); more;
             more = images.GetNext(&name))
        {
            const std::string file = std::string(book) + "/images/" + name.utf8_string();
            EXPECT_EQ(shown.count(file), 1u) << file << " is shown by no page of the book";
        }
    }
}

// The contents and the index of each book name every page of its project, and no other; the
// project names every page of the book's folder; the contents give each page its title.
TEST(HelpBooks, TheContentsAndTheIndexNameEveryPage)
{
    const std::regex local("<param name=\"Local\" value=\"([^\"]+)\">");
    const std::regex entry(
        "<param name=\"Name\" value=\"([^\"]+)\"><param name=\"Local\" value=\"([^\"]+)\">");
    const std::regex title("<title>([^<]+)</title>", std::regex::icase);
    for (const char* book : kBooks)
    {
        SCOPED_TRACE(book);
        const std::vector<std::string> pages = ProjectPages(book);
        const std::set<std::string> project(pages.begin(), pages.end());
        EXPECT_EQ(project.size(), pages.size()) << "a page listed twice";
        std::string contents, index;
        ASSERT_TRUE(ReadHelpFile(std::string(book) + ".hhc", contents));
        ASSERT_TRUE(ReadHelpFile(std::string(book) + ".hhk", index));
        const std::vector<std::string> inContents = Matches(contents, local);
        const std::vector<std::string> inIndex = Matches(index, local);
        for (const std::string& page : pages)
        {
            EXPECT_EQ(std::count(inContents.begin(), inContents.end(), page), 1)
                << page << " in the contents";
            EXPECT_GE(std::count(inIndex.begin(), inIndex.end(), page), 1)
                << page << " in the index";
        }
        for (const std::string& page : inContents)
            EXPECT_EQ(project.count(page), 1u) << page << " of the contents is no page";
        for (const std::string& page : inIndex)
            EXPECT_EQ(project.count(page), 1u) << page << " of the index is no page";
        for (auto it = std::sregex_iterator(contents.begin(), contents.end(), entry);
             it != std::sregex_iterator(); ++it)
        {
            std::string text;
            ASSERT_TRUE(ReadHelpFile((*it)[2].str(), text)) << (*it)[2].str();
            std::smatch found;
            ASSERT_TRUE(std::regex_search(text, found, title)) << (*it)[2].str();
            EXPECT_EQ(found[1].str(), (*it)[1].str()) << (*it)[2].str();
        }
        // The administration guide's front page lists its chapters under the names and
        // numbers the contents give them (the numbers skip where the book skips).
        if (std::string(book) == "tarnix-admin-guide")
        {
            std::map<std::string, std::string> names;
            for (auto it = std::sregex_iterator(contents.begin(), contents.end(), entry);
                 it != std::sregex_iterator(); ++it)
                names[(*it)[2].str()] = (*it)[1].str();
            std::string front;
            ASSERT_TRUE(ReadHelpFile(std::string(book) + "/index.html", front));
            const std::regex chapter(R"re(<a href="(ch\d\d\.html)">([^<]*)</a>)re");
            int listed = 0;
            for (auto it = std::sregex_iterator(front.begin(), front.end(), chapter);
                 it != std::sregex_iterator(); ++it, ++listed)
                EXPECT_EQ((*it)[2].str(), names[std::string(book) + "/" + (*it)[1].str()])
                    << "the front page names chapter " << (*it)[1].str() << " otherwise";
            EXPECT_GE(listed, 10);
            EXPECT_EQ(front.find("<ol>"), std::string::npos)
                << "a numbered list would number the chapters 1, 2, 3... whatever they are";
        }
        wxArrayString files;
        wxDir::GetAllFiles(wxString::FromUTF8(SourceHelpDir() + book), &files, L"*.htm*");
        EXPECT_EQ(files.size(), pages.size());
        for (const wxString& file : files)
        {
            const std::string name = std::string(book) + "/" + file.AfterLast(L'/').utf8_string();
            EXPECT_EQ(project.count(name), 1u) << name << " is not in the project";
        }
    }
}

namespace
{

// The name of a command in the keyboard page, by the id the key tables bind. A key whose
// command has no name here fails the keyboard test: the page would not say what it does.
const std::map<int, const char*>& CommandNames()
{
    static const std::map<int, const char*> names = {
        {VWM::CMergeCtrl::CMD_CLOSE, "Close the window"},
        {VWM::CMergeCtrl::CMD_COPY, "Copy"},
        {VWM::CMergeCtrl::CMD_FIND, "Find"},
        {VWM::CMergeCtrl::CMD_FIND_NEXT, "Find the next match"},
        {VWM::CMergeCtrl::CMD_FIND_PREVIOUS, "Find the previous match"},
        {VWM::CMergeCtrl::CMD_PREV_CHANGES, "Go to the previous change"},
        {VWM::CMergeCtrl::CMD_NEXT_CHANGES, "Go to the next change"},
        {VWM::CMergeCtrl::CMD_GOTO_LINE, "Go to a line"},
        {VWX::CMENU_DELETE, "Delete the selected items"},
        {VWX::CMENU_COPY, "Copy the selected items"},
        {VWX::CMENU_CUT, "Cut the selected items"},
        {VWX::CMENU_PASTE, "Paste"},
    };
    return names;
}

std::string KeyText(const wxAcceleratorEntry& entry)
{
    return wxAcceleratorEntry(entry.GetFlags(), entry.GetKeyCode()).ToRawString().utf8_string();
}

std::string Plain(const wxString& label)
{
    wxString text = wxMenuItem::GetLabelText(label);
    text.Replace(L"...", L"");
    return text.utf8_string();
}

// The key GTK shows beside an item that carries no accelerator of its own (the frame handles
// Ctrl+Tab in its key hook and only shows the key there); empty when none.
std::string ShownKey(wxMenuItem* item)
{
    using TGetChild = void* (*)(void*);
    using TGetAccel = void (*)(void*, unsigned int*, unsigned int*);
    void* child = ::dlsym(RTLD_DEFAULT, "gtk_bin_get_child");
    void* accel = ::dlsym(RTLD_DEFAULT, "gtk_accel_label_get_accel");
    if (!child || !accel || !item->GetMenuItem())
        return std::string();
    TGetChild getChild = nullptr;
    TGetAccel getAccel = nullptr;
    std::memcpy(&getChild, &child, sizeof getChild);
    std::memcpy(&getAccel, &accel, sizeof getAccel);
    void* label = getChild(item->GetMenuItem());
    unsigned int key = 0, mods = 0;
    if (label)
        getAccel(label, &key, &mods);
    if (key == 0)
        return std::string();
    constexpr unsigned int kTab = 0xff09, kShift = 1U << 0, kControl = 1U << 2;
    EXPECT_EQ(key, kTab) << "a key shown by GTK that this test cannot name";
    std::string text = (mods & kControl) ? "Ctrl+" : "";
    if (mods & kShift)
        text += "Shift+";
    return text + "Tab";
}

void MenuRows(wxMenu* menu, const std::string& path,
              std::vector<std::pair<std::string, std::string>>& rows)
{
    for (wxMenuItem* item : menu->GetMenuItems())
    {
        if (item->IsSeparator())
            continue;
        const std::string name = path + " &gt; " + Plain(item->GetItemLabel());
        if (item->IsSubMenu())
        {
            MenuRows(item->GetSubMenu(), name, rows);
            continue;
        }
        std::string key;
        if (std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel()); accel)
            key = KeyText(*accel);
        else
            key = ShownKey(item);
        if (!key.empty())
            rows.emplace_back(name, key);
    }
}

void EntryRows(const std::vector<wxAcceleratorEntry>& entries,
               std::vector<std::pair<std::string, std::string>>& rows)
{
    for (const wxAcceleratorEntry& entry : entries)
    {
        const auto name = CommandNames().find(entry.GetCommand());
        EXPECT_NE(name, CommandNames().end())
            << "command " << entry.GetCommand() << " on " << KeyText(entry) << " has no name";
        rows.emplace_back(name == CommandNames().end() ? "?" : name->second, KeyText(entry));
    }
}

// The keys a window's accelerator table binds, read back by offering it every key a table of
// this program uses.
std::vector<wxAcceleratorEntry> TableEntries(wxWindow& window)
{
    std::vector<wxAcceleratorEntry> entries;
    wxAcceleratorTable* table = window.GetAcceleratorTable();
    if (!table || !table->IsOk())
        return entries;
    std::vector<int> keys = {WXK_DELETE, WXK_ESCAPE, WXK_RETURN, WXK_INSERT, WXK_BACK};
    for (int f = WXK_F1; f <= WXK_F12; ++f)
        keys.push_back(f);
    for (int c = 'A'; c <= 'Z'; ++c)
        keys.push_back(c);
    for (int c = '0'; c <= '9'; ++c)
        keys.push_back(c);
    for (const int flags : std::vector<int>{wxACCEL_NORMAL, wxACCEL_CTRL, wxACCEL_SHIFT,
                                            wxACCEL_ALT, wxACCEL_CTRL | wxACCEL_SHIFT})
        for (int key : keys)
        {
            wxKeyEvent event(wxEVT_KEY_DOWN);
            event.m_keyCode = key;
            event.SetControlDown((flags & wxACCEL_CTRL) != 0);
            event.SetShiftDown((flags & wxACCEL_SHIFT) != 0);
            event.SetAltDown((flags & wxACCEL_ALT) != 0);
            if (const wxAcceleratorEntry* entry = table->GetEntry(event))
                entries.push_back(*entry);
        }
    return entries;
}

std::string Table(const char* heading, const std::vector<std::pair<std::string, std::string>>& rows,
                  const char* first)
{
    std::string out = std::string("<h2>") + heading + "</h2>\n" +
                      "<table border=\"1\" cellpadding=\"3\" cellspacing=\"0\">\n<tr><th "
                      "align=\"left\">" +
                      first + "</th><th align=\"left\">Key</th></tr>\n";
    for (const auto& [name, key] : rows)
        out += "<tr><td>" + name + "</td><td><b>" + key + "</b></td></tr>\n";
    return out + "</table>\n";
}

} // namespace

class HelpBooksTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallProgram(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_nRepos = m_oModel.AddRepos("Main");
        m_nMain = m_oModel.AddStream(m_nRepos, "main");
        m_oModel.SetReposAccess(m_nRepos, 0xfdffffffu);
        m_oServer.Start();
    }
    void TearDown() override
    {
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }

    // The main window on the peer's repository, shown.
    VWX::CFrame* StartMain()
    {
        VRM::CServerInfo entry = PeerRegistration(m_oServer.GetPort(), true);
        EXPECT_TRUE(entry.Add());
        m_pRepos = ConnectFirstRepos(entry);
        EXPECT_NE(m_pRepos, nullptr);
        VRO::COptionsConfig().SetPspLastRepository(entry.GetID(), m_nRepos);
        VWX::CFrame* main = StartRealFrame();
        wxGetApp().SetTopWindow(main);
        main->Show();
        main->InitialiseRepos();
        EXPECT_TRUE(PumpUntil([main] { return main->IsShownOnScreen(); }));
        return main;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    uint32_t m_nRepos = 0;
    uint32_t m_nMain = 0;
    VWX::CReposNodeFactory* m_pRepos = nullptr;
};

namespace
{

// The help viewer shown; null when none is.
wxHtmlHelpFrame* HelpFrame()
{
    for (wxWindow* top : wxTopLevelWindows)
        if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(top); frame && frame->IsShown())
            return frame;
    return nullptr;
}

wxHtmlHelpWindow* HelpWindow()
{
    wxHtmlHelpFrame* frame = HelpFrame();
    return frame ? frame->GetHelpWindow() : nullptr;
}

std::string OpenedPage()
{
    wxHtmlHelpWindow* window = HelpWindow();
    return window && window->GetHtmlWindow()
               ? window->GetHtmlWindow()->GetOpenedPage().utf8_string()
               : std::string();
}

// Waits until the viewer shows the page of the book and has the title of that page.
void ExpectHelpAt(const std::string& page, const std::string& title)
{
    EXPECT_TRUE(PumpUntil([&] { return OpenedPage().find(page) != std::string::npos; }))
        << "the viewer shows " << OpenedPage() << ", not " << page;
    wxHtmlHelpFrame* frame = HelpFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return frame->GetTitle().utf8_string() == "Help: " + title; }))
        << frame->GetTitle().utf8_string();
}

} // namespace

// The size of the window as the X server shows it (xdotool asks it), or as the toolkit has it
// without xdotool.
wxSize ShownSize(wxTopLevelWindow* window)
{
    const std::string command = "xdotool search --onlyvisible --name '^" +
                                window->GetTitle().utf8_string() +
                                "$' getwindowgeometry %@ 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    std::smatch found;
    if (std::regex_search(out, found, std::regex(R"(Geometry: (\d+)x(\d+))")))
        return wxSize(std::stoi(found[1]), std::stoi(found[2]));
    return window->GetSize();
}

// Asks for the help of a modal window (press: its Help button, or F1) and looks at the viewer
// it opens, from the viewer's own loop (over a modal window the viewer holds the keyboard until
// it closes), then closes it; false when no viewer came. The viewer opens at a size a page is
// read at, however often it was opened and closed before.
bool AskHelp(const std::function<void()>& press, const std::string& page, const std::string& title,
             const std::string& shot)
{
    // The viewer is looked at from a timer, which also runs in the viewer's loop: the press
    // of a button comes back only once the viewer closed, a key once the X server brought it.
    int seen = 0; // 1: looked at, 2: no viewer came
    int ticks = 0;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&)
               {
                   wxHtmlHelpFrame* viewer = HelpFrame();
                   if (!viewer)
                   {
                       if (++ticks > 300)
                       {
                           watch.Stop();
                           seen = 2;
                       }
                       return;
                   }
                   watch.Stop();
                   ExpectHelpAt(page, title);
                   Screenshot(viewer, shot);
                   // As the X server has it: a window manager may size a window otherwise
                   // than the toolkit asked.
                   const wxSize size = ShownSize(viewer);
                   EXPECT_GE(size.x, 800) << "the viewer is too narrow to read a page";
                   EXPECT_GE(size.y, 560) << "the viewer is too low to read a page";
                   seen = 1;
                   viewer->Close();
               });
    watch.Start(50);
    press();
    EXPECT_TRUE(WaitUntil([&seen] { return seen != 0; }, 30));
    EXPECT_TRUE(WaitUntil([] { return HelpFrame() == nullptr; }, 10)) << "the viewer stayed";
    watch.Stop();
    return seen == 1;
}

bool PressHelp(wxWindow* button, const std::string& page, const std::string& title,
               const std::string& shot)
{
    return AskHelp(
        [button]
        {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->GetEventHandler()->ProcessEvent(click);
        },
        page, title, shot);
}

// Help > User Guide and Help > Admin Guide open each book at its own first page, also one after
// the other; the Help button of the Stream Wizard opened on a stream opens the stream
// properties page of the administration guide, and that of the Options on its Find page the
// user guide's page of it; the viewer opens at a readable size each time, also once it was
// closed. No box says a book or page is missing.
TEST_F(HelpBooksTest, TheHelpMenuAndAWindowsHelpButtonOpenTheirPages)
{
    VWX::CFrame* main = StartMain();
    ASSERT_NE(m_pRepos, nullptr);
    CModalHook boxes;
    boxes.m_fAnswer = [](wxDialog* dialog)
    {
        if (dynamic_cast<VWX::CWizard*>(dialog) || dynamic_cast<VWX::COptionsPropSheet*>(dialog))
            return static_cast<int>(wxID_NONE);
        ADD_FAILURE() << "a box: " << dialog->GetTitle().utf8_string();
        return static_cast<int>(wxID_OK);
    };
    const auto menu = [main](int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        main->GetEventHandler()->ProcessEvent(event);
    };
    menu(VWX::FRAME_CMD_ADMIN_GUIDE);
    ExpectHelpAt("tarnix-admin-guide/index.html", "Tarnix Administration Guide");
    menu(VWX::FRAME_CMD_USER_GUIDE);
    ExpectHelpAt("tarnix-user-guide/index.html", "Tarnix User Guide");
    menu(VWX::FRAME_CMD_ADMIN_GUIDE);
    ExpectHelpAt("tarnix-admin-guide/index.html", "Tarnix Administration Guide");
    // Each book is loaded once however often it is opened.
    ASSERT_NE(HelpFrame(), nullptr);
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_EQ(HelpWindow()->GetData()->GetBookRecArray().size(), 2u);
    Screenshot(HelpFrame(), "help-admin-guide");

    // Over a modal window the viewer holds the keyboard until it closes: it is looked at and
    // closed from its own loop, without a complaint of GTK.
    bool pressed = false, helped = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            ASSERT_NE(dynamic_cast<VWX::CWizard*>(dialog), nullptr);
            wxWindow* help = dialog->FindWindow(wxXmlResource::GetXRCID(L"btnHelp"));
            ASSERT_NE(help, nullptr) << "no Help button";
            pressed = true;
            helped = PressHelp(help, "tarnix-admin-guide/ch04s02.html", "4.2 Stream properties",
                               "help-stream-properties");
            EXPECT_TRUE(helped) << "the Help button opened no viewer";
            dialog->EndModal(wxID_CANCEL);
        };
        VRO::TStream stream;
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                m_pRepos->GetRepos()->GetReposViewOnline();
            ASSERT_TRUE(view.IsOk() && view->GetStreamEnum());
            ASSERT_TRUE(view->GetStreamEnum()->GetByID(m_nMain, stream));
        }
        VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(main, m_pRepos->GetRepos(),
                                                                 stream);
    }
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(PumpUntil([] { return HelpFrame() == nullptr; })) << "the viewer stayed open";

    // A property sheet's Help opens the page of the page shown: the Options' Find page.
    bool found = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::COptionsPropSheet*>(dialog);
            ASSERT_NE(sheet, nullptr);
            ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
            wxTreebook* book = sheet->GetTreebook();
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                if (book->GetPageText(i) == L"Find")
                    book->SetSelection(i);
            Pump();
            wxWindow* help = dialog->FindWindow(wxID_HELP);
            ASSERT_NE(help, nullptr) << "no Help button";
            found = PressHelp(help, "tarnix-user-guide/ch14s08.html", "14.8 Find", "help-find");
            dialog->EndModal(wxID_CANCEL);
        };
        menu(VWX::FRAME_CMD_OPTIONS);
    }
    EXPECT_TRUE(found) << "the Options' Help opened no viewer";
    EXPECT_TRUE(PumpUntil([] { return HelpFrame() == nullptr; })) << "the viewer stayed open";
    main->Close(true);
    Pump();
}

// F1 in a window with a Help button presses it, in a property sheet and in a wizard: the
// Options on its Find page open that page, the Stream Wizard opened on a stream the stream
// properties page, as often as it is pressed, each viewer at a readable size and without a
// complaint of GTK. (F1 of the main window is the User Guide; a modal window never hears it.)
TEST_F(HelpBooksTest, F1InAWindowWithAHelpButtonOpensThatWindowsPage)
{
    CCapturedStderr captured(
        (wxFileName::GetTempDir() +
         wxString::Format(L"/help-f1-stderr-%d.txt", static_cast<int>(::getpid())))
            .utf8_string());
    VWX::CFrame* main = StartMain();
    ASSERT_NE(m_pRepos, nullptr);
    const auto f1 = []
    {
        wxUIActionSimulator keys;
        keys.Char(WXK_F1);
    };
    // The keys go to the window in front, as a window manager puts it there.
    const auto inFront = [](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([dialog] { return dialog->IsShownOnScreen(); }));
        if (!dialog->IsActive())
        {
            dialog->Raise();
            WaitUntil([dialog] { return dialog->IsActive(); }, 5);
        }
    };
    bool found = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* sheet = dynamic_cast<VWX::COptionsPropSheet*>(dialog);
            ASSERT_NE(sheet, nullptr);
            inFront(dialog);
            wxTreebook* book = sheet->GetTreebook();
            for (size_t i = 0; i < book->GetPageCount(); ++i)
                if (book->GetPageText(i) == L"Find")
                    book->SetSelection(i);
            Pump();
            found = AskHelp(f1, "tarnix-user-guide/ch14s08.html", "14.8 Find", "help-f1-find");
            dialog->EndModal(wxID_CANCEL);
        };
        wxCommandEvent event(wxEVT_MENU, VWX::FRAME_CMD_OPTIONS);
        main->GetEventHandler()->ProcessEvent(event);
    }
    EXPECT_TRUE(found) << "F1 in the Options opened no viewer";
    EXPECT_TRUE(PumpUntil([] { return HelpFrame() == nullptr; })) << "the viewer stayed open";

    bool helped = false;
    {
        CModalHook hook;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            ASSERT_NE(dynamic_cast<VWX::CWizard*>(dialog), nullptr);
            inFront(dialog);
            // Again and again: each viewer at a readable size, the keyboard back each time.
            helped = true;
            for (int i = 0; i < 3 && helped; ++i)
            {
                helped = AskHelp(f1, "tarnix-admin-guide/ch04s02.html", "4.2 Stream properties",
                                 "help-f1-stream-wizard-" + std::to_string(i));
                EXPECT_TRUE(PumpUntil([] { return HelpFrame() == nullptr; }));
                inFront(dialog);
            }
            dialog->EndModal(wxID_CANCEL);
        };
        VRO::TStream stream;
        {
            VCM::TObjectInvokeRef<VRO::CReposView> view =
                m_pRepos->GetRepos()->GetReposViewOnline();
            ASSERT_TRUE(view.IsOk() && view->GetStreamEnum());
            ASSERT_TRUE(view->GetStreamEnum()->GetByID(m_nMain, stream));
        }
        VWX::Services().Get<VWX::CStreamOpeners>().m_fStreamFrom(main, m_pRepos->GetRepos(),
                                                                 stream);
    }
    EXPECT_TRUE(helped) << "F1 in the Stream Wizard opened no viewer";
    main->Close(true);
    Pump();
    captured.Restore();
    const std::vector<std::string> complaints = captured.GtkComplaints();
    EXPECT_TRUE(complaints.empty())
        << complaints.size()
        << " lines, the first: " << (complaints.empty() ? "" : complaints.front());
}

// The keyboard page's tables are those the program's own key tables give: the main window's
// menus as they are built, the workspace perspective's menu, the keys of every list and tree
// of the perspectives, the compare window's and the merge tool's.
TEST_F(HelpBooksTest, TheKeyboardPageListsTheKeysOfTheProgramsOwnTables)
{
    VWX::CFrame* main = StartMain();
    std::vector<std::pair<std::string, std::string>> mainRows, wsRows, viewRows, diffRows,
        mergeRows;
    wxMenuBar* bar = main->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    for (size_t i = 0; i < bar->GetMenuCount(); ++i)
        MenuRows(bar->GetMenu(i), Plain(bar->GetMenuLabel(i)), mainRows);

    // The workspace perspective's own menu, as it fills it into the menu bar.
    {
        wxMenu menu;
        VCM::CString title;
        auto* psp = new VWX::CWsPsp(main, VWX::CMappingFolderNodePtr());
        psp->PopulateWindowsMenu(&menu, title);
        psp->Destroy();
        MenuRows(&menu, Plain(title), wsRows);
    }
    {
        wxWindow window(main, wxID_ANY);
        VWX::SetViewAccelerators(window);
        EntryRows(TableEntries(window), viewRows);
    }
    {
        wxFrame frame(nullptr, wxID_ANY, L"keys");
        auto* status = new VWX::CDiffStatusbar(&frame);
        frame.SetStatusBar(status);
        auto* diff = new VWX::CTextDiffCtrl(&frame, status);
        const wxVector<wxAcceleratorEntry> d = diff->GetAcceleratorEntries();
        EntryRows(std::vector<wxAcceleratorEntry>(d.begin(), d.end()), diffRows);
        diff->Destroy();
        auto* merge = new VWM::CMergeCtrl(&frame, status);
        const wxVector<wxAcceleratorEntry> m = merge->GetAcceleratorEntries();
        EntryRows(std::vector<wxAcceleratorEntry>(m.begin(), m.end()), mergeRows);
        merge->Destroy();
        Pump();
    }
    EXPECT_GE(mainRows.size(), 20u);
    EXPECT_GE(wsRows.size(), 6u);
    const std::string tables = Table("The main window", mainRows, "Menu item") +
                               Table("The workspace perspective", wsRows, "Menu item") +
                               Table("Lists and trees of every perspective", viewRows, "Command") +
                               Table("The compare window", diffRows, "Command") +
                               Table("The merge tool", mergeRows, "Command");

    const std::string path = SourceHelpDir() + "tarnix-user-guide/ch12.html";
    std::ifstream in(path);
    std::stringstream read;
    read << in.rdbuf();
    std::string page = read.str();
    const std::string begin = "<!-- keys begin -->\n", end = "<!-- keys end -->";
    const size_t from = page.find(begin), to = page.find(end);
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to) << path;
    const std::string shipped = page.substr(from + begin.size(), to - from - begin.size());
    if (WriteHelp() && shipped != tables)
    {
        page.replace(from + begin.size(), to - from - begin.size(), tables);
        std::ofstream(path) << page;
    }
    else
    {
        EXPECT_EQ(shipped, tables)
            << "the keyboard page differs from the program's tables; TARNIX_WRITE_HELP=1 "
               "writes them";
    }
    main->Close(true);
    Pump();
}

namespace
{

// The words of a message box, or of every text of a window and its children.
std::string Texts(wxWindow* window)
{
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(window))
        return (box->GetMessage() + L"\n" + box->GetExtendedMessage()).utf8_string();
    std::string text;
    if (auto* label = dynamic_cast<wxStaticText*>(window))
        text += label->GetLabel().utf8_string() + "\n";
    for (wxWindow* child : window->GetChildren())
        text += Texts(child);
    return text;
}

} // namespace

// Help > Knowledge Base run by the administrator: a web browser refuses to run for root and
// says so only on a terminal, so the program says it, with the page's address, and starts none.
TEST_F(HelpBooksTest, TheKnowledgeBaseSaysWhyNoBrowserComesForTheAdministrator)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only a run as the administrator is refused";
    VWX::CFrame* main = StartMain();
    CModalHook boxes;
    std::string said;
    boxes.m_fAnswer = [&](wxDialog* dialog)
    {
        said += Texts(dialog);
        return static_cast<int>(wxID_OK);
    };
    wxCommandEvent event(wxEVT_MENU, VWX::FRAME_CMD_KNOWLEDGE_BASE);
    main->GetEventHandler()->ProcessEvent(event);
    Pump();
    ASSERT_EQ(boxes.m_aShown.size(), 1u) << "no word on why no browser comes";
    EXPECT_NE(said.find("root"), std::string::npos) << said;
    EXPECT_NE(said.find(VWX::CFrame::GetKnowledgeBaseURL().utf8_string()), std::string::npos)
        << said;
    main->Close(true);
    Pump();
}
