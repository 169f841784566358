// The Security page of a stream file's and a stream folder's properties against the scripted
// peer: a changed list goes to the server as calls 25 (file) and 26 (folder) with the item,
// its stream and the pairs; the server's 0 closes the sheet, 4 and any other answer say why in
// the words of the item's kind and keep the sheet open; an untouched page sends nothing.

#include "VWXWorkspaceTreeFixture.h"

#include "peer/PeerFrames.h"
#include "peer/PeerScript.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROReposViewProxy.h"
#include "vro/VROStreamEnum.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/dialogs/VWXFilePropSheet.h"
#include "vwx/services/VWXServices.h"

#include <wx/msgdlg.h>
#include <wx/stattext.h>

using namespace TARNIX;
using namespace TARNIX::TEST;

namespace
{

constexpr uint16_t kView = 50;

// The permissions control as the permission windows would build it: user 7 with rights 3.
class CControl : public VWX::IPermissionsControl
{
public:
    explicit CControl(bool dirty) : m_bDirty(dirty) {}
    bool CheckPermissions() override { return true; }
    bool IsDirty() const override { return m_bDirty; }
    bool GetPermissions(VCM::CArray<unsigned int>& ids, VCM::CArray<unsigned int>& rights) override
    {
        ids.Add(7);
        rights.Add(3);
        return true;
    }

private:
    bool m_bDirty;
};

class FilePermissionsPeerTest : public CWorkspaceTreeTest
{
protected:
    void TearDown() override
    {
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CWorkspaceTreeTest::TearDown();
    }
    // The repository view of Main on a connection to the peer.
    VRO::CReposViewProxy* Connect(CPeerScript& peer)
    {
        VRM::CServerInfo entry = PeerRegistration(peer.GetPort(), true);
        EXPECT_TRUE(entry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(entry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }))
            << peer.Transcript();
        VRO::CReposViewProxy* repos = nullptr;
        EXPECT_TRUE(WaitUntil(
            [&]
            {
                unsigned int pos = 0;
                return node->GetConnection()->GetFirstRepos(repos, pos) && repos;
            }));
        return repos;
    }
    // What the server answers for a call of the page, and whether the body names the item,
    // its stream and user 7 with rights 3.
    static CPeerScript::TBodyCheck Names(uint32_t item)
    {
        return [item](const std::string& body, std::string& why)
        {
            const std::string pairs = CPeerWriter().U32(1).U32(7).U32(3).Get();
            CPeerReader reader(body);
            const uint32_t stream = reader.U32();
            const uint32_t id = reader.U32();
            if (stream != 5 || id != item || body.size() < pairs.size() ||
                body.compare(body.size() - pairs.size(), pairs.size(), pairs) != 0)
            {
                why = "stream " + std::to_string(stream) + " item " + std::to_string(id);
                return false;
            }
            return true;
        };
    }
};

} // namespace

TEST_P(FilePermissionsPeerTest, TheServersAnswersToTheSecurityPage)
{
    CPeerScript peer;
    peer.LogIn("desk", "alice", "secret");
    peer.ExpectCall(0, 4).CreateObject(kView, 1).Reply(0, CPeerWriter().U16(kView).Get());
    // A file: 0, 4, 7; a folder: 4, 7.
    for (uint8_t result : {0, 4, 7})
        peer.ExpectCall(kView, 25, Names(9)).Reply(result);
    for (uint8_t result : {4, 7})
        peer.ExpectCall(kView, 26, Names(4)).Reply(result);
    peer.StaySilent(300);
    peer.Start();
    VRO::CReposViewProxy* repos = Connect(peer);
    ASSERT_NE(repos, nullptr) << peer.Transcript();

    bool dirty = true;
    VWX::Services().Get<VWX::CFilePropSheetMakers>().m_fPermissions =
        [&](wxWindow* page, wxSizer* sizer, VRM::IConnectionProxyBase* connection,
            const VWX::TItemPermissions&)
    {
        EXPECT_EQ(connection, repos->GetConnection());
        sizer->Add(new wxStaticText(page, wxID_ANY, L"permissions"));
        return std::unique_ptr<VWX::IPermissionsControl>(new CControl(dirty));
    };
    VRO::TStream stream;
    stream.m_nID = 5;
    VRO::TFile file;
    file.m_nID = 9;
    file.m_strMIMEType = L"text/plain";
    VRO::TFolder folder;
    folder.m_nID = 4;
    VCM::CFilePath filePath;
    filePath.Parse(L"/src/s.txt");
    VCM::CFilePath folderPath;
    folderPath.Parse(L"/src");

    // OK on the Security page once its controls are built; what was said, and whether it
    // closed.
    struct TOutcome
    {
        std::vector<wxString> told;
        bool closed = false;
    };
    auto confirm = [&](VWX::CFilePropSheet& sheet)
    {
        TOutcome outcome;
        CModalHook hook;
        hook.m_fAnswer = [&](wxDialog* dialog)
        {
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
                outcome.told.push_back(box->GetMessage());
            return dynamic_cast<VWX::CFilePropSheet*>(dialog) ? int(wxID_NONE) : int(wxID_OK);
        };
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* shown = dynamic_cast<VWX::CFilePropSheet*>(dialog);
            if (!shown)
                return;
            shown->SetSelectedPage(shown->GetPage(1));
            Pump();
            outcome.closed = shown->DoOk();
            if (!outcome.closed)
                shown->EndModal(wxID_CANCEL);
        };
        sheet.RunPropertySheet();
        return outcome;
    };
    const std::vector<wxString> none;
    {
        VWX::CFilePropSheet sheet(nullptr, repos, stream, filePath, file, false);
        const TOutcome outcome = confirm(sheet);
        EXPECT_TRUE(outcome.closed);
        EXPECT_EQ(outcome.told, none);
    }
    {
        VWX::CFilePropSheet sheet(nullptr, repos, stream, filePath, file, false);
        const TOutcome outcome = confirm(sheet);
        EXPECT_TRUE(outcome.closed); // told, and closed with OK: a failed update is not retried
        EXPECT_EQ(outcome.told,
                  std::vector<wxString>{
                      L"You do not have sufficient permissions to update the file permissions."});
    }
    {
        VWX::CFilePropSheet sheet(nullptr, repos, stream, filePath, file, false);
        const TOutcome outcome = confirm(sheet);
        EXPECT_TRUE(outcome.closed); // told, and closed with OK: a failed update is not retried
        EXPECT_EQ(outcome.told, std::vector<wxString>{L"An unexpected server error occurred when "
                                                      L"updating the file permissions.\nPlease "
                                                      L"consult the administrator."});
    }
    {
        VWX::CFilePropSheet sheet(nullptr, repos, stream, folderPath, folder, false);
        const TOutcome outcome = confirm(sheet);
        EXPECT_TRUE(outcome.closed); // told, and closed with OK: a failed update is not retried
        EXPECT_EQ(outcome.told, std::vector<wxString>{L"You do not have sufficient permissions to "
                                                      L"update the folder permissions."});
    }
    {
        VWX::CFilePropSheet sheet(nullptr, repos, stream, folderPath, folder, false);
        const TOutcome outcome = confirm(sheet);
        EXPECT_TRUE(outcome.closed); // told, and closed with OK: a failed update is not retried
        EXPECT_EQ(outcome.told, std::vector<wxString>{L"An unexpected server error occurred when "
                                                      L"updating the folder permissions.\nPlease "
                                                      L"consult the administrator."});
    }
    // Untouched: nothing is sent (the script expects no further call).
    dirty = false;
    {
        VWX::CFilePropSheet sheet(nullptr, repos, stream, folderPath, folder, false);
        const TOutcome outcome = confirm(sheet);
        EXPECT_TRUE(outcome.closed);
        EXPECT_EQ(outcome.told, none);
    }
    EXPECT_TRUE(peer.Finish()) << peer.Transcript();
}

INSTANTIATE_TEST_SUITE_P(Engines, FilePermissionsPeerTest, ::testing::Values(ENGINE_SQLITE),
                         EngineName);
