#pragma once

// A connection database of the test's own: the user's home and configuration folders point at
// a temporary folder (so the client options and the default location are the test's), and the
// database is opened on SQLite at a path inside it.

#include "common/TestTempHome.h"
#include "vcm/VCMFilePath.h"
#include "vdb/VDBIterator.h"
#include "vrm/VRMConnectDB.h"

#include <wx/log.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace TARNIX::TEST
{

// Collects what is logged, so a test can see which failure was reported and that no
// password went with it.
class CLogRecorder : public wxLog
{
public:
    CLogRecorder() : m_pPrevious(wxLog::SetActiveTarget(this)) {}
    ~CLogRecorder() override { wxLog::SetActiveTarget(m_pPrevious); }

    std::wstring m_strText; // every message, one per line

protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override
    {
        m_strText += text.ToStdWstring() + L"\n";
    }

private:
    wxLog* m_pPrevious; // restored at the end
};

class CConnectDBTest : public CTempHomeTest
{
protected:
    void TearDown() override
    {
        m_pConnectDB.reset();
        CTempHomeTest::TearDown();
    }

    static VCM::CString Wide(const std::string& text)
    {
        return VCM::CString(text.c_str(), wxConvUTF8);
    }
    static VCM::CFilePath PathOf(const std::string& text)
    {
        VCM::CFilePath path;
        path.Parse(Wide(text));
        return path;
    }
    // The permission bits of a file or folder; -1 when it does not exist.
    static int ModeOf(const std::string& path)
    {
        struct stat info;
        if (::stat(path.c_str(), &info) != 0)
            return -1;
        return static_cast<int>(info.st_mode & 07777);
    }

    // Rows of a table of the connection database, walked by index 0 outside a transaction.
    template <typename TRow>
    static int CountRows(VDB::CTable& table)
    {
        TRow row;
        int rows = 0;
        VDB::CIterator<TRow> it(&table, 0, nullptr);
        for (bool found = it.GetFirst(&row); found; found = it.GetNext(&row))
            ++rows;
        return rows;
    }

    // The process-wide connection database at base (no extension), or at the default
    // location for an empty text.
    VRM::CConnectDB& MakeConnectDB(const std::string& base)
    {
        m_pConnectDB.reset();
        m_pConnectDB =
            std::make_unique<VRM::CConnectDB>(base.empty() ? VCM::CFilePath() : PathOf(base));
        return *m_pConnectDB;
    }
    // The usual one: "<home>/db/connections".
    VRM::CConnectDB& MakeConnectDB() { return MakeConnectDB(DBBase()); }
    std::string DBBase() const { return m_tHome.Sub("db/connections"); }

    std::unique_ptr<VRM::CConnectDB> m_pConnectDB; // the process-wide instance while set
};

} // namespace TARNIX::TEST
