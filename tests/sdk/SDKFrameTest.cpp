// The call frame: the handle registry, dates, traces, record layout, the error record, bad
// handles and null out-pointers.

#include "SDKLayout.h"
#include "SDKTestFixture.h"

#include "vrm/VRMConnectDB.h"

#include <cstddef>
#include <map>

using namespace TARNIX;
using namespace TARNIX::SDK;
using namespace TARNIX::TEST;

namespace
{

// Tests what surrounds the exported calls: handle values, date conversion, trace output, record
// layout, and the answers to bad handles and null arguments. The registry test works on the
// registry functions directly and reads handles as plain numbers through this helper, while the
// trace and argument tests use the exported functions. The handle counter, the trace mask, the
// time zone and the current connection database outlive a single call, so the tests set a known
// value first, and mask and zone are put back at the end.
intptr_t Value(void* handle)
{
    return reinterpret_cast<intptr_t>(handle);
}

// Makes one map entry with the name as key and the record size and field offset as value.
// ROW(TTNXUser, tUserType) would give the key "TTNXUser.tUserType", put together from adjacent
// string literals.
#define ROW(T, f)                                                                                  \
    {                                                                                              \
#T "." #f,                                                                                 \
        {                                                                                          \
            sizeof(T), offsetof(T, f)                                                              \
        }                                                                                          \
    }
// The rows come from a header included inside the initializer, so ROW must be defined before it. A
// field listed twice would be stored once, as the map keeps one entry per key.
const std::map<std::string, std::pair<size_t, size_t>> kCxxLayout = {
#include "SDKLayoutRows.h"
};
#undef ROW

} // namespace

using SDKFrame = CSDKTest;

// Values count up from where the counter stands, skip values in use, wrap after 65535 and
// never give 0; one object keeps its value; kinds do not mix.
TEST_F(SDKFrame, RegistryValues)
{
    // Only the addresses matter, as eight distinct objects; their contents are not read.
    int objects[8];
    // The checks below name exact values, so the counter has to start from a known place and not
    // from where earlier tests left it.
    SDKSetNextHandleValue(1);
    void* first = SDKCreateOrLookupHandle(&objects[0], HANDLE_REPOS);
    EXPECT_EQ(Value(first), 1);
    // Asking again for a known object does not use up a value: the next new object still gets 2.
    EXPECT_EQ(SDKCreateOrLookupHandle(&objects[0], HANDLE_REPOS), first);
    void* second = SDKCreateOrLookupHandle(&objects[1], HANDLE_REPOS);
    EXPECT_EQ(Value(second), 2);
    EXPECT_EQ(SDKLookupHandle(second, HANDLE_REPOS), &objects[1]);
    EXPECT_EQ(SDKLookupHandle(second, static_cast<THandleKind>(9)), nullptr);
    // Deleting under another kind is refused and leaves the handle in place, which is why value 2
    // is still skipped further down.
    EXPECT_FALSE(SDKDeleteHandle(second, static_cast<THandleKind>(9)));
    EXPECT_EQ(SDKLookupHandle(reinterpret_cast<void*>(77), HANDLE_REPOS), nullptr);
    EXPECT_EQ(SDKCreateOrLookupHandle(nullptr, HANDLE_REPOS), nullptr);

    // In use: the counter back at 1 steps over 1 and 2.
    SDKSetNextHandleValue(1);
    EXPECT_EQ(Value(SDKCreateOrLookupHandle(&objects[2], HANDLE_REPOS)), 3);
    // A deleted value comes back only when the counter comes round.
    EXPECT_TRUE(SDKDeleteHandle(first, HANDLE_REPOS));
    EXPECT_FALSE(SDKDeleteHandle(first, HANDLE_REPOS));
    EXPECT_EQ(SDKLookupHandle(first, HANDLE_REPOS), nullptr);
    // Value 1 is free by now, but the counter has moved past 3, so the new object gets 4.
    EXPECT_EQ(Value(SDKCreateOrLookupHandle(&objects[3], HANDLE_REPOS)), 4);
    // 65535 is handed out, then the counter wraps to 1 (free again).
    SDKSetNextHandleValue(65535);
    void* top = SDKCreateOrLookupHandle(&objects[4], HANDLE_REPOS);
    EXPECT_EQ(Value(top), 65535);
    EXPECT_EQ(Value(SDKCreateOrLookupHandle(&objects[5], HANDLE_REPOS)), 1);
    // Create-or-lookup serves here to find each object's value again. The first object has lost
    // its handle, so it is given a new one that is deleted at once.
    for (int i = 0; i < 6; ++i)
        SDKDeleteHandle(SDKCreateOrLookupHandle(&objects[i], HANDLE_REPOS), HANDLE_REPOS);
}

// Local time both ways, against the C library, in UTC and in a zone with daylight saving.
TEST_F(SDKFrame, DatesRoundTripInLocalTime)
{
    // The zone takes effect through tzset; localtime_r is not required to read the variable
    // itself, so both calls are needed before each comparison.
    for (const char* zone : {"UTC", "Europe/Berlin"})
    {
        SCOPED_TRACE(zone);
        ::setenv("TZ", zone, 1);
        ::tzset();
        // In Berlin, 1711846799 is 01:59:59 and the next second is 03:00:00, when summer time
        // begins. 1729994400 is 03:00:00 on the day it ends, just past the repeated hour, so the
        // local time leads back to one timestamp only.
        for (long seconds : {1L, 86399L, 1711846799L, 1711846800L, 1729994400L, 1700000000L})
        {
            SCOPED_TRACE(seconds);
            TTNXDateTime date{};
            ConvertTimestampToDateTime(VCM::CTimestamp(seconds, 0), &date);
            const time_t t = seconds;
            std::tm local{};
            ::localtime_r(&t, &local);
            // The C library counts years from 1900 and months from 0, while the record holds the
            // calendar year and months from 1.
            EXPECT_EQ(date.nYear, static_cast<uint32_t>(local.tm_year + 1900));
            EXPECT_EQ(date.nMonth, static_cast<uint32_t>(local.tm_mon + 1));
            EXPECT_EQ(date.nDay, static_cast<uint32_t>(local.tm_mday));
            EXPECT_EQ(date.nHour, static_cast<uint32_t>(local.tm_hour));
            EXPECT_EQ(date.nMinute, static_cast<uint32_t>(local.tm_min));
            EXPECT_EQ(date.nSecond, static_cast<uint32_t>(local.tm_sec));
            EXPECT_EQ(ConvertDateTimeToTimestamp(date).GetUTC(), seconds);
        }
    }
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    TTNXDateTime zero{};
    // A zero timestamp means no date and must give zeros in all fields, not 1 January 1970; the
    // loop above therefore starts at 1.
    ConvertTimestampToDateTime(VCM::CTimestamp(), &zero);
    EXPECT_EQ(zero.nYear + zero.nMonth + zero.nDay + zero.nHour + zero.nMinute + zero.nSecond, 0u);
    // Month 13 gives the zero timestamp and is not carried over into January 2021, as mktime would
    // do.
    TTNXDateTime month13{2020, 13, 1, 0, 0, 0};
    EXPECT_TRUE(ConvertDateTimeToTimestamp(month13).IsZero());
}

// Type-2 traces exactly as written with mask 2, nothing with mask 0; no trace shows a
// password.
TEST_F(SDKFrame, TracesByMask)
{
    // Any address that is not a handle will do, since only the trace output is looked at.
    char fakeHandle = 0;
    {
        CCaptureStdout capture;
        TNX_IsConnected(&fakeHandle);
        EXPECT_EQ(capture.Text(), "");
    }
    TNX_SetTraceMask(2);
    CCaptureStdout capture;
    TTNXExceptionInfo info{};
    // This call has to come first after the capture starts, because its trace is expected at
    // position 0 of the text.
    TNX_GetErrorStatus(nullptr, &info);
    void* connection = TNX_CreateConnection("srv", 7, 0, "u", "topsecret", 0);
    TNX_DestroyConnection(connection);
    TNX_SetTraceMask(0);
    const std::string text = capture.Text();
    // The address of the record changes from run to run, so the expected line is built here; the
    // null handle appears as 0x0.
    std::ostringstream expected;
    expected << "traceSDK: TNX_GetErrorStatus(0x0,0x" << std::hex
             << reinterpret_cast<uintptr_t>(&info) << ")\n";
    EXPECT_EQ(text.find(expected.str()), 0u) << text;
    EXPECT_NE(text.find("traceSDK: TNX_CreateConnection('srv',7...)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("traceSDK:   returns 0x"), std::string::npos) << text;
    // This would show up if the prefix were written both by hand and by the pointer formatting.
    EXPECT_EQ(text.find("0x0x"), std::string::npos) << text;
    EXPECT_NE(text.find("traceSDK: TNX_DestroyConnection(0x"), std::string::npos) << text;
    // The password was passed to TNX_CreateConnection, whose trace breaks off after the port.
    EXPECT_EQ(text.find("topsecret"), std::string::npos);
}

// The C compiler lays every record out as the C++ compiler does.
TEST(SDKLayout, SameInCAndCxx)
{
    size_t count = 0;
    const TTNXLayoutRow* rows = tnxtest_c_layout(&count);
    // A different number of rows stops the test here; a field with a different name is caught by
    // the lookup in the loop.
    ASSERT_EQ(count, kCxxLayout.size());
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(rows[i].pszField);
        const auto cxx = kCxxLayout.find(rows[i].pszField);
        ASSERT_NE(cxx, kCxxLayout.end());
        EXPECT_EQ(rows[i].nSize, cxx->second.first);
        EXPECT_EQ(rows[i].nOffset, cxx->second.second);
    }
    // The group ids are 16 values of 4 bytes, and the user type must follow 64 bytes after their
    // start with no padding between.
    static_assert(offsetof(TTNXUser, anGroupId) + 16 * 4 == offsetof(TTNXUser, tUserType));
}

// Null, foreign and destroyed handles give the failure value; null out-pointers give 12.
TEST_F(SDKFrame, BadHandlesAndNullOutPointers)
{
    int foreign = 0;
    // The pointer is kept after the connection is gone; it must get the same answers as null and
    // as an address that was never a handle.
    void* destroyed = TNX_CreateConnection("srv", 2010, 0, "u", "p", 0);
    ASSERT_NE(destroyed, nullptr);
    TNX_DestroyConnection(destroyed);
    for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(&foreign), destroyed})
    {
        TTNXExceptionInfo info{};
        EXPECT_EQ(TNX_GetErrorStatus(bad, &info), tnxFailure);
        EXPECT_EQ(TNX_IsConnected(bad), tnxFailure);
        EXPECT_EQ(TNX_ConnectToServer(bad, nullptr), tnxFailure);
        unsigned int position = 0;
        TTNXUser user{};
        EXPECT_EQ(TNX_GetFirstUser(bad, &position, &user), tnxFailure);
        // On failure the record holds no string, so the caller has nothing to free.
        EXPECT_EQ(user.pszUserName, nullptr);
        TTNXSysEvent event{};
        EXPECT_EQ(TNX_WaitForSysEvent(bad, &event), tnxFailure);
        EXPECT_EQ(TNX_WakeUpSysEvents(bad), tnxFailure);
        EXPECT_EQ(TNX_EnableClientMessageEvents(bad, 1), tnxFailure);
        // These two return nothing, so the test asks only that they come back from a bad handle.
        TNX_DisconnectFromServer(bad);
        TNX_DestroyConnection(bad);
    }
    // This handle is valid but was never connected. The null pointers below still give
    // tnxInvalidArgument and not tnxNotConnected, so the arguments are checked before the
    // connection state.
    void* connection = TNX_CreateConnection("srv", 2010, 0, "u", "p", 0);
    m_aConnections.push_back(connection);
    unsigned int position = 0;
    int count = 0;
    EXPECT_EQ(TNX_GetErrorStatus(connection, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFirstUser(connection, nullptr, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFirstUser(connection, &position, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetUserCount(connection, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFirstPolicy(connection, 1, nullptr, &position), tnxInvalidArgument);
    EXPECT_EQ(TNX_WaitForSysEvent(connection, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetNextClientMessageEvent(connection, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFirstConnection(nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetClientConnectionCount(connection, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetConnectionExtHandle(connection, nullptr), tnxInvalidArgument);
    EXPECT_EQ(TNX_GetFileTypeCount(connection, 0, nullptr), tnxInvalidArgument);
    // Not connected: the record functions say so (count functions 2).
    TTNXGroup group{};
    EXPECT_EQ(TNX_GetFirstGroup(connection, &position, &group), tnxNotConnected);
    EXPECT_EQ(TNX_GetGroupCount(connection, &count), tnxFailure);
    EXPECT_EQ(TNX_IsConnected(connection), tnxFailure);
    TTNXExceptionInfo info{};
    // None of the refused calls above has left an error: an empty record answers tnxNoItem with
    // kind 0 and no message.
    EXPECT_EQ(TNX_GetErrorStatus(connection, &info), tnxNoItem);
    EXPECT_EQ(info.tType, 0u);
    EXPECT_EQ(info.pszMessage, nullptr);
}

// The plug-in folder is set once and read back; closing its database makes the hidden
// application's database current again.
TEST_F(SDKFrame, PluginFolderAndDatabase)
{
    VRM::CConnectDB* plugin = VRM::CConnectDB::GetDB();
    ASSERT_NE(plugin, nullptr);
    // The folder is already set at this point, so this call changes neither the path read back
    // below nor the current database.
    TNXSERVER_SetPluginPath("/elsewhere");
    char* path = nullptr;
    TNXSERVER_GetPluginPath(nullptr, &path);
    EXPECT_EQ(Take(path), m_tHome.Path());
    EXPECT_EQ(VRM::CConnectDB::GetDB(), plugin);
    TNXSERVER_ClosedownPlugins();
    VRM::CConnectDB* own = VRM::CConnectDB::GetDB();
    EXPECT_NE(own, nullptr);
    EXPECT_NE(own, plugin);
    // After the closedown a folder can be set again, and the current database changes away from
    // the application's own.
    TNXSERVER_SetPluginPath(m_tHome.Path().c_str());
    EXPECT_NE(VRM::CConnectDB::GetDB(), own);
    // Starting from a non-null pointer shows that the failing call clears it.
    void* out = &path;
    EXPECT_EQ(TNXSERVER_GetPluginConnection(4, &out), tnxFailure);
    EXPECT_EQ(out, nullptr);
}
