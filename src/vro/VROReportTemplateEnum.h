#pragma once

// The client half of the server's list of report templates (object type 35, made by the
// server when the repository view asks for it). The server delivers the whole list unasked
// after it made the object and again after each message 0; the client keeps it sorted by ID.
//
// Messages (codes of this object's handle; records as in vro/VROReport.h):
//
// | direction        | code          | body                                                 |
// |------------------|---------------|------------------------------------------------------|
// | client to server | 0             | empty: send the list again                           |
// | server to client | 0             | empty: a new list follows (the cache is emptied)     |
// | server to client | 1             | one template record, appended                        |
// | server to client | 2             | empty: end of the list                               |
// | client to server | method call 1 | u8 Type, string Name, string Description, u32 Flags, |
// |                  |               | ParamType (u32 to servers >= 2005.1, else u8), u32   |
// |                  |               | ParamFlags, string FileExtension, string main        |
// |                  |               | stylesheet, string intermediary stylesheet, u8       |
// |                  |               | ExportType; reply u8 result                          |
// | client to server | method call 2 | u32 template id, string report name, string          |
// |                  |               | parameter text, u8 intermediary; reply u8 result,    |
// |                  |               | on 0 a string: the stylesheet                        |
//
// Texts of a call are strings of at most 65535 UTF-8 bytes: a longer one is refused before
// anything is sent (result 1, message 0x400003df with the template's name).

#include "vcm/VCMArray.h"
#include "vro/VROListTarget.h"
#include "vro/VROReport.h"

#include <cstdint>

namespace TARNIX::VRO
{

// A text of a call is longer than its 16-bit length field allows.
constexpr unsigned int kMsgReportTextTooLong = 0x400003df;

class CReportTemplateEnum : public CListTarget
{
    wxDECLARE_CLASS(CReportTemplateEnum);

public:
    // Codes of the messages sent (the table above).
    enum TTxCode : unsigned short
    {
        MSG_RESEND = 0,    // send the list again
        CALL_ADD = 1,      // call: one template and its stylesheets
        CALL_GET_XSLT = 2, // call: u32 template id, report name, parameter text, u8 intermediary
    };
    // Codes of the messages received (the table above); others go to the base.
    enum TRxCode : unsigned short
    {
        RX_NEW_LIST = 0, // a new list follows
        RX_RECORD = 1,   // one template
        RX_COMPLETE = 2, // the end of the list
    };

    CReportTemplateEnum(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CReportTemplateEnum() override;

    // Waits for the list when needed, then delivers the first template; false when empty.
    bool GetFirst(TReportTemplate& report);
    // The template at the cursor; false at the end.
    bool GetNext(TReportTemplate& report);
    // Walks the loaded list from the start; false when no template has the id.
    bool GetByID(unsigned int id, TReportTemplate& report);
    // Sends nothing: pumps until the server's list is complete (the wait of CListTarget:
    // bounded as a method call, a lost connection ends it), then sorts it. True when the list is
    // complete.
    bool GetDataFromServer();
    // Asks for the list again.
    void Reset();
    void Empty();
    // Method call 1; on 0 the list is asked for again.
    unsigned char AddTemplate(const TReportTemplate& report, const VCM::CString& mainXSLT,
                              const VCM::CString& intermediaryXSLT);
    // Method call 2; on 0 the stylesheet is in text.
    unsigned char GetReportXSLT(unsigned int id, const VCM::CString& name,
                                const VCM::CString& params, bool intermediary, VCM::CString& text);

    bool IsLoaded() const { return m_bLoaded; }

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    VCM::CArray<TReportTemplate> m_aTemplates; // in arrival order until sorted
    int m_nCursor = 0;                         // next index GetNext delivers
    bool m_bLoaded = false;                    // the server has sent the end of the list
};

} // namespace TARNIX::VRO
