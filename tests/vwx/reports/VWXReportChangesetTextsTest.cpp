// The parameter texts of the changeset reports, both ways: the documented examples, the
// readings of odd texts, what is dropped (keys no row has, references that are no user) and
// a seeded property test that write, read, write gives one text.

#include "vwxreports/VWXReportChangesetTexts.h"
#include "vdb/VDBReportParamDtls.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace TARNIX::TEST
{
namespace
{

using namespace TARNIX::VWX;

constexpr uint32_t kChangeID = 0x400, kUser = 0x2000, kDate = 0x40, kDescription = 0x4000,
                   kFiles = 0x10000, kStream = 0x800;

std::string Utf8(const VCM::CString& text)
{
    return std::string(text.utf8_str());
}

TEST(ReportChangesetTextsTest, DefaultColumnsPerType)
{
    const std::vector<uint32_t> plain{kChangeID, kUser, kDate, kDescription};
    const std::vector<uint32_t> items{kChangeID, kDescription, kFiles};
    EXPECT_EQ(DefaultChangesetColumns(256), plain);
    EXPECT_EQ(DefaultChangesetColumns(1024), plain);
    for (unsigned int type : {512u, 2048u, 8192u})
        EXPECT_EQ(DefaultChangesetColumns(type), items) << type;
    EXPECT_EQ(DefaultChangesetColumns(4096), (std::vector<uint32_t>{kChangeID, kDescription}));
}

TEST(ReportChangesetTextsTest, TheExamplesBothWays)
{
    EXPECT_EQ("[changeid,user,date,description]",
              Utf8(WriteChangesetColumns({kChangeID, kUser, kDate, kDescription})));
    EXPECT_EQ("[]", Utf8(WriteChangesetColumns({})));
    EXPECT_EQ("[changeid,user,date,description];[user-12,user-40]",
              Utf8(WriteUserChangesetParams({kChangeID, kUser, kDate, kDescription}, {12, 40})));
    EXPECT_EQ("[changeid];[]", Utf8(WriteUserChangesetParams({kChangeID}, {})));
    EXPECT_EQ("12,15,[changeid,description]",
              Utf8(WriteRlsNoteChangesetParams(12, 15, {kChangeID, kDescription})));

    const VCM::CString user = L"[changeid,user,date,description];[user-12,user-40]";
    EXPECT_EQ(ReadChangesetColumns(user),
              (std::vector<uint32_t>{kChangeID, kUser, kDate, kDescription}));
    EXPECT_EQ(ReadChangesetUsers(user), (std::vector<unsigned int>{12, 40}));
    EXPECT_EQ(ReadChangesetColumns(L"12,15,[changeid,description]"),
              (std::vector<uint32_t>{kChangeID, kDescription}));
}

TEST(ReportChangesetTextsTest, OddTextsReadAsTheyMust)
{
    const std::pair<const wchar_t*, std::vector<uint32_t>> cases[] = {
        {L"[changeid,,user]", {kChangeID, kUser}},
        {L"[]", {}},
        {L"changeid,user", {}},
        {L"[changeid,changeid]", {kChangeID, kChangeID}},
        {L"[changeid,nosuchkey,stream]", {kChangeID, kStream}},
        {L"[ChangeID]", {}},
        {L"[changeid", {}},
        {L"", {}},
        {L"]changeid[user]", {kUser}},
    };
    for (const auto& [text, columns] : cases)
        EXPECT_EQ(ReadChangesetColumns(text), columns) << Utf8(text);
    const std::pair<const wchar_t*, std::vector<unsigned int>> users[] = {
        {L"[];[user-1,group-2,user-x,user-3]", {1, 3}},
        {L"[];[]", {}},
        {L"[changeid]", {}},
        {L"[];[user-99999999999]", {}},
        {L"[];[user-7", {}},
    };
    for (const auto& [text, ids] : users)
        EXPECT_EQ(ReadChangesetUsers(text), ids) << Utf8(text);
}

TEST(ReportChangesetTextsTest, TheDialogOffersWhatTheTypeSupportsAndIsNotThere)
{
    const std::vector<uint32_t> release = OfferedChangesetColumns(4096, {});
    for (uint32_t absent : {kStream, 0x1000u, kFiles, 0x20000u})
        EXPECT_EQ(std::count(release.begin(), release.end(), absent), 0) << absent;
    const std::vector<uint32_t> items = OfferedChangesetColumns(512, {kChangeID});
    EXPECT_EQ(std::count(items.begin(), items.end(), kChangeID), 0);
    for (uint32_t present : {kStream, 0x1000u, kFiles, 0x100000u})
        EXPECT_EQ(std::count(items.begin(), items.end(), present), 1) << present;
}

TEST(ReportChangesetTextsTest, WriteReadWriteGivesOneText)
{
    std::vector<uint32_t> bits;
    for (const VDB::TReportParamDtls* row = VDB::s_atReportParamDtls;
         row->nColumn != VDB::kReportParamEnd; ++row)
        bits.push_back(row->nColumn);
    std::mt19937 random(20261229);
    for (int round = 0; round < 300; ++round)
    {
        std::vector<uint32_t> columns(random() % 8);
        for (uint32_t& column : columns)
            column = bits[random() % bits.size()];
        std::vector<unsigned int> users(random() % 5);
        for (unsigned int& user : users)
            user = static_cast<unsigned int>(random());
        const VCM::CString text = WriteUserChangesetParams(columns, users);
        EXPECT_EQ(ReadChangesetColumns(text), columns);
        EXPECT_EQ(ReadChangesetUsers(text), users);
        EXPECT_EQ(Utf8(text), Utf8(WriteUserChangesetParams(ReadChangesetColumns(text),
                                                            ReadChangesetUsers(text))));
        const VCM::CString notes = WriteRlsNoteChangesetParams(random(), random(), columns);
        EXPECT_EQ(ReadChangesetColumns(notes), columns);
    }
}

} // namespace
} // namespace TARNIX::TEST
