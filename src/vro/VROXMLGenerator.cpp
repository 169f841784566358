/*
 * Runs one report generation over the connection and delivers its XML to a stream or to an
 * in-memory document. Initialise sends the parameters and resets the run, and Generate sends the
 * start and waits. The messages handled by OnListMsg during that wait move m_eState, which ends
 * it. OnPiece passes each piece on and turns a refused one into OnFailed. Initialise must come
 * before each Generate, because it alone puts the state back to running.
 */
#include "vro/VROXMLGenerator.h"

#include "vcm/VCMBuffer.h"
#include "vdb/VDBReportProperties.h"
#include "vfh/VFHWriteStream.h"
#include "vrm/VRMConnectionProxyBase.h"
#include "vrm/VRMException.h"
#include "vro/VROReportXML.h"

namespace TARNIX::VRO
{

wxIMPLEMENT_CLASS(CXMLGenerator, CListTarget);

namespace
{
// Bytes in front of the body in a received buffer: one of 108 bytes carries 100 bytes of XML.
constexpr size_t kHeaderBytes = 8;
} // namespace

CXMLGenerator::CXMLGenerator(VRM::IConnectionProxyBase* proxy, unsigned short handle)
    : CListTarget(proxy, handle)
{
}

CXMLGenerator::~CXMLGenerator()
{
    Cleanup();
}

void CXMLGenerator::Initialise(const VCM::CString& schemaPath, unsigned int issueViewID,
                               unsigned int components, const VDB::CReportProperties& properties,
                               VFH::CWriteStream* stream)
{
    VCM::CBuffer msg;
    msg.Add(schemaPath);
    VRM::IConnectionProxyBase* proxy = GetConnection();
    if (!proxy || !proxy->IsServerVersionAtLeast(2005, 4, false))
        msg.Add(0u);
    msg.Add(issueViewID);
    msg.Add(components);
    msg.Add(properties.GetProperties());
    SendMsg(MSG_INITIALISE, msg);
    // Only after the send, so a send that throws leaves the earlier run's document and state as
    // they were.
    Cleanup();
    m_eState = STATE_RUNNING;
    m_pStream = stream;
    m_nWritten = 0;
    m_bWriteFailed = false;
    m_strWriteError.clear();
}

bool CXMLGenerator::Generate()
{
    VCM::CBuffer msg;
    SendMsg(MSG_GENERATE, msg);
    VRM::IConnectionProxyBase* proxy = GetConnection();
    bool cancelled = false;
    try
    {
        WaitForList(
            [&]
            {
                // A pending cancel reaches this thread as EProgressCancel from an update.
                try
                {
                    // Called for its exception alone. It is caught here so that it ends the wait
                    // through the return value.
                    if (proxy)
                        proxy->OnProgressUpdate(0, nullptr);
                }
                catch (const VRM::EProgressCancel&)
                {
                    cancelled = true;
                }
                return cancelled || m_eState != STATE_RUNNING;
            });
    }
    catch (const VRM::EProgressCancel&)
    {
        // The wait's own scope was cancelled: the run ends as at a cancelled update.
        cancelled = true;
    }
    // The state decides, not the cancel: a run whose end arrived before the cancel took effect
    // still counts as done.
    if (cancelled && m_eState == STATE_RUNNING)
    {
        OnFailed();
        throw VRM::EProgressCancel();
    }
    if (m_eState == STATE_RUNNING)
        OnFailed(); // given up: the server is told to stop
    return m_eState != STATE_DONE;
}

void CXMLGenerator::OnFailed()
{
    if (m_eState == STATE_FAILED)
        return;
    // Set before the send below, so a repeated call returns early and message 2 goes out once per
    // run.
    m_eState = STATE_FAILED;
    // Nothing of this run is written any more: the stream may be gone with its caller.
    m_pStream = nullptr;
    Cleanup();
    VCM::CBuffer msg;
    SendMsg(MSG_FAILED, msg);
}

// Also runs when nothing was ever created, so both free functions have to accept null. The state
// and the stream are left alone.
void CXMLGenerator::Cleanup()
{
    FreeReportPushParser(m_pParser);
    m_pParser = nullptr;
    FreeReportDocument(m_pDocument);
    m_pDocument = nullptr;
}

_xmlDoc* CXMLGenerator::TakeDocument()
{
    _xmlDoc* document = m_pDocument;
    m_pDocument = nullptr;
    return document;
}

// Leaves text untouched when no write failed.
bool CXMLGenerator::GetWriteError(VCM::CString& text) const
{
    if (m_bWriteFailed)
        text = m_strWriteError;
    return m_bWriteFailed;
}

void CXMLGenerator::OnListMsg(VCM::CBuffer& msg)
{
    if (m_eState == STATE_FAILED)
        return;
    switch (msg.GetMsgCode())
    {
    case RX_COMPLETE:
        if (m_eState != STATE_RUNNING)
            return;
        if (m_pParser)
        {
            // The result is not checked: a refused document shows as null from TakeDocument, while
            // the run still ends done.
            FeedReportPushParser(m_pParser, nullptr, 0, true);
            m_pDocument = TakeReportPushDocument(m_pParser);
            FreeReportPushParser(m_pParser);
            m_pParser = nullptr;
        }
        m_eState = STATE_DONE;
        return;
    case RX_FAILED:
        m_eState = STATE_FAILED;
        Cleanup();
        return;
    case RX_PIECE:
        if (m_eState == STATE_RUNNING)
            OnPiece(msg);
        return;
    default:
        return; // nothing else is meant for this object
    }
}

void CXMLGenerator::OnPiece(VCM::CBuffer& msg)
{
    if (msg.GetLength() < kHeaderBytes)
        return;
    const char* bytes = msg.GetBuffer() + kHeaderBytes;
    const size_t length = msg.GetLength() - kHeaderBytes;
    if (m_pStream)
    {
        // Counted before writing, so the piece that passes the limit is not written at all. With a
        // limit of 1000 and 900 written, a piece of 200 fails the run, while one of 100 is
        // accepted.
        m_nWritten += length;
        if (m_nWritten > GetReportXMLSizeLimit())
        {
            OnFailed();
            return;
        }
        try
        {
            m_pStream->Write(bytes, length);
        }
        catch (EBaseException& e)
        {
            // The error is kept here instead of thrown on; OnFailed does not clear it, so
            // GetWriteError can report it until the next Initialise.
            m_bWriteFailed = true;
            m_strWriteError = e.GetErrorMessage();
            OnFailed();
        }
        return;
    }
    if (!m_pParser)
    {
        m_pParser = NewReportPushParser();
        if (!m_pParser)
        {
            OnFailed();
            return;
        }
    }
    if (!FeedReportPushParser(m_pParser, bytes, length, false))
        OnFailed();
}

} // namespace TARNIX::VRO
