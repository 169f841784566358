#include "vrm/VRMConnectionProxyBase.h"

#include "common/TestConnectionProxy.h"
#include "common/TestTempDir.h"
#include "vcm/VCMException.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

using TARNIX::EBaseException;
using TARNIX::TEST::CTestConnectionProxy;
using TARNIX::VCM::CSmartString;
using TARNIX::VCM::CString;
using TARNIX::VRM::IConnectionProxyBase;
using TShown = CTestConnectionProxy::TShown;

namespace
{

const char kMessages[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<Messages>\n"
                         "<Info>\n"
                         "  <Message ID=\"I0001\">File %1 in %2</Message>\n"
                         "  <Message ID=\"I0002\">odd %9 and %% and %3%4 end%</Message>\n"
                         "  <Message ID=\"I0059\">Change %1 accepted</Message>\n"
                         "</Info>\n"
                         "<Warning>\n"
                         "  <Message ID=\"W0003\">careful with %1</Message>\n"
                         "  <Message ID=\"W0232\">Change %1 rejected</Message>\n"
                         "</Warning>\n"
                         "<Error><Message ID=\"E0004\">failed %1</Message></Error>\n"
                         "<Fatal><Message ID=\"E0005\">fatal %1</Message></Fatal>\n"
                         "<Ntf><Message ID=\"N0006\">notice %1</Message></Ntf>\n"
                         "</Messages>\n";

constexpr unsigned int kError = 0x80000000;
constexpr unsigned int kNotify = 0xC0000000;

class CFailure : public EBaseException
{
public:
    CString GetErrorMessage() const override { return L"disk 100% full"; }
};

// A message table of the test's own in a temporary folder, made the process-wide one.
class VRMConnectionProxyBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_tDir.WriteFile("client-msgs.xml", kMessages);
        // A plain folder, as callers name it.
        IConnectionProxyBase::ResetMessageTable(CString(m_tDir.Path().c_str(), wxConvUTF8));
    }

    TARNIX::TEST::CTempDir m_tDir; // holds client-msgs.xml
    CTestConnectionProxy m_oProxy; // records what is shown
};

} // namespace

// Placeholders are filled in once, left to right: arguments are never read again, other
// placeholders vanish with the character after them, "%" left in arguments is shown as "_"
// (never as a format), and control characters of arguments (names may hold them) are shown
// escaped, so that a message stays one line that says what the name holds.
TEST_F(VRMConnectionProxyBase, MessageTextsAndPlaceholders)
{
    const struct
    {
        unsigned int id;
        const wchar_t* a1;
        const wchar_t* a2;
        const wchar_t* parsed; // ParseMsgTxt
        const wchar_t* shown;  // ReportMessage
    } cases[] = {
        {1, L"a.txt", L"/src", L"I0001 - File a.txt in /src", L"I0001 - File a.txt in /src"},
        {1, L"%2", L"x", L"I0001 - File %2 in x", L"I0001 - File _2 in x"},
        {1, L"100%", L"%s%n", L"I0001 - File 100% in %s%n", L"I0001 - File 100_ in _s_n"},
        {2, L"a", L"b", L"I0002 - odd  and  and  end", L"I0002 - odd  and  and  end"},
        {1, L"a\nb.txt", L"/s\rc\t", L"I0001 - File a\\nb.txt in /s\\rc\\t",
         L"I0001 - File a\\nb.txt in /s\\rc\\t"},
        {1, L"\x1b[2J\x7f", L"\x01", L"I0001 - File \\x1b[2J\\x7f in \\x01",
         L"I0001 - File \\x1b[2J\\x7f in \\x01"},
        // A message the table lacks: no text to parse, but the user still sees its
        // identifier and its arguments.
        {7, L"a", L"b", L"", L"I0007 - (no text for this message) a, b"},
        {7, L"", L"", L"", L"I0007 - (no text for this message)"},
        {7, L"", L"50%", L"", L"I0007 - (no text for this message) , 50_"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.parsed);
        EXPECT_EQ(IConnectionProxyBase::ParseMsgTxt(c.id, c.a1, c.a2, L"", L""), c.parsed);
        m_oProxy.m_aMessages.clear();
        m_oProxy.ReportMessage(c.id, c.a1, c.a2);
        if (!c.shown)
        {
            EXPECT_TRUE(m_oProxy.m_aMessages.empty());
            continue;
        }
        ASSERT_EQ(m_oProxy.m_aMessages.size(), 1u);
        EXPECT_EQ(m_oProxy.m_aMessages[0].m_strText, c.shown);
    }
}

// Each message type reaches its display operation; a fatal message is an error, and an
// exception report leaves notifications out and appends the exception's own text.
TEST_F(VRMConnectionProxyBase, MessagesReachTheDisplayOfTheirType)
{
    m_oProxy.ReportMessage(1, L"f", L"d");
    m_oProxy.ReportMessage(0x40000000 + 3, L"it");
    m_oProxy.ReportMessage(kError + 4, CSmartString(12));
    m_oProxy.ReportMessage(kError + 5, L"x");
    m_oProxy.ReportMessage(kNotify + 6, L"y");
    const TShown expected[] = {CTestConnectionProxy::SHOWN_INFO,
                               CTestConnectionProxy::SHOWN_WARNING,
                               CTestConnectionProxy::SHOWN_ERROR, CTestConnectionProxy::SHOWN_ERROR,
                               CTestConnectionProxy::SHOWN_NOTIFICATION};
    ASSERT_EQ(m_oProxy.m_aMessages.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(m_oProxy.m_aMessages[i].m_eShown, expected[i]) << i;
    EXPECT_EQ(m_oProxy.m_aMessages[2].m_strText, L"E0004 - failed 12");

    // Texts given to the formatted displays show their control characters escaped too.
    m_oProxy.m_aMessages.clear();
    m_oProxy.DisplayWarningMsg(L"Unable to add '%s' (%s, %d)", CString(L"a\nb.txt"), L"\tx", 7);
    ASSERT_EQ(m_oProxy.m_aMessages.size(), 1u);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_strText, L"Unable to add 'a\\nb.txt' (\\tx, 7)");

    m_oProxy.m_aMessages.clear();
    CFailure failure;
    m_oProxy.ReportException(failure, kError + 4, L"to write");
    m_oProxy.ReportException(failure, kNotify + 6, L"z");
    m_oProxy.ReportException(failure, 99, L"z");
    m_oProxy.ReportException(failure, kError + 98);
    ASSERT_EQ(m_oProxy.m_aMessages.size(), 3u);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_eShown, CTestConnectionProxy::SHOWN_ERROR);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_strText, L"E0004 - failed to write disk 100_ full");
    // Ids the table lacks are shown at the level of their class letter.
    EXPECT_EQ(m_oProxy.m_aMessages[1].m_eShown, CTestConnectionProxy::SHOWN_INFO);
    EXPECT_EQ(m_oProxy.m_aMessages[1].m_strText,
              L"I0099 - (no text for this message) z disk 100_ full");
    EXPECT_EQ(m_oProxy.m_aMessages[2].m_eShown, CTestConnectionProxy::SHOWN_ERROR);
    EXPECT_EQ(m_oProxy.m_aMessages[2].m_strText,
              L"E0098 - (no text for this message) disk 100_ full");
    m_oProxy.m_aMessages.clear();
    m_oProxy.ReportMessage(0x40000000 + 97, L"w");
    m_oProxy.ReportMessage(kNotify + 96, L"n");
    ASSERT_EQ(m_oProxy.m_aMessages.size(), 2u);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_eShown, CTestConnectionProxy::SHOWN_WARNING);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_strText, L"W0097 - (no text for this message) w");
    EXPECT_EQ(m_oProxy.m_aMessages[1].m_eShown, CTestConnectionProxy::SHOWN_NOTIFICATION);
}

// A change is reported once, whether accepted or rejected first.
TEST_F(VRMConnectionProxyBase, ChangeNotesOncePerKey)
{
    m_oProxy.NotifyChangeAccepted(L"CS 12", L"k12");
    m_oProxy.NotifyChangeAccepted(L"CS 12", L"k12");
    m_oProxy.NotifyChangeRejected(L"CS 12", L"k12");
    m_oProxy.NotifyChangeRejected(L"CS 13", L"k13");
    ASSERT_EQ(m_oProxy.m_aMessages.size(), 2u);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_strText, L"I0059 - Change CS 12 accepted");
    EXPECT_EQ(m_oProxy.m_aMessages[1].m_eShown, CTestConnectionProxy::SHOWN_WARNING);
    EXPECT_EQ(m_oProxy.m_aMessages[1].m_strText, L"W0232 - Change CS 13 rejected");
}

// Free-text messages take their values with their types, and a value's "%" is no format; a
// text given without values (often made of a path already) is shown as it stands.
TEST_F(VRMConnectionProxyBase, DisplayFormsFormatValues)
{
    m_oProxy.DisplayErrorMsg(L"%s has %d items", L"%s%s%n", 3);
    m_oProxy.DisplayInfoMsg(L"plain 100%");
    m_oProxy.DoDisplayWarningMsgA("%s: %d", "narrow", 5);
    m_oProxy.DisplayWarningMsg(CString().Format(L"Failed to revert file '%s'.", L"/w/a%s%n%d.txt"));
    ASSERT_EQ(m_oProxy.m_aMessages.size(), 4u);
    EXPECT_EQ(m_oProxy.m_aMessages[0].m_strText, L"%s%s%n has 3 items");
    EXPECT_EQ(m_oProxy.m_aMessages[1].m_strText, L"plain 100%");
    EXPECT_EQ(m_oProxy.m_aMessages[2].m_strText, L"narrow: 5");
    EXPECT_EQ(m_oProxy.m_aMessages[3].m_strText, L"Failed to revert file '/w/a%s%n%d.txt'.");
}

// The method-call count never drops below 0, and a clone carries the count and the noted
// changes but none of the records.
TEST_F(VRMConnectionProxyBase, MethodCallCountAndClone)
{
    m_oProxy.EndMethodCall();
    EXPECT_EQ(m_oProxy.MethodCallCount(), 0u);
    m_oProxy.BeginMethodCall();
    m_oProxy.BeginMethodCall();
    m_oProxy.EndMethodCall();
    EXPECT_EQ(m_oProxy.MethodCallCount(), 1u);

    m_oProxy.NotifyChangeAccepted(L"CS 1", L"k1");
    std::unique_ptr<IConnectionProxyBase> clone(m_oProxy.Clone());
    auto* copy = static_cast<CTestConnectionProxy*>(clone.get());
    EXPECT_TRUE(copy->IsClone());
    EXPECT_FALSE(m_oProxy.IsClone());
    EXPECT_EQ(copy->MethodCallCount(), 1u);
    EXPECT_TRUE(copy->m_aMessages.empty());
    copy->NotifyChangeRejected(L"CS 1", L"k1");
    EXPECT_TRUE(copy->m_aMessages.empty());
    EXPECT_FALSE(m_oProxy.WorkOnline());
}

namespace
{

// Whether proxy.IsServerVersionAtLeast(args...) compiles for a proxy of type TProxy.
template <class TProxy, class TArgs, class = void>
struct TVersionCallCompiles : std::false_type
{
};
template <class TProxy, class... Args>
struct TVersionCallCompiles<
    TProxy, std::tuple<Args...>,
    std::void_t<decltype(std::declval<TProxy&>().IsServerVersionAtLeast(std::declval<Args>()...))>>
    : std::true_type
{
};

template <class TProxy>
constexpr bool kVersionCallsAreChecked =
    // Three numbers are a version, never two numbers and a connect flag.
    !TVersionCallCompiles<TProxy, std::tuple<int, int, int>>::value &&
    !TVersionCallCompiles<TProxy, std::tuple<int, int, unsigned>>::value &&
    !TVersionCallCompiles<TProxy, std::tuple<int, int, int, int>>::value &&
    // The flag itself is a bool, as every caller writes it.
    TVersionCallCompiles<TProxy, std::tuple<int, int, bool>>::value &&
    TVersionCallCompiles<TProxy, std::tuple<int, int, int, bool>>::value;

// Through the interface and through an implementation alike.
static_assert(kVersionCallsAreChecked<IConnectionProxyBase>);
static_assert(kVersionCallsAreChecked<CTestConnectionProxy>);

// Records which form of the version test was called, with what.
class CVersionProxy : public CTestConnectionProxy
{
public:
    bool IsServerVersionAtLeast(int major, int minor, TARNIX::VRM::TConnectFlag connect) override
    {
        m_strCall = std::to_string(major) + "." + std::to_string(minor) +
                    (connect ? " connect" : " offline");
        return true;
    }
    bool IsServerVersionAtLeast(int major, int minor, int patch,
                                TARNIX::VRM::TConnectFlag connect) override
    {
        m_strCall = std::to_string(major) + "." + std::to_string(minor) + "." +
                    std::to_string(patch) + (connect ? " connect" : " offline");
        return false;
    }
    std::string m_strCall; // the last call
};

} // namespace

// Callers' bool flags keep their meaning and reach the form they name.
TEST(VRMConnectionProxyBaseVersion, FlagReachesTheFormCalled)
{
    CVersionProxy proxy;
    IConnectionProxyBase& base = proxy;
    EXPECT_TRUE(base.IsServerVersionAtLeast(2012, 2, true));
    EXPECT_EQ(proxy.m_strCall, "2012.2 connect");
    EXPECT_FALSE(base.IsServerVersionAtLeast(2010, 1, 4, true));
    EXPECT_EQ(proxy.m_strCall, "2010.1.4 connect");
    EXPECT_FALSE(base.IsServerVersionAtLeast(2007, 2, 0, false));
    EXPECT_EQ(proxy.m_strCall, "2007.2.0 offline");
    EXPECT_TRUE(proxy.IsServerVersionAtLeast(2006, 4, false));
    EXPECT_EQ(proxy.m_strCall, "2006.4 offline");
}

// The report hook receives each reported text after it was shown, exceptions included; what
// is not shown never reaches it, and a cleared hook receives nothing more.
TEST_F(VRMConnectionProxyBase, ReportHookReceivesEveryShownReport)
{
    struct TSeen
    {
        std::vector<std::wstring> texts;
        size_t shownBefore = 0; // messages shown when the hook was last called
        CTestConnectionProxy* proxy = nullptr;
    } seen;
    seen.proxy = &m_oProxy;
    m_oProxy.SetReportHook(
        [](const CString& text, void* context)
        {
            auto* s = static_cast<TSeen*>(context);
            s->texts.push_back(text.ToStdWstring());
            s->shownBefore = s->proxy->m_aMessages.size();
        },
        &seen);
    m_oProxy.ReportMessage(1, L"f", L"100%");
    EXPECT_EQ(seen.shownBefore, 1u);
    CFailure failure;
    m_oProxy.ReportException(failure, kError + 4, L"to write");
    m_oProxy.ReportMessage(7, L"unknown");
    ASSERT_EQ(seen.texts.size(), 3u);
    EXPECT_EQ(seen.texts[0], L"I0001 - File f in 100_");
    EXPECT_EQ(seen.texts[1], L"E0004 - failed to write disk 100_ full");
    EXPECT_EQ(seen.texts[2], L"I0007 - (no text for this message) unknown");

    m_oProxy.SetReportHook(nullptr, &seen);
    EXPECT_EQ(m_oProxy.GetReportHookContext(), nullptr);
    m_oProxy.ReportMessage(1, L"a", L"b");
    EXPECT_EQ(seen.texts.size(), 3u);
}
