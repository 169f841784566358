// A test converter plug-in for the import wizard: a provider whose streams, messages and
// validation follow its "name" property, and that counts its releases and what it was handed.
// It lists streams only once a stream detection has begun.
//   "demo": the streams Main > (unnamed, "/branches/dev") > Feature
//   "loop": a stream listed under itself
//   "ask":  a message the user must confirm
//   "bad":  refused by validation

#include "mce/MCEProvider.h"

#include <cwchar>
#include <string>

namespace
{

using TARNIX::MCE::CProvider;
using TARNIX::MCE::TProviderProperty;
using TARNIX::VCM::CFilePath;
using TARNIX::VCM::CString;

// Kept at file scope so that the count outlives the providers it counts. It covers the whole
// loaded library and is not reset here, so a test compares it before and after.
int g_nReleased = 0;
std::string g_strHanded; // "key=value;" for every property handed over

// GetProperties hands out just a pointer, without a count, so the row of null pointers has to stay
// last to mark the end.
const TProviderProperty kProperties[] = {
    {L"Name", L"name", L"demo", TARNIX::MCE::PROVIDER_PROPERTY_TEXT},
    {L"Password", L"pw", L"", TARNIX::MCE::PROVIDER_PROPERTY_PASSWORD},
    {L"Second password", L"pw2", L"", TARNIX::MCE::PROVIDER_PROPERTY_PASSWORD},
    {L"Fast", L"fast", L"1", TARNIX::MCE::PROVIDER_PROPERTY_BOOL},
    {nullptr, nullptr, nullptr, TARNIX::MCE::PROVIDER_PROPERTY_TEXT},
};

CFilePath PathOf(const wchar_t* text)
{
    CFilePath path;
    path.Parse(CString(text));
    return path;
}

class CCountingProvider final : public CProvider
{
public:
    CCountingProvider() { m_strProviderCode = L"count"; }

    void Destroy() override
    {
        // The counter is a global, so the value can still be read once the object has deleted
        // itself on the next line.
        ++g_nReleased;
        delete this;
    }
    // Each detection starts afresh: the streams are read from the other system here.
    unsigned int BeginStreamDetection() override
    {
        // Detections go into the same record as the properties, which shows their order: a name
        // set before a detection reads "name=demo;detect;".
        g_strHanded += "detect;";
        m_bDetecting = true;
        return 0;
    }
    unsigned int GetNextStream(TARNIX::__POSITION*& pos, TStreamInfo& stream,
                               unsigned int parentID) override
    {
        // The flag is never cleared, so one BeginStreamDetection opens the listing for the rest of
        // the object's life.
        if (!m_bDetecting)
            return 1;
        // The position is an index dressed up as a pointer and is never dereferenced: null starts
        // a listing, any other value is the row to look at next.
        const uintptr_t at = reinterpret_cast<uintptr_t>(pos);
        if (m_strName == L"loop")
        {
            // The parent asked for is ignored: each listing yields stream 9 once and then ends.
            // Since 9 is also its own parent, listing the children of 9 yields 9 again, and a
            // caller that descends without remembering ids would not finish.
            if (at > 0)
                return RESULT_NO_MORE;
            pos = reinterpret_cast<TARNIX::__POSITION*>(at + 1);
            stream = TStreamInfo(9, 9, PathOf(L"/self"), CFilePath(), L"Self");
            return 0;
        }
        struct
        {
            unsigned int id, parent;
            const wchar_t* path;
            const wchar_t* name;
        } const streams[] = {
            {1, 0, L"/main", L"Main"}, {2, 1, L"/branches/dev", L""}, {3, 2, L"/f", L"Feature"}};
        // Rows with another parent are skipped. For parent 0 the first call matches row 0 and sets
        // the position to 1; the second finds no match in rows 1 and 2 and ends. For parent 2 the
        // first call goes straight to row 2.
        for (uintptr_t i = at; i < 3; ++i)
            if (streams[i].parent == parentID)
            {
                pos = reinterpret_cast<TARNIX::__POSITION*>(i + 1);
                stream = TStreamInfo(streams[i].id, streams[i].parent, PathOf(streams[i].path),
                                     CFilePath(), streams[i].name);
                return 0;
            }
        return RESULT_NO_MORE;
    }
    unsigned int CheckSettings(CString& message) override
    {
        if (m_strName != L"ask")
            return 0;
        message = L"The other system is busy";
        return 1;
    }
    // Nothing can be imported through this provider: the steps that establish, link or prepare
    // answer 1, and the lists of changes and items end at once.
    unsigned int EstablishStreams(unsigned int&) override { return 1; }
    unsigned int ResolveStreamLinkage() override { return 1; }
    unsigned int SetStreamRoot(unsigned int, const wchar_t*) override { return 1; }
    unsigned int GetFirstChange(TChangeInfo&) override { return RESULT_NO_MORE; }
    unsigned int GetNextChange(TChangeInfo&) override { return RESULT_NO_MORE; }
    unsigned int PrepareChange(TChangeInfo&) override { return 1; }
    unsigned int GetFirstChangeItem(TChangeItemInfo&) override { return RESULT_NO_MORE; }
    unsigned int GetNextChangeItem(TChangeItemInfo&) override { return RESULT_NO_MORE; }
    unsigned int EstablishChangesets(unsigned int&) override { return 1; }
    unsigned int SetProperty(const CString& key, const CString& value) override
    {
        // The name takes effect at once, while the other keys are just recorded. Unknown keys are
        // recorded too, and repeats are kept in the order they came.
        if (key == L"name")
            m_strName = value;
        g_strHanded += std::string(key.utf8_str()) + "=" + std::string(value.utf8_str()) + ";";
        return 0;
    }
    const TProviderProperty* GetProperties() override { return kProperties; }
    bool ValidateProperty(const wchar_t* key, const CString& value, CString& message) override
    {
        if (std::wcscmp(key, L"name") == 0 && value == L"bad")
        {
            message = L"The name is not acceptable";
            return false;
        }
        return true;
    }
    bool SetTempFolder(const CString&) override { return true; }
    bool GetInitialFiles(unsigned int) override { return false; }
    void EnableLog(bool) override {}
    bool HasLog() override { return false; }
    CString GetLogPath() override { return CString(); }
    void WriteLog(const wchar_t*, ...) override {}
    unsigned int OnActionsEstablished() override { return 0; }

private:
    // Empty until SetProperty hands over a name; the default in kProperties is not applied here.
    // An empty name lists the same three streams as "demo", since GetNextStream singles out just
    // "loop".
    CString m_strName;
    bool m_bDetecting = false; // BeginStreamDetection was called
};

} // namespace

extern "C" __attribute__((visibility("default"))) void
tarnix_em_import_count_getoptions(wchar_t* name, wchar_t* displayName, unsigned int* options)
{
    std::wcscpy(name, L"count");
    std::wcscpy(displayName, L"Counting provider");
    if (options)
        *options = 0;
}

// The caller gets a new object and gives it back through Destroy, which is also what makes the
// release count.
extern "C" __attribute__((visibility("default"))) CProvider* tarnix_em_import_count_createprovider()
{
    return new CCountingProvider();
}

// For the tests, which find them in the loaded library.
extern "C" __attribute__((visibility("default"))) int tarnix_em_import_count_released()
{
    return g_nReleased;
}

// The pointer leads into g_strHanded and holds until the next property or detection is recorded,
// so a caller that wants to compare later copies the text first.
extern "C" __attribute__((visibility("default"))) const char* tarnix_em_import_count_handed()
{
    return g_strHanded.c_str();
}
