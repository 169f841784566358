#pragma once

// The client half of the server object that streams the XML data of a report (object type
// 34, made by the server when the repository view asks for it). The client sends the
// generation parameters and the start; the XML then arrives in pieces, which go either into a
// write stream byte for byte or into a push parser that builds the document in memory.
//
// Messages (codes of this object's handle; integers big-endian):
//
// | direction        | code | body                                                          |
// |------------------|------|---------------------------------------------------------------|
// | client to server | 0    | string schema path; u32 0 only to servers older than 2005.4;  |
// |                  |      | u32 issue view id; u32 XML components; property list of the   |
// |                  |      | report properties                                             |
// | client to server | 1    | empty: start generating                                       |
// | client to server | 2    | empty: the client failed, stop                                |
// | server to client | 0    | raw XML bytes: the whole body (no length prefix)              |
// | server to client | 1    | empty: generation failed on the server                        |
// | server to client | 2    | empty: the XML is complete                                    |
//
// States: 0 running (after construction and Initialise), 1 done (incoming 2), 2 failed
// (incoming 1, a piece refused, the size limit passed, a write that failed, a wait given up).
// In state 2 every incoming message is ignored until the next Initialise. Entering state 2 on
// the client's side sends message 2 once.
//
// The push parser follows the parse rules of vro/VROReportXML.h (no DOCTYPE, no network, no
// entities, the size limit); a document that is not complete and well-formed after the end
// message is no document. Bytes written to a stream count against the same size limit.

#include "vro/VROListTarget.h"

#include <cstdint>

struct _xmlDoc;
struct _xmlParserCtxt;

namespace TARNIX::VDB
{
class CReportProperties;
}

namespace TARNIX::VFH
{
class CWriteStream;
}

namespace TARNIX::VRO
{

class CXMLGenerator : public CListTarget
{
    wxDECLARE_CLASS(CXMLGenerator);

public:
    // Codes of the messages sent (the table above).
    enum TTxCode : unsigned short
    {
        MSG_INITIALISE = 0, // the generation parameters
        MSG_GENERATE = 1,   // start generating
        MSG_FAILED = 2,     // the client failed, stop
    };
    // Codes of the messages received (the table above); others go to the base.
    enum TRxCode : unsigned short
    {
        RX_PIECE = 0,    // raw XML bytes
        RX_FAILED = 1,   // generation failed on the server
        RX_COMPLETE = 2, // the XML is complete
    };

    enum TState : int
    {
        STATE_RUNNING = 0,
        STATE_DONE = 1,
        STATE_FAILED = 2,
    };

    CXMLGenerator(VRM::IConnectionProxyBase* proxy, unsigned short handle);
    ~CXMLGenerator() override;

    // Sends message 0, then starts a new run: the parser of an earlier run freed, state 0,
    // the stream kept (null: build the document in memory; the stream stays the caller's).
    void Initialise(const VCM::CString& schemaPath, unsigned int issueViewID,
                    unsigned int components, const VDB::CReportProperties& properties,
                    VFH::CWriteStream* stream);
    // Sends message 1 and pumps until the run ends (the wait of CListTarget). False when it
    // ended done; true when it failed, the connection was lost or the server stayed silent
    // too long (the run is then stopped with message 2). A cancelled progress stops the run and
    // throws VRM::EProgressCancel.
    bool Generate();
    // Unless already failed: state 2, the parser freed, message 2 sent.
    void OnFailed();
    // Frees the parser and any document not taken.
    void Cleanup();
    // The document of a run that ended done, taken by the caller (who frees it); null when no
    // piece arrived or the document was refused.
    _xmlDoc* TakeDocument();
    bool HasParser() const { return m_pParser != nullptr; }
    TState GetState() const { return m_eState; }
    // A write to the stream failed in the last run; text: the write error's own text.
    bool GetWriteError(VCM::CString& text) const;

protected:
    void OnListMsg(VCM::CBuffer& msg) override;

private:
    void OnPiece(VCM::CBuffer& msg);

    TState m_eState = STATE_RUNNING;        // of the current run
    VFH::CWriteStream* m_pStream = nullptr; // not owned; null: parse in memory
    _xmlParserCtxt* m_pParser = nullptr;    // owned; null until the first piece in memory
    _xmlDoc* m_pDocument = nullptr;         // the finished document until taken; owned
    uint64_t m_nWritten = 0;                // bytes written to the stream in this run
    bool m_bWriteFailed = false;            // a stream write failed in this run
    VCM::CString m_strWriteError;           // its text
};

} // namespace TARNIX::VRO
