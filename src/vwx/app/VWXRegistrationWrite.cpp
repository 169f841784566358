// The wait of a registration's write for the connection database's lock.

#include "vwx/app/VWXRegistrationWrite.h"

#include "vrm/VRMCancellableWait.h"
#include "vwx/app/VWXApplication.h"
#include "vwx/app/VWXServerWait.h"
#include "vwx/dialogs/VWXDialog.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace TARNIX::VWX
{

namespace
{

// The wait of a registration's write for the connection database, which another program is
// writing: a moving bar and Cancel. Cancel asks the write to end its wait; the window closes
// once the write has ended either way.
class CDatabaseWaitDlg final : public CDialog
{
public:
    CDatabaseWaitDlg(wxWindow* parent, const wxString& title, const std::atomic<bool>& done,
                     std::atomic<bool>& stop)
        : CDialog(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxCAPTION,
                  L"DatabaseWait"),
          m_rDone(done), m_rStop(stop)
    {
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(this, wxID_ANY,
                                    L"Waiting for another program to finish with the server "
                                    L"registrations..."),
                   0, wxALL, 10);
        m_pGauge = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, wxSize(300, -1));
        sizer->Add(m_pGauge, 0, wxLEFT | wxRIGHT | wxEXPAND, 10);
        m_pCancel = new wxButton(this, wxID_CANCEL, L"Cancel");
        sizer->Add(m_pCancel, 0, wxALL | wxALIGN_RIGHT, 10);
        SetSizerAndFit(sizer);
        CentreOnParent();
        Bind(wxEVT_BUTTON, &CDatabaseWaitDlg::OnCancel, this, wxID_CANCEL);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Stop(); });
        Bind(wxEVT_TIMER, &CDatabaseWaitDlg::OnTimer, this);
        m_oTimer.SetOwner(this);
        m_oTimer.Start(50);
    }
    ~CDatabaseWaitDlg() override { m_oTimer.Stop(); }

private:
    void OnCancel(wxCommandEvent&) { Stop(); }
    void Stop()
    {
        m_rStop = true;
        m_pCancel->Disable();
    }
    void OnTimer(wxTimerEvent&)
    {
        m_pGauge->Pulse();
        if (m_rDone)
        {
            m_oTimer.Stop();
            EndModal(m_rStop ? wxID_CANCEL : wxID_OK);
        }
    }

    const std::atomic<bool>& m_rDone; // the write has ended
    std::atomic<bool>& m_rStop;       // the user asked the write to end its wait
    wxGauge* m_pGauge;
    wxButton* m_pCancel;
    wxTimer m_oTimer;
};

} // namespace

bool WriteRegistration(wxWindow* parent, const wxString& title,
                       const std::function<bool(const VRM::CServerInfo::TKeepWaiting&)>& write,
                       bool& cancelled)
{
    std::atomic<bool> done{false};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    bool written = false;
    std::thread writer(
        [&]
        {
            try
            {
                written = write([&stop] { return !stop.load(); });
            }
            catch (...)
            {
                written = false;
            }
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
            ended.notify_all();
        });
    {
        // Nearly every write ends at once: no window flashes for it. The moment before the
        // window is the one wait too, in slices: the windows paint, and the user's cancel
        // meanwhile ends the write's wait.
        CProgressServerWait moment(0);
        for (int i = 0; i < 20 && !done; ++i)
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                ended.wait_for(lock, std::chrono::milliseconds(10),
                               [&done] { return done.load(); });
            }
            if (!done && VRM::CCancellableWait::Cancelled())
                stop = true;
        }
    }
    if (!done)
    {
        // The window is the wait's own: the other windows take no input until the write ended.
        CProgressServerWait wait(0);
        CDatabaseWaitDlg window(parent, title, done, stop);
        wait.RunModal(&window);
    }
    writer.join();
    cancelled = stop;
    return written;
}

bool SetServerAsDefault(VRM::CServerInfo& info)
{
    VRM::CServerInfo record = info;
    bool cancelled = false;
    if (!WriteRegistration(
            wxGetApp().GetVisibleFrame(), L"Set Default Server",
            [&record](const VRM::CServerInfo::TKeepWaiting& keepWaiting)
            { return record.SetAsDefault(keepWaiting); },
            cancelled))
        return false;
    info = record;
    return true;
}

} // namespace TARNIX::VWX
