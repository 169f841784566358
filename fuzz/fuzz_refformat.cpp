// Reference formats and file-type filters come from the server: any text must interpret
// without a crash or an unbounded result.
#include <cstddef>
#include <cstdint>
#include <ctime>

#include "vcm/VCMFilePath.h"
#include "vdb/VDBMIMETable.h"
#include "vdb/VDBReposConfig.h"
#include "vdb/VDBServerTables.h"

using namespace TARNIX;

// Widens the input into one text and hands it in turn to the change ID generator, the issue
// reference format and the MIME filters. Results are dropped, so only a crash or a hang fails a
// run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VCM::CString text;
    // A zero byte becomes '?', so the text keeps one character per input byte and holds no early
    // terminator.
    for (size_t i = 0; i < size; ++i)
        text += static_cast<wchar_t>(data[i] == 0 ? L'?' : data[i]);
    std::tm day{};
    // Years count from 1900 and months from 0: this is 2 March 2012, fixed so that an input
    // replays identically.
    day.tm_year = 112;
    day.tm_mon = 2;
    day.tm_mday = 2;

    VDB::TReposConfigRecord config;
    config.GenerateChangeID(text, L"", L"c", 1, L"s", L"S", 7, L"p", L"v", &day);
    // Again with a null day, as the date is passed by pointer.
    config.GenerateChangeID(text, L"u", L"c", 2, L"s", L"S", 7, L"p", L"v", nullptr);

    VDB::TIssueTypeRecord type;
    type.IssueRefFormat = text;
    VDB::TIssueTypeReposRecord counters;
    VDB::CIterator<VDB::TIssueFieldRecord> closed;
    counters.GetNewIssueRef(type, L"u", L"c", 1, 3, VCM::CProperties(), closed, &day);

    VDB::TMimeRecordHelper mime;
    mime.Filters = text;
    VCM::CFilePath path;
    path.Parse(L"/w/src/main.c");
    mime.IsValidFilter(path);
    mime.GetFilterPrecedence();
    return 0;
}
