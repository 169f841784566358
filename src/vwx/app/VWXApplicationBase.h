#pragma once

// The part of the application object that every window may ask for: the one progress dialog,
// the per-process temporary folder and the location of the help books.
//
// Temporary folder: made on first use below the system's temporary folder with a name
// "Tarnix-<random>" that nobody can guess or take first, mode 0700, owned by this user. It
// holds the copies of revisions that views and external tools read, and goes at exit with
// everything inside (links removed as links, never followed).

#include "vcm/VCMString.h"

#include <wx/app.h>

namespace TARNIX::VWX
{

class CMultiProgressDlg;

class CApplicationBase : public wxApp
{
public:
    CApplicationBase();
    ~CApplicationBase() override;

    // The window that stands for the program when no better parent is known.
    virtual wxWindow* GetVisibleFrame() = 0;
    virtual bool AppModeUI() const = 0;

    // The per-process temporary folder, made on the first call; empty (with the error logged)
    // while it cannot be made; a later call tries again.
    VCM::CString GetTempDirPath() const;
    // A new empty file "tnx-<hex>.<ext>" (".tmp" for an empty extension) in the temporary
    // folder; empty when there is no temporary folder or no file could be made.
    VCM::CString GetTempFilePath(const VCM::CString& extension) const;
    // The folder below which the help books lie (the resource folder).
    VCM::CString GetHelpLocation() const;

    // The progress dialog, made on the first call with the top window as parent.
    CMultiProgressDlg* GetProgressWindow();
    // The dialog or null; never makes one.
    CMultiProgressDlg* GetProgressWindowRaw() const { return m_pProgressDlg; }
    // The dialog destroys itself and tells the application so.
    void ProgressWindowDestroy() { m_pProgressDlg = nullptr; }

    // Removes the temporary folder with all it holds.
    void OnExitBase();

private:
    CMultiProgressDlg* m_pProgressDlg = nullptr; // not owned: the dialog destroys itself
    mutable VCM::CString m_strTempDir;           // empty until made
};

} // namespace TARNIX::VWX
