// Message boxes, driven by clicks in the running dialog: the plain and the program's own
// dialog, "Don't show this dialog again", the confirmation box, stored check-box values.

#include "vwx/dialogs/VWXMsgBox.h"
#include "vwx/VWXTestSupport.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXToolkitFunction.h"
#include "vwx/dialogs/VWXDlgConfig.h"
#include "vwx/dialogs/VWXMsgBoxDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <cstring>

namespace TARNIX::TEST
{
namespace
{

using VWX::CMessageBox;
using VWX::CMessageBoxDialog;

class MsgBoxTest : public CGuiTest
{
protected:
    // Runs the box; once its dialog is up, action acts on it (the action must close it).
    int Run(VWX::CMessageBoxBase& box, const std::function<void(CMessageBoxDialog*)>& action)
    {
        CModalHook hook;
        bool acted = false;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            auto* own = dynamic_cast<CMessageBoxDialog*>(dialog);
            ASSERT_NE(own, nullptr);
            ASSERT_TRUE(PumpUntil([own]() { return own->IsShownOnScreen(); }));
            Pump(10);
            acted = true;
            action(own);
            if (own->IsModal())
            {
                ADD_FAILURE() << "the box stayed open";
                own->EndModal(wxID_CANCEL);
            }
        };
        const int result = box.ShowModal();
        m_nShown = static_cast<int>(hook.m_aShown.size());
        EXPECT_TRUE(acted || m_nShown == 0);
        return result;
    }

    static wxWindow* Control(CMessageBoxDialog* dialog, const char* name)
    {
        return dialog->FindWindow(XRCID(name));
    }
    static void Click(wxWindow* control, const std::function<bool()>& done)
    {
        ASSERT_NE(control, nullptr);
        EXPECT_TRUE(ClickAndWait(control, done));
    }
    static void ClickButton(CMessageBoxDialog* dialog, const char* name)
    {
        Click(Control(dialog, name), [dialog]() { return !dialog->IsModal(); });
    }
    static void Tick(CMessageBoxDialog* dialog, int id)
    {
        wxCheckBox* box = dialog->GetCheckbox(id);
        ASSERT_NE(box, nullptr);
        Click(box, [box]() { return box->GetValue(); });
    }

    int m_nShown = 0; // dialogs the last Run showed
};

TEST_F(MsgBoxTest, WithoutKeyTheToolkitsDialogIsShownUntilACheckBoxIsAdded)
{
    CMessageBox plain(m_pFrame, L"Caption", L"Plain message", wxOK | wxICON_WARNING, L"", L"",
                      L"More detail");
    ASSERT_NE(plain.GetPlainDialog(), nullptr);
    EXPECT_EQ(plain.GetCustomDialog(), nullptr);
    CModalHook hook;
    hook.m_fAnswer = [](wxDialog*) { return static_cast<int>(wxID_OK); };
    EXPECT_EQ(plain.ShowModal(), wxID_OK);
    EXPECT_FALSE(plain.GetCheckboxValue(5));
    EXPECT_TRUE(plain.LoadValue(7, true));
    plain.SaveValue(7, false); // no key: nothing stored
    EXPECT_FALSE(CTempDir::Exists(StateFilePath()));

    plain.AddCheckbox(5, L"Also this", true);
    ASSERT_NE(plain.GetCustomDialog(), nullptr);
    EXPECT_EQ(plain.GetPlainDialog(), nullptr);
    CMessageBoxDialog* own = plain.GetCustomDialog();
    EXPECT_EQ(own->GetTitle(), L"Caption");
    EXPECT_EQ(static_cast<wxStaticText*>(Control(own, "stcMessage"))->GetLabel(), L"Plain message");
    EXPECT_EQ(static_cast<wxStaticText*>(Control(own, "stcExtra"))->GetLabel(), L"More detail");
    EXPECT_TRUE(plain.GetCheckboxValue(5));
    hook.m_fAnswer = nullptr;
}

// Every box shows its kind: the toolkit's plain dialog draws no picture on desktops whose
// theme leaves it out, so the box puts in the program's own, as its own dialog shows it.
TEST_F(MsgBoxTest, APlainBoxShowsThePictureOfItsKind)
{
    const auto getImage = VWX::ToolkitFunction<void* (*)(void*)>("gtk_message_dialog_get_image");
    const auto mapped = VWX::ToolkitFunction<int (*)(void*)>("gtk_widget_get_mapped");
    const auto respond = VWX::ToolkitFunction<void (*)(void*, int)>("gtk_dialog_response");
    ASSERT_TRUE(getImage && mapped && respond);
    const struct
    {
        long style;
        const char* kind;
    } kinds[] = {{wxOK | wxICON_WARNING, "warning"},
                 {wxOK | wxICON_ERROR, "error"},
                 {wxOK | wxICON_INFORMATION, "information"},
                 {wxYES_NO, "question"}};
    for (const auto& kind : kinds)
    {
        CMessageBox box(m_pFrame, L"", L"A box of its kind", static_cast<unsigned int>(kind.style),
                        L"", L"", L"");
        ASSERT_NE(box.GetPlainDialog(), nullptr);
        CModalHook hook;
        bool pictured = false;
        hook.m_fAction = [&](wxDialog* dialog)
        {
            void* widget = dialog->GetHandle();
            pictured = PumpUntil(
                [&]
                {
                    void* image = getImage(widget);
                    return image && mapped(image);
                },
                3000);
            if (std::strcmp(kind.kind, "warning") == 0)
            {
                // The toolkit's own dialog tells the program nothing of its place: the screen.
                SettleScreen(200);
                GrabScreen(wxRect(wxPoint(0, 0), wxGetDisplaySize()), "msgbox-plain-warning");
            }
            respond(widget, -6);
        };
        box.ShowModal();
        EXPECT_TRUE(pictured) << kind.kind;
    }
}

TEST_F(MsgBoxTest, DontShowAgainRemembersYesOkAndNoButNeverCancel)
{
    const long yesNo = wxYES_NO | wxICON_QUESTION;
    {
        CMessageBox box(m_pFrame, L"", L"Overwrite the file?", yesNo, L"X", L"", L"");
        const int result = Run(box,
                               [](CMessageBoxDialog* dialog)
                               {
                                   EXPECT_FALSE(Control(dialog, "btnOK")->IsShown());
                                   EXPECT_TRUE(Control(dialog, "btnYes")->IsShown());
                                   Screenshot(dialog, "msgbox-dont-show-again");
                                   Tick(dialog, VWX::kDontShowAgainCheckbox);
                                   ClickButton(dialog, "btnNo");
                               });
        EXPECT_EQ(result, wxID_NO);
    }
    struct TCase
    {
        long style;
        int expected;
    };
    const TCase later[] = {{yesNo, wxID_NO}, {wxOK, wxID_OK}, {wxYES_NO | wxCANCEL, wxID_NO}};
    for (const TCase& c : later)
    {
        CMessageBox box(m_pFrame, L"", L"Overwrite the file?", c.style, L"X", L"", L"");
        EXPECT_EQ(Run(box, [](CMessageBoxDialog*) {}), c.expected);
        EXPECT_EQ(m_nShown, 0);
    }

    // A remembered Yes answers an OK + Cancel box with OK.
    VWX::CDlgConfig(L"Y", 0, 0).Write(L"show", false);
    VWX::CDlgConfig(L"Y", 0, 0).Write(L"retcode", static_cast<long>(wxID_YES));
    CMessageBox okCancel(m_pFrame, L"", L"Go on?", wxOK | wxCANCEL, L"Y", L"", L"");
    EXPECT_EQ(Run(okCancel, [](CMessageBoxDialog*) {}), wxID_OK);

    // Ticked and cancelled: nothing stored, shown again next time.
    for (int round = 0; round < 2; ++round)
    {
        CMessageBox box(m_pFrame, L"", L"Really?", yesNo | wxCANCEL, L"Z", L"", L"");
        EXPECT_EQ(Run(box,
                      [](CMessageBoxDialog* dialog)
                      {
                          Tick(dialog, VWX::kDontShowAgainCheckbox);
                          ClickButton(dialog, "btnCancel");
                      }),
                  wxID_CANCEL);
        EXPECT_EQ(m_nShown, 1);
    }
}

TEST_F(MsgBoxTest, ABoxOfItsOwnStandsCentredOnTheWindowItBelongsTo)
{
    // The frame away from the screen's corner, as large as the box needs around it.
    m_pFrame->SetSize(300, 200, 900, 600);
    m_pFrame->Show();
    Pump();
    const wxRect owner = m_pFrame->GetScreenRect();
    CMessageBox box(m_pFrame, L"", L"Users will need to reconnect.", wxOK | wxICON_EXCLAMATION,
                    L"Centred", L"", L"");
    wxPoint middle;
    const wxPoint expected(owner.x + owner.width / 2, owner.y + owner.height / 2);
    Run(box,
        [&](CMessageBoxDialog* dialog)
        {
            // A window manager places the box where it likes once it maps it; the box is moved
            // to its own place after that.
            PumpUntil(
                [&]()
                {
                    const wxRect rect = dialog->GetScreenRect();
                    middle = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
                    return std::abs(middle.x - expected.x) <= 30 &&
                           std::abs(middle.y - expected.y) <= 30;
                });
            dialog->EndModal(wxID_OK);
        });
    ASSERT_EQ(m_nShown, 1);
    // Within what a window manager's frame around either window may shift.
    EXPECT_LE(std::abs(middle.x - expected.x), 30) << middle.x << " " << expected.x;
    EXPECT_LE(std::abs(middle.y - expected.y), 30) << middle.y << " " << expected.y;
}

TEST_F(MsgBoxTest, AConfirmationMustBeTickedBeforeYesAndShowsTheMessageInRed)
{
    CMessageBox box(m_pFrame, L"Delete", L"The files will be deleted from the server.",
                    wxYES_NO | wxICON_EXCLAMATION, L"", L"I understand the files are gone", L"");
    ASSERT_NE(box.GetCustomDialog(), nullptr);
    const int result =
        Run(box,
            [](CMessageBoxDialog* dialog)
            {
                wxWindow* yes = Control(dialog, "btnYes");
                Pump(5);
                // The check box has its room above the buttons, also once a window manager has
                // framed the box (the frame must not be taken out of the box's own room).
                wxCheckBox* confirm = dialog->GetCheckbox(VWX::kConfirmationCheckbox);
                ASSERT_NE(confirm, nullptr);
                EXPECT_TRUE(PumpUntil(
                    [dialog, confirm, yes]()
                    {
                        const wxRect tick = confirm->GetRect();
                        const wxRect button = yes->GetRect();
                        return tick.height >= confirm->GetBestSize().y &&
                               button.y > tick.GetBottom() &&
                               button.GetBottom() < dialog->GetClientSize().y;
                    }))
                    << "check box " << confirm->GetRect().y << "+" << confirm->GetRect().height
                    << ", Yes at " << yes->GetRect().y << ", room " << dialog->GetClientSize().y;
                EXPECT_FALSE(yes->IsEnabled());
                EXPECT_TRUE(Control(dialog, "btnNo")->IsEnabled());
                EXPECT_EQ(dialog->GetSize().x, 620);
                // The message grabbed by itself: the box's own place may lag behind where the
                // window manager has just put it, the message's place on the screen does not.
                Screenshot(dialog, "msgbox-confirmation");
                wxWindow* message = Control(dialog, "stcMessage");
                const wxImage shot = Screenshot(message, "msgbox-confirmation-message");
                const wxRect area(wxPoint(0, 0), message->GetSize());
                EXPECT_GT(CountPixels(shot, area,
                                      [](unsigned char r, unsigned char g, unsigned char b)
                                      { return r > 180 && g < 90 && b < 90; }),
                          20);
                // The image of the style is there.
                EXPECT_TRUE(Control(dialog, "bmpImage")->IsShown());
                Tick(dialog, VWX::kConfirmationCheckbox);
                EXPECT_TRUE(PumpUntil([yes]() { return yes->IsEnabled(); }));
                Screenshot(dialog, "msgbox-confirmation-ticked");
                ClickButton(dialog, "btnYes");
            });
    EXPECT_EQ(result, wxID_YES);
}

// With a second line of text (the repository's delete question), the confirmation box shows
// inside the window, where the user can tick it, and OK waits for it.
TEST_F(MsgBoxTest, AConfirmationUnderASecondLineShowsInsideTheWindow)
{
    CMessageBox box(m_pFrame, L"Delete Repository",
                    L"Are you sure you want to delete the repository?", 0x114, L"",
                    L"Delete the repository",
                    L"This will not delete the actual database files, so the repository could be "
                    L"recreated. All existing workspaces will need to be recreated though.");
    ASSERT_NE(box.GetCustomDialog(), nullptr);
    const int result =
        Run(box,
            [](CMessageBoxDialog* dialog)
            {
                wxWindow* ok = Control(dialog, "btnOK");
                // A window manager gives the window its size after it maps.
                EXPECT_TRUE(PumpUntil([dialog]() { return dialog->GetClientSize().y > 60; }));
                Pump(5);
                EXPECT_FALSE(ok->IsEnabled());
                wxWindow* confirmation = dialog->FindWindow(VWX::kConfirmationCheckbox);
                ASSERT_NE(confirmation, nullptr);
                EXPECT_TRUE(confirmation->IsShownOnScreen());
                EXPECT_GE(confirmation->GetSize().y, confirmation->GetBestSize().y);
                const wxRect inside(dialog->GetClientSize());
                EXPECT_TRUE(inside.Contains(confirmation->GetRect()))
                    << "box at " << confirmation->GetRect().y << "+"
                    << confirmation->GetRect().height << " in a window of " << inside.height;
                // Below the second line, above the buttons.
                EXPECT_GT(confirmation->GetRect().y,
                          Control(dialog, "stcExtra")->GetRect().GetBottom());
                EXPECT_LT(confirmation->GetRect().GetBottom(), ok->GetRect().y);
                Screenshot(dialog, "msgbox-confirmation-extra");
                Tick(dialog, VWX::kConfirmationCheckbox);
                EXPECT_TRUE(PumpUntil([ok]() { return ok->IsEnabled(); }));
                ClickButton(dialog, "btnOK");
            });
    EXPECT_EQ(result, wxID_OK);
}

// A box whose OK is refused until its own box is ticked; it remembers the box.
class CCheckingBox : public VWX::CMessageBoxBase
{
public:
    CCheckingBox(wxWindow* parent)
        : CMessageBoxBase(parent, L"", L"Choose", wxOK | wxCANCEL | wxICON_INFORMATION, L"K", L"",
                          L"Extra line")
    {
        AddCheckbox(7, L"Keep the choice", LoadValue(7, false));
    }
    bool ValidateOK() override
    {
        ++m_nValidations;
        return GetCheckboxValue(7);
    }
    void CheckboxClicked(const int& id, bool value) override
    {
        m_nClicked = id;
        SaveValue(id, value);
    }
    int m_nValidations = 0;
    int m_nClicked = 0;
};

TEST_F(MsgBoxTest, ADerivedBoxRefusesOkAndKeepsItsCheckBoxValue)
{
    CCheckingBox box(m_pFrame);
    const int result = Run(box,
                           [&box](CMessageBoxDialog* dialog)
                           {
                               EXPECT_TRUE(Control(dialog, "stcExtra")->IsShown());
                               wxWindow* ok = Control(dialog, "btnOK");
                               ClickAndWait(ok, [&box]() { return box.m_nValidations > 0; });
                               EXPECT_TRUE(dialog->IsModal()); // refused
                               Tick(dialog, 7);
                               EXPECT_EQ(box.m_nClicked, 7);
                               ClickButton(dialog, "btnOK");
                           });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(VWX::CMessageBoxBase::GetConfigLabel(7), L"Checkbox7");
    bool stored = false;
    EXPECT_TRUE(VWX::CDlgConfig(L"K", 0, 0).Read(L"Checkbox7", &stored));
    EXPECT_TRUE(stored);
    CCheckingBox again(m_pFrame);
    EXPECT_TRUE(again.GetCheckboxValue(7));
}

TEST_F(MsgBoxTest, DisplayMessageParentsTheBoxAndAnswersItsButton)
{
    CModalHook hook;
    wxWindow* parent = nullptr;
    hook.m_fAnswer = [&parent](wxDialog* dialog)
    {
        parent = dialog->GetParent();
        return static_cast<int>(wxID_YES);
    };
    auto* floating = new wxFrame(nullptr, wxID_ANY, L"floating");
    m_pFrame->RegisterFloatingFrame(floating);
    m_pFrame->ActivateFloatingFrame(floating);
    m_pFrame->DisableFrameRegistration(true);
    m_pFrame->ActivateFloatingFrame(nullptr); // ignored while a pop-up menu is up
    m_pFrame->DisableFrameRegistration(false);
    EXPECT_EQ(m_pFrame->GetActiveFloatingFrame(), floating);
    EXPECT_EQ(wxGetApp().DisplayMessage(L"Question?", 1162, nullptr, L"", L""), wxID_YES);
    // The focused window's frame, or without one the active floating frame.
    EXPECT_TRUE(parent == floating || parent == m_pFrame);
    EXPECT_TRUE(m_pFrame->UnregisterFloatingFrame(floating));
    EXPECT_FALSE(m_pFrame->UnregisterFloatingFrame(floating));
    EXPECT_EQ(m_pFrame->GetActiveFloatingFrame(), nullptr);
    floating->Destroy();
}

// A box stands over the window it belongs to, also under a window manager, which would put a
// new window in a corner of its own choosing: over the window given, or without one over the
// window that has the keyboard.
TEST_F(MsgBoxTest, ABoxStandsCentredOverTheWindowItBelongsTo)
{
    auto* owner = new wxFrame(nullptr, wxID_ANY, L"owner", wxPoint(380, 260), wxSize(640, 480));
    auto* field = new wxTextCtrl(owner, wxID_ANY);
    owner->Show();
    ASSERT_TRUE(PumpUntil([owner]() { return owner->IsShownOnScreen(); }));
    owner->Raise();
    for (const bool given : {true, false})
    {
        SCOPED_TRACE(given ? "parent given" : "no parent, the keyboard in the window");
        field->SetFocus();
        ASSERT_TRUE(PumpUntil([field]() { return wxWindow::FindFocus() == field; }));
        CMessageBox box(given ? owner : nullptr, L"Update Conflicts", L"Merge these changes.",
                        wxOK | wxICON_INFORMATION, L"MsgCentred", L"", L"");
        wxWindow* parent = nullptr;
        wxRect placed;
        Run(box,
            [&](CMessageBoxDialog* dialog)
            {
                parent = dialog->GetParent();
                // The window manager has placed the box once it stands where it was asked to.
                const wxRect around = owner->GetScreenRect();
                const wxPoint middle(around.x + around.width / 2, around.y + around.height / 2);
                PumpUntil(
                    [&]()
                    {
                        placed = dialog->GetScreenRect();
                        const wxPoint centre(placed.x + placed.width / 2,
                                             placed.y + placed.height / 2);
                        return std::abs(centre.x - middle.x) < 40 &&
                               std::abs(centre.y - middle.y) < 40;
                    });
                dialog->EndModal(wxID_OK);
            });
        EXPECT_EQ(parent, owner);
        const wxRect around = owner->GetScreenRect();
        EXPECT_NEAR(placed.x + placed.width / 2, around.x + around.width / 2, 40);
        EXPECT_NEAR(placed.y + placed.height / 2, around.y + around.height / 2, 40);
    }
    owner->Destroy();
}

} // namespace
} // namespace TARNIX::TEST
