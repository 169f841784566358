#pragma once

// The file-type windows against the stateful test server: a model with its file types, the
// connection of the server tree to it, the message boxes answered and recorded, and a sheet
// driven by a script once it runs.

#include "peer/PeerServer.h"
#include "peer/PeerServerFaults.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMServerInfo.h"
#include "vro/VROUserFiles.h"
#include "vwx/VWXMessageBoxText.h"
#include "vwx/VWXReposTestSupport.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/nodes/VWXServerTree.h"
#include "vwx/services/VWXServices.h"
#include "vwxadmin/VWXAdminStartup.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace TARNIX::TEST
{

// Ticks or clears a check box or radio button as a click does: its value, then its event.
template <class TCtrl>
void Click(TCtrl* box, bool on, wxEventType type)
{
    ASSERT_NE(box, nullptr);
    box->SetValue(on);
    wxCommandEvent event(type, box->GetId());
    event.SetEventObject(box);
    event.SetInt(on ? 1 : 0);
    box->GetEventHandler()->ProcessEvent(event);
}

template <class T>
T* Named(wxWindow* parent, const char* name)
{
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
}

// A name as the toolkit's settings file writes it, its escaping backslashes removed.
inline std::string Unescaped(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\\' || i + 1 == text.size())
            out += text[i];
        else
            out += text[++i];
    return out;
}

// Every key=value of one group of the client's settings file, as python3's configparser
// reads it; empty when the group or the file is missing.
inline std::map<std::string, std::string> ReadClientGroup(const std::string& group)
{
    std::map<std::string, std::string> values;
    const std::string file(TARNIX::VRO::UserSettingsFile(TARNIX::VRO::kAppsFileName).utf8_str());
    const std::string command =
        "python3 -c \"import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False,interpolation=None)\n"
        "c.optionxform=str\n"
        "c.read(sys.argv[1])\n"
        "[print(k+'='+v) for k,v in (c.items(sys.argv[2]) if c.has_section(sys.argv[2]) else [])]"
        "\" '" +
        file + "' '" + group + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return values;
    char line[4096];
    while (fgets(line, sizeof line, pipe))
    {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            values[Unescaped(text.substr(0, equals))] = text.substr(equals + 1);
    }
    pclose(pipe);
    return values;
}

// The client's settings file as it stands, byte for byte.
inline std::string ClientSettingsBytes()
{
    std::ifstream in(
        std::string(TARNIX::VRO::UserSettingsFile(TARNIX::VRO::kAppsFileName).utf8_str()),
        std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The settings group of a filter (its text form, "text|plain"), wherever the client keeps the
// file types; empty when the file has none.
inline std::string FilterSection(const std::string& filter)
{
    std::istringstream lines(ClientSettingsBytes());
    const std::string tail = "/" + filter + "]";
    for (std::string line; std::getline(lines, line);)
    {
        const std::string plain = Unescaped(line);
        if (plain.size() > tail.size() && plain[0] == '[' &&
            plain.compare(plain.size() - tail.size(), tail.size(), tail) == 0 &&
            plain.rfind("[File Types/", 0) == 0)
            return line.substr(1, line.size() - 2);
    }
    return std::string();
}

inline std::map<std::string, std::string> ReadFilter(const std::string& filter)
{
    const std::string section = FilterSection(filter);
    return section.empty() ? std::map<std::string, std::string>() : ReadClientGroup(section);
}

inline void PressOK(wxDialog* dialog)
{
    wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
    ok.SetEventObject(dialog->FindWindow(wxID_OK));
    dialog->GetEventHandler()->ProcessEvent(ok);
}

class CAdminTest : public CGuiTest
{
protected:
    void SetUp() override
    {
        CGuiTest::SetUp();
        VWX::InstallAdminWindows(VWX::Services());
        m_oModel.AddUser("alice", "secret");
        m_oHook.m_fAnswer = [this](wxDialog* dialog) -> int
        {
            if (!IsMessageBox(dialog))
                return wxID_NONE;
            m_aCaptions.push_back(std::string(dialog->GetTitle().utf8_str()));
            m_aBoxes.push_back(BoxText(dialog));
            return m_nAnswer;
        };
        m_oHook.m_fAction = [this](wxDialog* dialog)
        {
            if (m_fScript && !IsMessageBox(dialog))
            {
                auto script = m_fScript;
                script(dialog);
                wxWeakRef<wxDialog> weak(dialog);
                wxTheApp->CallAfter(
                    [weak]()
                    {
                        if (weak.get() && weak->IsModal())
                        {
                            ADD_FAILURE() << "the script left " << weak->GetTitle() << " open";
                            weak->EndModal(wxID_CANCEL);
                        }
                    });
            }
        };
    }
    void TearDown() override
    {
        m_fScript = nullptr;
        DestroyWindows();
        VWX::EmptyServerNodeFactory();
        VRM::CServerInfo entry;
        while (entry.GetFirst())
            entry.Delete();
        CGuiTest::TearDown();
    }
    void Start()
    {
        if (!m_bStarted)
        {
            m_oServer.Start();
            m_bStarted = true;
        }
    }
    // The connection node factory of the server tree, connected to the test server.
    VWX::CConnectionNodeFactory* Connect(bool autoConnect = false)
    {
        Start();
        m_oEntry = PeerRegistration(m_oServer.GetPort(), autoConnect);
        EXPECT_TRUE(m_oEntry.Add());
        VWX::CConnectionNodePtr node = VWX::GetServerNodeFactory()->GetConnectionNode(m_oEntry);
        if (!node.IsOk())
            return nullptr;
        node->AsyncConnect();
        EXPECT_TRUE(WaitUntil([&] { return node->GetConnection()->IsConnected(); }));
        m_pFactory = node->GetFactory();
        return m_pFactory;
    }
    void AddType(const std::string& type, const std::string& filters = "*.x",
                 const std::string& flags = "A", const std::string& description = "")
    {
        TModelFileType record;
        record.m_strType = type;
        record.m_strFilters = filters;
        record.m_strFlags = flags;
        record.m_strDescription = description;
        m_oModel.AddFileType(record);
    }
    const TModelFileType* Stored(const std::string& type)
    {
        m_aTypes = m_oModel.GetFileTypes();
        for (const TModelFileType& one : m_aTypes)
            if (one.m_strType == type)
                return &one;
        return nullptr;
    }
    std::vector<std::string> TakeBoxes()
    {
        std::vector<std::string> boxes;
        boxes.swap(m_aBoxes);
        m_aCaptions.clear();
        return boxes;
    }

    CPeerModel m_oModel;
    CPeerServer m_oServer{m_oModel};
    VRM::CServerInfo m_oEntry;
    VWX::CConnectionNodeFactory* m_pFactory = nullptr;
    CModalHook m_oHook;
    int m_nAnswer = wxID_OK;
    std::vector<std::string> m_aBoxes;
    std::vector<std::string> m_aCaptions;
    std::function<void(wxDialog*)> m_fScript;
    std::vector<TModelFileType> m_aTypes;
    bool m_bStarted = false;
};

} // namespace TARNIX::TEST
