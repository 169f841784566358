// The open-with dialog in a real window: the remembered choices per extension (kept apart by
// case, the bare one for files without extension) and for all files, the chosen editor moved
// first, and a filter made for a type that no stored filter covers.

#include "vwx/dialogs/VWXOpenWithDlg.h"
#include "vwx/VWXTestSupport.h"

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/xrc/xmlres.h>

namespace TARNIX::TEST
{
namespace
{

using VWX::COpenWithDlg;

class OpenWithDlgTest : public CGuiTest
{
protected:
    // Shows the dialog for a file; the action picks and confirms. The result, and whether
    // the dialog was shown at all.
    std::pair<int, bool> Open(const wchar_t* type, const wchar_t* file,
                              const std::function<void(COpenWithDlg&)>& action)
    {
        COpenWithDlg dialog(m_pFrame, type, file);
        CModalHook hook;
        bool shown = false;
        hook.m_fAction = [&](wxDialog*)
        {
            shown = true;
            PumpUntil([&]() { return dialog.IsShownOnScreen(); });
            action(dialog);
            if (dialog.IsModal())
                dialog.EndModal(wxID_CANCEL);
        };
        const int result = dialog.ShowModal();
        m_tLast = dialog.GetFilter();
        return {result, shown};
    }
    static void Confirm(COpenWithDlg& dialog, int row, bool extension, bool all)
    {
        auto* list = dynamic_cast<wxListBox*>(dialog.FindWindow(XRCID("lstEditors")));
        ASSERT_NE(list, nullptr);
        if (row >= 0)
            list->SetSelection(row);
        dynamic_cast<wxCheckBox*>(dialog.FindWindow(XRCID("chkExtension")))->SetValue(extension);
        dynamic_cast<wxCheckBox*>(dialog.FindWindow(XRCID("chkAll")))->SetValue(all);
        wxCommandEvent ok(wxEVT_BUTTON, XRCID("btnOK"));
        dialog.GetEventHandler()->ProcessEvent(ok);
    }
    static std::vector<VCM::CString> Editors(const VRO::TMIMEAppFilter& filter)
    {
        std::vector<VCM::CString> names;
        VRO::CMIMEAppConfig config;
        VRO::TMIMEApp app;
        for (bool more = config.GetFirstMIMEEditorApp(filter, app); more;
             more = config.GetNextMIMEApp(app))
            names.push_back(app.m_strName);
        return names;
    }

    VRO::TMIMEAppFilter m_tLast; // the filter of the last dialog
};

TEST_F(OpenWithDlgTest, ChoicesAreRememberedPerExtensionAndTheChosenEditorGoesFirst)
{
    const VRO::TMIMEAppFilter plain(L"text|plain");
    {
        VRO::CMIMEAppConfig config;
        config.AddMIMEFilter(plain);
        VCM::CArray<VRO::TMIMEApp> apps;
        apps.Add(VRO::TMIMEApp(L"First", L"first", L"%1", true));
        apps.Add(VRO::TMIMEApp(L"Second", L"second", L"%1", true));
        apps.Add(VRO::TMIMEApp(L"Third", L"third", L"%1", true));
        config.SetEditorApps(plain, apps);
    }
    // report.txt under the whole-type filter: the third editor, this extension ticked.
    auto first = Open(L"text/plain", L"report.txt",
                      [](COpenWithDlg& dialog)
                      {
                          EXPECT_EQ(dialog.GetApps().GetSize(), 3);
                          auto* box =
                              dynamic_cast<wxCheckBox*>(dialog.FindWindow(XRCID("chkExtension")));
                          EXPECT_NE(box->GetLabel().find(L".txt"), wxString::npos);
                          SettleScreen();
                          Screenshot(&dialog, "open-with");
                          Confirm(dialog, 2, true, false);
                      });
    EXPECT_EQ(first, std::make_pair(static_cast<int>(wxID_OK), true));
    EXPECT_EQ(m_tLast.GetString(), L"text|plain|txt");
    EXPECT_EQ(Editors(m_tLast), (std::vector<VCM::CString>{L"Third", L"First", L"Second"}));
    VWX::CDlgConfig state(L"OpenWithDlg", 0, 0);
    bool value = false;
    EXPECT_TRUE(state.Read(L"txt|AlwaysOpen", &value));
    EXPECT_TRUE(value);

    // The next .txt file opens without the dialog; .TXT is another extension.
    EXPECT_EQ(Open(L"text/plain", L"other.txt", [](COpenWithDlg&) {}),
              std::make_pair(static_cast<int>(wxID_OK), false));
    auto upper = Open(L"text/plain", L"NOTES.TXT",
                      [](COpenWithDlg& dialog) { Confirm(dialog, -1, false, false); });
    EXPECT_TRUE(upper.second);
    EXPECT_TRUE(state.Read(L"TXT|AlwaysOpen", &value));
    EXPECT_FALSE(value);

    // A file without extension goes by the bare entry, even under a whole-type filter.
    auto bare = Open(L"text/plain", L"Makefile",
                     [](COpenWithDlg& dialog) { Confirm(dialog, 0, true, false); });
    EXPECT_TRUE(bare.second);
    EXPECT_TRUE(state.Read(L"|AlwaysOpen", &value));
    EXPECT_TRUE(value);
    EXPECT_EQ(Open(L"text/plain", L"README", [](COpenWithDlg&) {}).second, false);

    // Cancel writes nothing.
    const auto cancelled = Open(L"text/plain", L"page.TXT",
                                [](COpenWithDlg& dialog) { dialog.EndModal(wxID_CANCEL); });
    EXPECT_EQ(cancelled.first, wxID_CANCEL);
}

TEST_F(OpenWithDlgTest, ATypeWithoutFilterGetsItsOwnAndAllFilesSkipsTheDialog)
{
    // No stored filter covers the type (the defaults made on first use are gone): one is
    // made for the type and the extension, with the built-in editors, and the choice is
    // stored in it.
    {
        VRO::CMIMEAppConfig config;
        std::vector<VRO::TMIMEAppFilter> filters;
        VRO::TMIMEAppFilter filter;
        for (bool more = config.GetFirstMIMEFilter(filter); more;
             more = config.GetNextMIMEFilter(filter))
            filters.push_back(filter);
        for (const VRO::TMIMEAppFilter& stored : filters)
            config.DeleteMIMEFilter(stored);
    }
    auto made = Open(L"application/x-sample", L"data.smp",
                     [](COpenWithDlg& dialog)
                     {
                         EXPECT_EQ(dialog.GetApps().GetSize(), 2); // the built-in list
                         Confirm(dialog, 1, false, false);
                     });
    EXPECT_TRUE(made.second);
    EXPECT_EQ(m_tLast.GetString(), L"application|x-sample|smp");
    const auto editors = Editors(m_tLast);
    ASSERT_EQ(editors.size(), 2u);
    EXPECT_EQ(editors[0], L"Default Application");
    {
        VRO::CMIMEAppConfig config;
        VRO::TMIMEAppFilter found;
        EXPECT_TRUE(config.GetMIMEFilterFromType(L"application/x-sample", L"x.smp", found));
        EXPECT_EQ(found.GetString(), L"application|x-sample|smp");
    }

    // All files: never asked again, for any file.
    Open(L"application/x-sample", L"more.smp",
         [](COpenWithDlg& dialog) { Confirm(dialog, 0, false, true); });
    EXPECT_EQ(Open(L"image/png", L"picture.png", [](COpenWithDlg&) {}),
              std::make_pair(static_cast<int>(wxID_OK), false));
}

} // namespace
} // namespace TARNIX::TEST
