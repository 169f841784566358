// The repository import wizard with the test converter plug-in, loaded from a plug-in folder
// of the test's own: the providers listed, Next refused without one, the properties shown
// with their defaults, toggled, validated (a rejected value stops at its row) and remembered
// in the client's options file as python3's configparser reads it, the streams detected on a
// background task, and a Finish whose import cannot reach the repository saying so.

#include "VWXAdminFixture.h"

#include "mce/MCEProviderList.h"
#include "vro/VROReposViewProxy.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXWindowTaskWorker.h"
#include "vwx/perspectives/VWXFloatingFrame.h"
#include "vwxadmin/VWXReposImportWizard.h"

#include <wx/listctrl.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <optional>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;
namespace fs = std::filesystem;

// Every "section/key=value" of the client's options file, as python3's configparser reads it.
std::vector<std::string> ImportOptionLines()
{
    std::vector<std::string> lines;
    const std::string file(TARNIX::VRO::UserSettingsFile(TARNIX::VRO::kOptionsFileName).utf8_str());
    const std::string command = "python3 -c \"import configparser,sys\n"
                                "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
                                "c.optionxform=str\n"
                                "c.read(sys.argv[1])\n"
                                "[print(s+'/'+k+'='+v) for s in c.sections() for k,v in c.items(s)]"
                                "\" '" +
                                file + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    char line[4096];
    while (fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        lines.push_back(Unescaped(text));
    }
    pclose(pipe);
    return lines;
}

bool Remembered(const std::string& tail)
{
    for (const std::string& line : ImportOptionLines())
        if (line.size() >= tail.size() &&
            line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

// The plug-in folder of the program: the provider list loads it once.
std::string& PluginFolder()
{
    static std::string folder;
    return folder;
}

// A function of the counting plug-in, from the library the provider list loaded.
void* CountingSymbol(const char* name)
{
    void* library =
        dlopen((PluginFolder() + "/tarnix-em-import-count.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    void* symbol = library ? dlsym(library, name) : nullptr;
    if (library)
        dlclose(library);
    return symbol;
}

// What the counting plug-in has been asked.
int Released()
{
    using TCount = int (*)();
    void* symbol = CountingSymbol("tarnix_em_import_count_released");
    TCount count = nullptr;
    std::memcpy(&count, &symbol, sizeof count);
    return count ? count() : -1;
}

std::string Handed()
{
    using THanded = const char* (*)();
    void* symbol = CountingSymbol("tarnix_em_import_count_handed");
    THanded handed = nullptr;
    std::memcpy(&handed, &symbol, sizeof handed);
    return handed ? handed() : std::string("?");
}

// How many stream detections the counting plug-in has begun.
size_t Detections()
{
    const std::string handed = Handed();
    size_t count = 0;
    for (size_t at = handed.find("detect;"); at != std::string::npos;
         at = handed.find("detect;", at + 1))
        ++count;
    return count;
}

class ReposImportTest : public CAdminTest
{
protected:
    void SetUp() override
    {
        CAdminTest::SetUp();
        std::string& folder = PluginFolder();
        if (folder.empty())
        {
            const char* tmp = getenv("TMPDIR");
            folder = std::string(tmp ? tmp : "/tmp") + "/reposimport-" + std::to_string(getpid());
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 0755);
            for (const char* name : {"tarnix-em-test-prov.so", "tarnix-em-import-count.so"})
            {
                const std::string plugin = folder + "/" + name;
                fs::copy_file(std::string(TARNIX_TEST_CONVERTERS_DIR "/") + name, plugin,
                              fs::copy_options::overwrite_existing);
                ::chmod(plugin.c_str(), 0644);
            }
            wxGetApp().GetProviderList()->SetFolder(VCM::CString(folder.c_str(), wxConvUTF8));
        }
    }
    static std::vector<std::string> Column(wxListCtrl* list, int column)
    {
        std::vector<std::string> texts;
        for (long row = 0; list && row < list->GetItemCount(); ++row)
            texts.push_back(std::string(list->GetItemText(row, column).utf8_str()));
        return texts;
    }
};

TEST_F(ReposImportTest, ProvidersPropertiesAndStreams)
{
    CReposImportWizard wizard(m_pFrame, nullptr);
    bool ran = false;
    m_fScript = [&](wxDialog*)
    {
        ran = true;
        CReposImportProviderPage* providers = wizard.GetProviderPage();
        ASSERT_EQ(wizard.GetCurrentPage(), providers);
        EXPECT_EQ(Column(providers->GetList(), 0),
                  (std::vector<std::string>{"Counting provider", "Test history provider"}));
        const VCM::CArray<VCM::CString>& refused = wxGetApp().GetProviderList()->GetRefusals();
        for (int i = 0; i < refused.GetCount(); ++i)
            ADD_FAILURE() << refused[i].utf8_str();
        EXPECT_TRUE(providers->ShowLog());
        // Next without a provider chosen stays.
        wizard.DoNext();
        EXPECT_EQ(wizard.GetCurrentPage(), providers);
        EXPECT_EQ(wizard.GetProvider(), nullptr);
        providers->GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wizard.DoNext();
        CReposImportPropsPage* props = wizard.GetPropsPage();
        ASSERT_EQ(wizard.GetCurrentPage(), props);
        ASSERT_NE(wizard.GetProvider(), nullptr);
        wxListCtrl* list = props->GetList();
        EXPECT_EQ(Column(list, 0),
                  (std::vector<std::string>{"History folder", "Log file", "Synchronise new streams",
                                            "Check top-level streams"}));
        // The provider's defaults: its history folder, no log, both options off.
        const std::vector<std::string> values = Column(list, 1);
        ASSERT_EQ(values.size(), 4u);
        EXPECT_TRUE(fs::equivalent(values[0], TARNIX_TEST_HISTORY_DIR)) << values[0];
        EXPECT_EQ(std::vector<std::string>(values.begin() + 1, values.end()),
                  (std::vector<std::string>{"", "No", "No"}));
        // Yes and No toggle.
        props->ActivateRow(2);
        EXPECT_EQ(list->GetItemText(2, 1), L"Yes");
        props->ActivateRow(2);
        props->ActivateRow(2);
        EXPECT_EQ(list->GetItemText(2, 1), L"Yes");
        // A rejected value stops at its row, with the provider's own text.
        list->SetItem(0, 1, L"/no/such/history");
        TakeBoxes();
        wizard.DoNext();
        EXPECT_EQ(wizard.GetCurrentPage(), props);
        EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"The history folder does not exist"});
        EXPECT_FALSE(Remembered("test|sync=1"));
        list->SetItem(0, 1, TARNIX_TEST_HISTORY_DIR);
        wizard.DoNext();
        CReposImportStreamsPage* streams = wizard.GetStreamsPage();
        ASSERT_EQ(wizard.GetCurrentPage(), streams);
        EXPECT_TRUE(Remembered(std::string("test|folder=") + TARNIX_TEST_HISTORY_DIR));
        EXPECT_TRUE(Remembered("test|sync=1"));
        // The streams come from a background task; the page takes them once it ended.
        EXPECT_TRUE(PumpUntil([&] { return !streams->IsDetecting(); }));
        wxTreeCtrl* tree = streams->GetTree();
        ASSERT_TRUE(tree->GetRootItem().IsOk());
        EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), L"Converted Streams");
        wizard.EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_TRUE(ran);
}

TEST_F(ReposImportTest, FinishWithoutTheRepositorySaysWhatFailed)
{
    CReposImportWizard wizard(m_pFrame, nullptr);
    // A unit another task holds survives the import's end.
    wxGetApp().IncrementWaitCount();
    const int waits = wxGetApp().GetWaitCount();
    bool ran = false;
    m_fScript = [&](wxDialog*)
    {
        ran = true;
        // Finish without a provider imports nothing and says why.
        TakeBoxes();
        EXPECT_FALSE(wizard.OnFinished());
        EXPECT_FALSE(wizard.IsImporting());
        EXPECT_TRUE(wizard.IsModal());
        EXPECT_EQ(TakeBoxes(),
                  std::vector<std::string>{"Please select a provider to import with."});
        wizard.GetProviderPage()->GetList()->SetItemState(0, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        wizard.DoNext();
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
        EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        wizard.DoFinish();
        // The worker ends and the wizard closes with OK.
        EXPECT_TRUE(PumpUntil([&] { return !wizard.IsModal(); }));
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_TRUE(ran);
    EXPECT_EQ(wizard.GetFailure(), L"Failed to connect to the server.");
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Failed to connect to the server.", 0), 0u);
    EXPECT_EQ(wxGetApp().GetWaitCount(), waits);
    EXPECT_FALSE(wizard.IsImporting());
    wxGetApp().DecrementWaitCount();
}

// A provider that keeps a log: the failed import writes it, the wizard closes with OK and one
// "Import Log" window opens on it, "End of Import" written just before.
TEST_F(ReposImportTest, TheEndOpensOneImportLogWindow)
{
    const char* tmp = getenv("TMPDIR");
    const std::string log =
        std::string(tmp ? tmp : "/tmp") + "/import-" + std::to_string(getpid()) + ".log";
    fs::remove(log);
    CReposImportWizard wizard(m_pFrame, nullptr);
    m_fScript = [&](wxDialog* dialog)
    {
        wizard.GetProviderPage()->GetList()->SetItemState(1, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        wizard.DoNext();
        wizard.GetPropsPage()->GetList()->SetItem(1, 1, wxString::FromUTF8(log));
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
        EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        wizard.DoFinish();
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_FALSE(wizard.Run());
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(log), std::string::npos) << boxes[0];
    std::vector<wxWindow*> frames;
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<CFloatingFrame*>(window))
            frames.push_back(window);
    ASSERT_EQ(frames.size(), 1u);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const size_t failed = text.str().find("Failed to connect to server");
    EXPECT_NE(failed, std::string::npos) << text.str();
    EXPECT_NE(text.str().find("End of Import", failed), std::string::npos) << text.str();
    for (wxWindow* frame : frames)
        frame->Destroy();
    Pump();
    fs::remove(log);
}

// The counting plug-in: its streams as a tree, its message answered No and Yes, one password
// for both password rows and never stored, and every provider released exactly once.
TEST_F(ReposImportTest, CountingProviderStreamsMessagesPasswordsAndReleases)
{
    int released = 0;
    std::vector<std::string> texts;
    std::function<void(wxTreeCtrl*, wxTreeItemId, int)> walk;
    walk = [&](wxTreeCtrl* tree, wxTreeItemId item, int depth)
    {
        texts.push_back(
            std::string(static_cast<size_t>(depth), '>') +
            std::string(tree->GetItemText(item).utf8_str()) +
            (tree->IsExpanded(item) || !tree->ItemHasChildren(item) ? "" : " (closed)"));
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = tree->GetFirstChild(item, cookie); child.IsOk();
             child = tree->GetNextChild(item, cookie))
            walk(tree, child, depth + 1);
    };
    {
        CReposImportWizard wizard(m_pFrame, nullptr);
        m_fScript = [&](wxDialog* dialog)
        {
            auto choose = [&]()
            {
                wxListCtrl* list = wizard.GetProviderPage()->GetList();
                list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                wizard.DoNext();
            };
            choose();
            ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetPropsPage());
            // Choosing again releases the first provider, once.
            const int before = Released();
            wizard.DoBack();
            choose();
            EXPECT_EQ(Released(), before + 1);
            const size_t detections = Detections();
            CReposImportPropsPage* props = wizard.GetPropsPage();
            wxListCtrl* list = props->GetList();
            EXPECT_EQ(Column(list, 1), (std::vector<std::string>{"demo", "", "", "Yes"}));
            // The password, entered twice; a mismatch says so and asks again.
            int asked = 0;
            m_fScript = [&](wxDialog* box)
            {
                auto* password = dynamic_cast<CReposImportPassEditDlg*>(box);
                ASSERT_NE(password, nullptr);
                ++asked;
                wxTextCtrl* first =
                    dynamic_cast<wxTextCtrl*>(box->FindWindow(XRCID("edtPasswordPropValue")));
                wxTextCtrl* second =
                    dynamic_cast<wxTextCtrl*>(box->FindWindow(XRCID("edtRptPasswordPropValue")));
                ASSERT_TRUE(first && second);
                if (asked > 1)
                {
                    EXPECT_TRUE(first->GetValue().IsEmpty());
                }
                first->ChangeValue(L"s3cret");
                second->ChangeValue(asked == 1 ? L"other" : L"s3cret");
                box->TransferDataFromWindow();
                box->EndModal(wxID_OK);
            };
            TakeBoxes();
            props->ActivateRow(1);
            EXPECT_EQ(asked, 2);
            EXPECT_EQ(TakeBoxes(),
                      std::vector<std::string>{"The password and confirmation do not match."});
            EXPECT_EQ(list->GetItemText(1, 1), L"*******");
            m_fScript = nullptr;
            // The provider's message: No stays, Yes goes on.
            list->SetItem(0, 1, L"ask");
            m_nAnswer = wxID_NO;
            wizard.DoNext();
            EXPECT_EQ(wizard.GetCurrentPage(), props);
            ASSERT_EQ(TakeBoxes().size(), 1u);
            m_nAnswer = wxID_YES;
            wizard.DoNext();
            EXPECT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
            EXPECT_EQ(m_aCaptions, std::vector<std::string>{"Import Provider Message"});
            EXPECT_EQ(TakeBoxes(), std::vector<std::string>{
                                       "The other system is busy\nDo you wish to continue?"});
            EXPECT_NE(Handed().find("pw=s3cret;pw2=s3cret;"), std::string::npos) << Handed();
            EXPECT_NE(Handed().find("fast=1;"), std::string::npos) << Handed();
            EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
            wxTreeCtrl* tree = wizard.GetStreamsPage()->GetTree();
            walk(tree, tree->GetRootItem(), 0);
            // Entering the streams page forwards began one detection.
            EXPECT_EQ(Detections(), detections + 1);
            // A name the provider refuses stops at its row.
            wizard.DoBack();
            list->SetItem(0, 1, L"bad");
            wizard.DoNext();
            EXPECT_EQ(wizard.GetCurrentPage(), props);
            EXPECT_EQ(TakeBoxes(), std::vector<std::string>{"The name is not acceptable"});
            dialog->EndModal(wxID_CANCEL);
        };
        EXPECT_FALSE(wizard.Run());
        released = Released();
    }
    EXPECT_EQ(Released(), released + 1) << "the wizard releases its provider as it goes";
    EXPECT_EQ(texts, (std::vector<std::string>{"Converted Streams", ">Main", ">>/branches/dev",
                                               ">>>Feature"}));
    for (const std::string& line : ImportOptionLines())
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_TRUE(Remembered("count|name=ask"));
    EXPECT_TRUE(Remembered("count|fast=1"));
}

TEST_F(ReposImportTest, AStreamListedUnderItselfEndsDetection)
{
    CReposImportWizard wizard(m_pFrame, nullptr);
    m_fScript = [&](wxDialog* dialog)
    {
        wizard.GetProviderPage()->GetList()->SetItemState(0, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        wizard.DoNext();
        wizard.GetPropsPage()->GetList()->SetItem(0, 1, L"loop");
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
        EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        wxTreeCtrl* tree = wizard.GetStreamsPage()->GetTree();
        EXPECT_LE(tree->GetCount(), static_cast<unsigned>(CReposImportStreamsPage::MAX_DEPTH + 2));
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
}

// A reachable repository: the import goes through against the test server, which then holds
// the provider's stream folder, its stream and the history's changeset with its files, each
// submitted under its author with the history's description.
TEST_F(ReposImportTest, AnImportIntoAReachableRepositoryCreatesItsStreamsAndChangesets)
{
    const uint32_t main = m_oModel.AddRepos("Main");
    m_oModel.SetReposAccess(main, 0x7ffffff);
    const char* tmp = getenv("TMPDIR");
    const std::string history =
        std::string(tmp ? tmp : "/tmp") + "/import-history-" + std::to_string(getpid());
    fs::remove_all(history);
    fs::create_directories(history + "/files");
    {
        std::ofstream(history + "/files/readme-1.txt") << "first line\n";
        std::ofstream(history + "/files/main-1.src") << "int main() { return 0; }\n";
        std::ofstream(history + "/history.txt") << "stream 1 0 0 trunk old/trunk main\n"
                                                   "change 10 1 1600000000 alice First import\n"
                                                   "add readme.txt readme-1.txt\n"
                                                   "add src/main.c main-1.src\n";
    }
    ASSERT_NE(Connect(), nullptr);
    VRO::CReposViewProxy* proxy = nullptr;
    m_pFactory->GetConnection()->GetReposByName(L"Main", proxy);
    ASSERT_NE(proxy, nullptr);
    VWX::CReposNodePtr repos = m_pFactory->GetReposNode(proxy);
    ASSERT_TRUE(repos.IsOk());

    CReposImportWizard wizard(m_pFrame, repos->GetFactory());
    bool busy = false;
    m_fScript = [&](wxDialog* dialog)
    {
        wizard.GetProviderPage()->GetList()->SetItemState(1, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetPropsPage());
        wizard.GetPropsPage()->GetList()->SetItem(0, 1, wxString::FromUTF8(history));
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
        EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        wizard.DoFinish();
        // While the import runs the wizard is disabled and the program stays live.
        busy = wizard.IsImporting() && !wizard.IsEnabled();
        EXPECT_TRUE(WaitUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_TRUE(wizard.Run()) << wizard.GetFailure().utf8_str();
    EXPECT_TRUE(busy);
    EXPECT_TRUE(wizard.GetFailure().IsEmpty()) << wizard.GetFailure().utf8_str();
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});

    // The stream folder of the import and the converted stream under it.
    std::optional<TModelStream> folder, trunk;
    for (const TModelRepos& one : m_oModel.GetRepositories())
        if (one.m_nID == main)
            for (uint32_t id : one.m_aStreams)
            {
                std::optional<TModelStream> stream = m_oModel.FindStream(id);
                if (stream && stream->m_strName == "test")
                    folder = stream;
                else if (stream && stream->m_strName == "main")
                    trunk = stream;
            }
    ASSERT_TRUE(folder.has_value());
    ASSERT_TRUE(trunk.has_value());
    EXPECT_EQ(trunk->m_nParent, folder->m_nID);
    const std::map<std::string, std::string> content = m_oModel.GetStreamContent(trunk->m_nID);
    std::string listed;
    for (const auto& [path, bytes] : content)
        listed += path + ";";
    EXPECT_EQ(listed, "/readme.txt;/src;/src/main.c;");
    // The server keeps each file's SHA-1: that of the bytes the history's files hold.
    EXPECT_EQ(content.at("/readme.txt"), "e32c72173d6151f438f6ff3a85c56a46ed99ca81");
    EXPECT_EQ(content.at("/src/main.c"), "6133cace7f358625281599018eb04406a040e472");
    std::vector<std::string> submitted;
    for (const TModelChangeset& changeset : m_oModel.GetChangesets())
        if (changeset.m_nStream == trunk->m_nID)
            submitted.push_back(changeset.m_strUser + ": " + changeset.m_strDescription + " (" +
                                std::to_string(changeset.m_aItems.size()) + ")");
    EXPECT_EQ(submitted, std::vector<std::string>{"alice: First import (3)"});
    fs::remove_all(history);
}

// A history of one stream with the given number of changesets, each adding a file of its own.
std::string WriteHistory(const std::string& tag, int changes)
{
    const char* tmp = getenv("TMPDIR");
    const std::string history =
        std::string(tmp ? tmp : "/tmp") + "/import-" + tag + "-" + std::to_string(getpid());
    fs::remove_all(history);
    fs::create_directories(history + "/files");
    std::ofstream(history + "/files/one.txt") << "a line\n";
    std::ofstream list(history + "/history.txt");
    list << "stream 1 0 0 trunk old/trunk main\n";
    for (int i = 0; i < changes; ++i)
        list << "change " << 10 + i << " 1 " << 1600000000 + i << " alice Change " << i
             << "\nadd file-" << i << ".txt one.txt\n";
    return history;
}

// The changesets the server holds on the import's stream "main" of the repository.
size_t ImportedChangesets(const CPeerModel& model, uint32_t repos)
{
    uint32_t trunk = 0;
    if (std::optional<TModelRepos> found = model.FindRepos(repos))
        for (uint32_t id : found->m_aStreams)
            if (std::optional<TModelStream> stream = model.FindStreamSummary(id);
                stream && stream->m_strName == "main")
                trunk = id;
    size_t count = 0;
    for (const TModelChangeset& changeset : model.GetChangesets())
        if (trunk && changeset.m_nStream == trunk)
            ++count;
    return count;
}

// Tab until the window has the focus; false when it never gets it.
bool TabTo(wxWindow* target)
{
    wxUIActionSimulator keys;
    for (int i = 0; i < 10 && wxWindow::FindFocus() != target; ++i)
    {
        keys.Char(WXK_TAB);
        PumpUntil([] { return false; }, 5);
    }
    return wxWindow::FindFocus() == target;
}

// From the keyboard alone: the provider chosen with the arrows, the history folder typed into
// its property's dialog, Tab on to the buttons and Enter. The import runs on its worker,
// listed in the application's task list, while the wizard is disabled, the progress window
// follows it and the event loop goes on; at its end the worker is gone and the server holds the
// history.
TEST_F(ReposImportTest, TheKeyboardRunsTheImportOnItsWorkerWhileTheProgramStaysLive)
{
    const uint32_t main = m_oModel.AddRepos("Main");
    m_oModel.SetReposAccess(main, 0x7ffffff);
    const std::string history = WriteHistory("keys", 12);
    ASSERT_NE(Connect(), nullptr);
    VRO::CReposViewProxy* proxy = nullptr;
    m_pFactory->GetConnection()->GetReposByName(L"Main", proxy);
    ASSERT_NE(proxy, nullptr);
    VWX::CReposNodePtr repos = m_pFactory->GetReposNode(proxy);
    ASSERT_TRUE(repos.IsOk());

    CReposImportWizard wizard(m_pFrame, repos->GetFactory());
    bool listed = false, disabled = false, progress = false, live = false, edited = false;
    m_fScript = [&](wxDialog* dialog)
    {
        if (dialog != &wizard)
        {
            // The history folder's dialog: its text replaced, Enter for OK.
            edited = true;
            ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
            dialog->Raise();
            Pump();
            auto* text = Named<wxTextCtrl>(dialog, "edtPropValue");
            ASSERT_NE(text, nullptr);
            EXPECT_TRUE(TabTo(text));
            wxUIActionSimulator keys;
            keys.Char('A', wxMOD_CONTROL);
            keys.Char(WXK_DELETE);
            keys.Text(history.c_str());
            EXPECT_TRUE(PumpUntil([&] { return text->GetValue() == wxString::FromUTF8(history); }));
            keys.Char(WXK_RETURN);
            EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
            return;
        }
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        dialog->Raise();
        Pump();
        wxUIActionSimulator keys;
        wxListCtrl* providers = wizard.GetProviderPage()->GetList();
        providers->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == providers; }));
        // The first arrow chooses the row the list is on, the next moves on.
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(PumpUntil(
            [&]
            { return providers->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 0; }));
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(PumpUntil(
            [&]
            { return providers->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 1; }));
        // Tab onto Next (past the log check box), Enter.
        ASSERT_TRUE(TabTo(wizard.GetNextButton()));
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return wizard.GetCurrentPage() == wizard.GetPropsPage(); }));
        // The first property, the history folder, opens its dialog on Enter.
        wxListCtrl* props = wizard.GetPropsPage()->GetList();
        EXPECT_TRUE(TabTo(props));
        keys.Char(WXK_HOME);
        EXPECT_TRUE(PumpUntil(
            [&] { return props->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) == 0; }));
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return edited; }));
        EXPECT_EQ(props->GetItemText(0, 1), wxString::FromUTF8(history));
        // The focus comes back to the list once the wizard is the active window again.
        dialog->Raise();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == props; }))
            << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetName().utf8_str().data()
                                      : "none");
        // Tab from the list goes on to the buttons: to Next, Enter.
        ASSERT_TRUE(TabTo(wizard.GetNextButton()));
        keys.Char(WXK_RETURN);
        ASSERT_TRUE(PumpUntil([&] { return wizard.GetCurrentPage() == wizard.GetStreamsPage(); }));
        // Once the streams are detected the keyboard is back in the wizard; Tab to Finish,
        // Enter.
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                wxWindow* focus = wxWindow::FindFocus();
                return !wizard.GetStreamsPage()->IsDetecting() && wizard.IsEnabled() && focus &&
                       wizard.IsDescendant(focus);
            }));
        ASSERT_TRUE(TabTo(wizard.GetFinishButton()));
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                CImportWorker* worker = CImportWorker::FindFor(&wizard);
                if (worker)
                {
                    listed = true;
                    disabled = disabled || !wizard.IsEnabled();
                    // The engine's progress reaches the program's progress window.
                    progress = progress || wxGetApp().GetProgressWindowRaw() != nullptr;
                    wxTheApp->CallAfter(
                        [&, worker]
                        {
                            if (CImportWorker::FindFor(&wizard) == worker)
                                live = true;
                        });
                }
                return !dialog->IsModal();
            }));
    };
    EXPECT_TRUE(wizard.Run()) << wizard.GetFailure().utf8_str();
    EXPECT_TRUE(listed);
    EXPECT_TRUE(disabled);
    EXPECT_TRUE(progress);
    EXPECT_TRUE(live);
    EXPECT_EQ(CImportWorker::FindFor(&wizard), nullptr);
    EXPECT_EQ(ImportedChangesets(m_oModel, main), 12u);
    EXPECT_EQ(TakeBoxes(), std::vector<std::string>{});
    fs::remove_all(history);
}

// A list of one plug-in, its row not chosen: the keyboard chooses it (an arrow alone would
// have nowhere to go), and Next goes on with it.
TEST_F(ReposImportTest, TheKeyboardChoosesTheOnlyPlugIn)
{
    CReposImportWizard wizard(m_pFrame, nullptr);
    m_fScript = [&](wxDialog* dialog)
    {
        ASSERT_TRUE(PumpUntil([&] { return dialog->IsShownOnScreen(); }));
        dialog->Raise();
        wxListCtrl* providers = wizard.GetProviderPage()->GetList();
        providers->DeleteItem(0);
        ASSERT_EQ(providers->GetItemCount(), 1);
        providers->SetItemState(0, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        providers->SetFocus();
        EXPECT_TRUE(PumpUntil([&] { return wxWindow::FindFocus() == providers; }));
        wxUIActionSimulator keys;
        keys.Char(WXK_DOWN);
        EXPECT_TRUE(PumpUntil([&] { return providers->GetSelectedItemCount() == 1; }));
        ASSERT_TRUE(TabTo(wizard.GetNextButton()));
        keys.Char(WXK_RETURN);
        EXPECT_TRUE(PumpUntil([&] { return wizard.GetCurrentPage() == wizard.GetPropsPage(); }));
        keys.Char(WXK_ESCAPE);
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_NE(wizard.GetProvider(), nullptr);
}

// The application's task list ends the import as it ends every window task (the main window
// or the program going): the import stops after the changeset it is in, its thread is joined
// and the worker deleted without its completion; what it had imported stays.
TEST_F(ReposImportTest, TheTaskListEndsTheImportAfterTheChangesetItIsIn)
{
    const uint32_t main = m_oModel.AddRepos("Main");
    m_oModel.SetReposAccess(main, 0x7ffffff);
    const int total = 400;
    const std::string history = WriteHistory("ended", total);
    ASSERT_NE(Connect(), nullptr);
    VRO::CReposViewProxy* proxy = nullptr;
    m_pFactory->GetConnection()->GetReposByName(L"Main", proxy);
    ASSERT_NE(proxy, nullptr);
    VWX::CReposNodePtr repos = m_pFactory->GetReposNode(proxy);
    ASSERT_TRUE(repos.IsOk());

    CReposImportWizard wizard(m_pFrame, repos->GetFactory());
    size_t atEnd = 0;
    m_fScript = [&](wxDialog* dialog)
    {
        wizard.GetProviderPage()->GetList()->SetItemState(1, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        wizard.DoNext();
        wizard.GetPropsPage()->GetList()->SetItem(0, 1, wxString::FromUTF8(history));
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
        EXPECT_TRUE(WaitUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        wizard.DoFinish();
        ASSERT_NE(CImportWorker::FindFor(&wizard), nullptr);
        EXPECT_TRUE(WaitUntil([&] { return ImportedChangesets(m_oModel, main) >= 2; }));
        CWindowTaskWorker::EndAll();
        EXPECT_EQ(CImportWorker::FindFor(&wizard), nullptr);
        atEnd = ImportedChangesets(m_oModel, main);
        Pump();
        // No completion: the wizard is still open, and is closed here.
        EXPECT_TRUE(dialog->IsModal());
        dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_GE(atEnd, 2u);
    EXPECT_LT(atEnd, static_cast<size_t>(total));
    // Nothing went on after the stop: no changeset was tried and failed for it.
    EXPECT_LE(wizard.GetFailedChangeCount(), 1u);
    EXPECT_EQ(ImportedChangesets(m_oModel, main), atEnd);
    fs::remove_all(history);
}

// A changeset that cannot be replayed is passed over: the import goes on, and at its end the
// user is told how many were left out and where the log lists them.
TEST_F(ReposImportTest, TheEndTellsHowManyChangesetsFailedAndWhereTheLogHasThem)
{
    const uint32_t main = m_oModel.AddRepos("Main");
    m_oModel.SetReposAccess(main, 0x7ffffff);
    const char* tmp = getenv("TMPDIR");
    const std::string history =
        std::string(tmp ? tmp : "/tmp") + "/import-failed-" + std::to_string(getpid());
    fs::remove_all(history);
    fs::create_directories(history + "/files");
    {
        std::ofstream(history + "/files/readme-1.txt") << "first line\n";
        std::ofstream(history + "/history.txt") << "stream 1 0 0 trunk old/trunk main\n"
                                                   "change 10 1 1600000000 alice First\n"
                                                   "add readme.txt readme-1.txt\n"
                                                   "change 11 1 1600000100 bob Broken\n"
                                                   "reinstate ghost.txt readme-1.txt\n";
    }
    ASSERT_NE(Connect(), nullptr);
    VRO::CReposViewProxy* proxy = nullptr;
    m_pFactory->GetConnection()->GetReposByName(L"Main", proxy);
    ASSERT_NE(proxy, nullptr);
    VWX::CReposNodePtr repos = m_pFactory->GetReposNode(proxy);
    ASSERT_TRUE(repos.IsOk());

    CReposImportWizard wizard(m_pFrame, repos->GetFactory());
    m_fScript = [&](wxDialog* dialog)
    {
        wizard.GetProviderPage()->GetList()->SetItemState(1, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetPropsPage());
        wizard.GetPropsPage()->GetList()->SetItem(0, 1, wxString::FromUTF8(history));
        wizard.DoNext();
        ASSERT_EQ(wizard.GetCurrentPage(), wizard.GetStreamsPage());
        EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        wizard.DoFinish();
        EXPECT_TRUE(WaitUntil([&] { return !dialog->IsModal(); }));
    };
    EXPECT_TRUE(wizard.Run()) << wizard.GetFailure().utf8_str();
    EXPECT_EQ(wizard.GetFailedChangeCount(), 1u);
    const std::vector<std::string> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("1 changeset could not be imported.\n", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("log"), std::string::npos) << boxes[0];
    fs::remove_all(history);
}

// A screenshot of each page of the wizard and of both property dialogs.
TEST_F(ReposImportTest, Screenshots)
{
    CReposImportWizard wizard(m_pFrame, nullptr);
    int shots = 0;
    auto shoot = [&](wxWindow* window, const std::string& name)
    {
        Pump();
        EXPECT_TRUE(Screenshot(window, name).IsOk()) << name;
        ++shots;
    };
    m_fScript = [&](wxDialog* dialog)
    {
        wizard.GetProviderPage()->GetList()->SetItemState(0, wxLIST_STATE_SELECTED,
                                                          wxLIST_STATE_SELECTED);
        shoot(dialog, "ReposImportProviderPg");
        wizard.DoNext();
        shoot(dialog, "ReposImportPropsPg");
        // The two property dialogs, each over the page.
        m_fScript = [&](wxDialog* box)
        {
            shoot(box, dynamic_cast<CReposImportPassEditDlg*>(box)
                           ? "ReposImportPasswordPropEditDlg"
                           : "ReposImportPropEditDlg");
            box->EndModal(wxID_CANCEL);
        };
        wizard.GetPropsPage()->ActivateRow(0);
        wizard.GetPropsPage()->ActivateRow(1);
        m_fScript = nullptr;
        wizard.DoNext();
        EXPECT_TRUE(PumpUntil([&] { return !wizard.GetStreamsPage()->IsDetecting(); }));
        Pump();
        // The last page finishes.
        EXPECT_TRUE(wizard.GetFinishButton()->IsEnabled());
        EXPECT_FALSE(wizard.GetNextButton()->IsEnabled());
        EXPECT_TRUE(wizard.IsEnabled());
        EXPECT_TRUE(wizard.GetFinishButton()->IsThisEnabled());
        dialog->Refresh();
        dialog->Update();
        shoot(dialog, "ReposImportStreamsPg");
        // A click on Finish starts the import, which cannot reach a repository and says so.
        dialog->Raise();
        Pump();
        const wxRect rect = wizard.GetFinishButton()->GetScreenRect();
        wxUIActionSimulator simulator;
        simulator.MouseMove(rect.x + rect.width / 2, rect.y + rect.height / 2);
        simulator.MouseClick();
        EXPECT_TRUE(PumpUntil([&] { return !dialog->IsModal(); }));
        if (dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    };
    EXPECT_FALSE(wizard.Run());
    EXPECT_EQ(shots, 5);
    EXPECT_EQ(wizard.GetFailure(), L"Failed to connect to the server.");
}

} // namespace
} // namespace TARNIX::TEST
