#pragma once

// Per test: a temporary HOME holding the connection database (through the plug-in folder),
// TZ=UTC and a UTF-8 C locale, the trace mask 0, the message table of the source tree, and
// standard output captured on demand (traces and console text).

#include "common/TestTempHome.h"
#include "peer/PeerScript.h"
#include "sdk/SDKInternal.h"
#include "vrm/VRMConnectionProxyBase.h"

#include <gtest/gtest.h>
#include <wx/utils.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace TARNIX::TEST
{

// Standard output into a file for the object's life (or until Text is read).
class CCaptureStdout
{
public:
    CCaptureStdout()
    {
        std::fflush(stdout);
        m_nSaved = ::dup(STDOUT_FILENO);
        m_pFile = std::tmpfile();
        ::dup2(::fileno(m_pFile), STDOUT_FILENO);
    }
    ~CCaptureStdout() { Stop(); }
    CCaptureStdout(const CCaptureStdout&) = delete;
    CCaptureStdout& operator=(const CCaptureStdout&) = delete;

    // What was written so far; ends the capture.
    std::string Text()
    {
        Stop();
        return m_strText;
    }

private:
    void Stop()
    {
        if (m_nSaved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_nSaved, STDOUT_FILENO);
        ::close(m_nSaved);
        m_nSaved = -1;
        std::rewind(m_pFile);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_pFile)) > 0)
            m_strText.append(buffer, n);
        std::fclose(m_pFile);
    }

    int m_nSaved = -1;
    FILE* m_pFile = nullptr;
    std::string m_strText;
};

class CSDKTest : public CTempHomeTest
{
protected:
    void SetUp() override
    {
        CTempHomeTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        std::setlocale(LC_ALL, "C.UTF-8");
        TNX_SetTraceMask(0);
        TNX_EnsureInitialised();
        VRM::IConnectionProxyBase::ResetMessageTable(VCM::CString(TARNIX_SOURCE_RESOURCES_DIR));
        TNXSERVER_SetPluginPath(m_tHome.Path().c_str());
    }
    void TearDown() override
    {
        for (void* connection : m_aConnections)
            TNX_DestroyConnection(connection);
        TNXSERVER_ClosedownPlugins();
        TNX_SetTraceMask(0);
        CTempHomeTest::TearDown();
    }

    // The login the peer expects from an SDK connection of user alice.
    static std::string Host() { return wxGetFullHostName().ToStdString(); }
    // A connection to the peer (destroyed at the end unless the test does it).
    void* Connect(CPeerScript& peer, unsigned int flags = 0)
    {
        void* connection =
            TNX_CreateConnection("127.0.0.1", peer.GetPort(), 0, "alice", "secret", flags);
        if (connection)
            m_aConnections.push_back(connection);
        return connection;
    }
    void Forget(void* connection)
    {
        for (auto it = m_aConnections.begin(); it != m_aConnections.end(); ++it)
            if (*it == connection)
            {
                m_aConnections.erase(it);
                return;
            }
    }
    // Takes the last error; kind and text.
    static std::pair<uint32_t, std::string> TakeError(void* connection)
    {
        TTNXExceptionInfo info{};
        TNX_GetErrorStatus(connection, &info);
        std::string text = info.pszMessage ? info.pszMessage : "";
        std::free(info.pszMessage);
        return {info.tType, text};
    }
    static std::string Take(char*& text)
    {
        std::string copy = text ? text : "<null>";
        std::free(text);
        text = nullptr;
        return copy;
    }

    std::vector<void*> m_aConnections;
};

} // namespace TARNIX::TEST
