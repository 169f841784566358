// Stored conditions arrive from the server and are shown as rows of comparisons: any text must
// give rows or be reported as not shown, never crash, and in time linear in its length; every
// text the rows write must read back as the same rows. The second half of the input also
// builds rows of its own, which must survive writing and reading.
#include "vce/VCEConditionRows.h"
#include "vce/VCEExpressionNodes.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace TARNIX::VCE;
using TARNIX::VCM::CString;

namespace
{

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckRoundTrip(const std::vector<TConditionRow>& rows, unsigned int typeID)
{
    CString text;
    if (!CConditionRows::Write(rows, typeID, true, text))
        return;
    const TConditionReading again = CConditionRows::Read(text);
    Check(again.bShown && again.aRows.size() == rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        Check(again.aRows[i].nOpen == rows[i].nOpen && again.aRows[i].nClose == rows[i].nClose);
        Check(again.aRows[i].strComparison == rows[i].strComparison);
        Check(i == 0 || again.aRows[i].eLink == rows[i].eLink);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 64 * 1024)
        return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CString text(bytes.c_str(), wxConvUTF8);
    if (text.IsEmpty() && !bytes.empty())
        text = CString(bytes.c_str(), wxConvISO8859_1);

    const TConditionReading reading = CConditionRows::Read(text);
    Check(reading.bShown || reading.aRows.empty());
    if (reading.bShown && !reading.aRows.empty())
        CheckRoundTrip(reading.aRows, 3);

    // Rows from the bytes: per byte a link, brackets and one of a few comparisons.
    std::vector<TConditionRow> rows;
    for (size_t i = 0; i < size && rows.size() < 64; ++i)
    {
        const uint8_t b = data[i];
        TConditionRow row;
        row.eLink = (b & 1) ? kOperatorOR : kOperatorAND;
        row.nOpen = (b >> 1) & 3;
        row.nClose = (b >> 3) & 3;
        CString value;
        value.Format(L"v%u", static_cast<unsigned>(b));
        CExpressionCondition node(nullptr,
                                  new CExpressionDBField(b >> 5, IExpression::kString, nullptr),
                                  new CExpressionString(value), static_cast<TOperatorType>(b % 7));
        row.strComparison = node.Export();
        rows.push_back(row);
    }
    CheckRoundTrip(rows, 5);
    return 0;
}
