#pragma once

// Asks for a line number, 1 up to the highest valid one (0: no limit).

#include "vwx/dialogs/VWXDialog.h"

namespace TARNIX::VWX
{

class CGotoLineDlg : public CDialog
{
public:
    explicit CGotoLineDlg(wxWindow* parent);
    ~CGotoLineDlg() override;

    void SetLine(int line, int highest);
    // The number in the field; 0 when it is none.
    int GetLine() const;
    // Accepts a valid number (ends with 5100); otherwise says so and stays open.
    bool OnOk();

private:
    void OnOkButton(wxCommandEvent& event);

    int m_nHighest = 0; // 0: no upper limit
};

} // namespace TARNIX::VWX
