#pragma once

// The older form description of the issue types: pages (issue forms, object type 19, a
// connection-wide issue list, VROIssueListBase.h) and the controls on them (object type 20),
// fetched page by page. Record layouts: VROIssueRecords.h.
//
// Form calls (the reply starts with the result byte; the cache changes on 0 only):
// | code | operation       | request                                                | after 0 |
// |------|-----------------|--------------------------------------------------------|---------|
// | 1    | DeleteIssueForm | form u32                                               | nothing |
// | 2    | AddIssueForm    | type u32, title, order u16, new-issue flag, 400 u16,   | new ID  |
// |      |                 | 300 u16, four zero bytes (no background colour)        |         |
// | 3    | UpdateIssueForm | form u32, title, order u16                             | nothing |
//
// Control list messages:
// | direction | code | body            | meaning                                         |
// |-----------|------|-----------------|-------------------------------------------------|
// | to server | 0    | form u32        | send the controls of this form                  |
// | to client | 0    | one control     | appended                                        |
// | to client | 1    | form u32        | that form's controls are complete (if asked for)|
// Control calls: 1 delete (control u32), 2 add (the control without its ID; reply new ID),
// 3 update (the whole control).

#include "vro/VROIssueListBase.h"

namespace TARNIX::VRO
{

class CIssueFormEnum : public CIssueListBase<TIssueForm>
{
    wxDECLARE_ABSTRACT_CLASS(CIssueFormEnum);

public:
    // Codes of the form calls (the table above).
    enum TTxCode : unsigned short
    {
        CALL_DELETE = 1,
        CALL_ADD = 2,
        CALL_UPDATE = 3,
    };

    CIssueFormEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    // The pages of one type, in arrival order.
    bool GetFirst(unsigned int typeID, TIssueForm& form);
    bool GetNext(TIssueForm& form);
    bool GetByID(unsigned int formID, TIssueForm& form);
    // Exact title, case-sensitive.
    bool GetByTitle(unsigned int typeID, const VCM::CString& title, TIssueForm& form);

    unsigned char AddIssueForm(unsigned int typeID, const VCM::CString& title, unsigned short order,
                               bool newIssuePage);
    // 1, unsent, for a form not cached.
    unsigned char UpdateIssueForm(const TIssueForm& form);
    unsigned char DeleteIssueForm(unsigned int formID);
    bool GetDataFromServer() { return WaitForRecords(); }

protected:
    void ReadRecord(VCM::CBuffer& msg, TIssueForm& rec) override { ReadIssueForm(msg, rec); }

private:
    int m_nPos = 0;           // next index GetNext looks at
    unsigned int m_nType = 0; // the type GetFirst was given
};

class CIssueFormCtrlEnum : public CListTarget
{
    wxDECLARE_ABSTRACT_CLASS(CIssueFormCtrlEnum);

public:
    // Codes of the messages and calls sent (the tables above).
    enum TTxCode : unsigned short
    {
        MSG_GET = 0,     // form u32: send the controls of this form
        CALL_DELETE = 1, // control u32
        CALL_ADD = 2,    // the control without its ID; reply new ID
        CALL_UPDATE = 3, // the whole control
    };
    // Codes of the messages received; others go to the base.
    enum TRxCode : unsigned short
    {
        RX_CONTROL = 0,   // one control
        RX_FORM_DONE = 1, // form u32: that form's controls are complete
    };

    CIssueFormCtrlEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);

    bool GetFirst(unsigned int formID, TIssueFormCtrl& ctrl);
    bool GetNext(TIssueFormCtrl& ctrl);
    // Asks for a form's controls once (until Reset) and waits for them.
    bool GetFormCtrlsFromServer(unsigned int formID);

    // On 0 a copy with the new ID is cached; ctrl itself is not changed.
    unsigned char AddIssueFormCtrl(TIssueFormCtrl& ctrl);
    unsigned char UpdateIssueFormCtrl(const TIssueFormCtrl& ctrl);
    unsigned char DeleteIssueFormCtrl(unsigned int ctrlID);
    // Forgets every control and every form asked for; sends nothing.
    void Reset();

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    VCM::CArray<TIssueFormCtrl> m_aCtrls;   // in the order received
    VCM::CArray<unsigned int> m_aRequested; // forms asked for and not yet complete
    VCM::CArray<unsigned int> m_aComplete;  // forms whose controls all arrived
    int m_nPos = 0;                         // next index GetNext looks at
    unsigned int m_nForm = 0;               // the form GetFirst was given
};

} // namespace TARNIX::VRO
