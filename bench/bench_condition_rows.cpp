// A condition shown as rows, written to its text and read back: both must grow linearly with
// the rows (BigO lines), never read the text again per row.

#include "vce/VCEConditionRows.h"
#include "vce/VCEExpressionNodes.h"

#include <benchmark/benchmark.h>

using namespace TARNIX;

namespace
{

// Builds a bracketed condition of a given number of rows and times turning it into text and back.
// Both benchmarks take their input from Rows, so equal sizes mean equal conditions, and both pass
// the row count on as N for the linear fit. The read case writes its text once before timing
// starts.
std::vector<VCE::TConditionRow> Rows(int count)
{
    std::vector<VCE::TConditionRow> rows;
    int depth = 0;
    for (int i = 0; i < count; ++i)
    {
        VCE::TConditionRow row;
        row.eLink = i % 3 == 0 ? VCE::kOperatorOR : VCE::kOperatorAND;
        VCM::CString value;
        value.Format(L"value %d", i);
        VCE::CExpressionCondition node(nullptr,
                                       new VCE::CExpressionDBField(static_cast<unsigned>(i % 40),
                                                                   VCE::IExpression::kString,
                                                                   nullptr),
                                       new VCE::CExpressionString(value), VCE::kOperatorEquals);
        row.strComparison = node.Export();
        // Brackets open on every fourth row and close two rows later.
        if (i % 4 == 0 && i + 2 < count)
        {
            // Opens only if the row two further on exists to close it: with 125 rows, row 120
            // opens and row 122 closes, while row 124 stays plain.
            row.nOpen = 1;
            ++depth;
        }
        else if (i % 4 == 2 && depth > 0)
        {
            row.nClose = 1;
            --depth;
        }
        rows.push_back(row);
    }
    // Whatever is still open closes on the last row, which keeps the brackets balanced. Needs at
    // least one row, as back() on an empty vector is undefined.
    rows.back().nClose += depth;
    return rows;
}

void WriteRows(benchmark::State& state)
{
    const auto rows = Rows(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        // A fresh text per iteration, so no write starts from the result of the one before.
        VCM::CString text;
        benchmark::DoNotOptimize(VCE::CConditionRows::Write(rows, 5, true, text));
    }
    state.SetComplexityN(state.range(0));
}

void ReadRows(benchmark::State& state)
{
    const auto rows = Rows(static_cast<int>(state.range(0)));
    VCM::CString text;
    VCE::CConditionRows::Write(rows, 5, true, text);
    for (auto _ : state)
    {
        const VCE::TConditionReading reading = VCE::CConditionRows::Read(text);
        // A reading that gave up early would look fast; this turns it into an error. It compares
        // the number of rows, not their contents.
        if (!reading.bShown || reading.aRows.size() != rows.size())
            state.SkipWithError("the rows did not read back");
        benchmark::DoNotOptimize(reading.aRows.data());
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

// Runs 125, 128, 256, 512 and 1000 rows. Naming oN fixes the fit to a line, so growth of another
// kind shows as a larger RMS instead of a different reported order.
BENCHMARK(WriteRows)->RangeMultiplier(2)->Range(125, 1000)->Complexity(benchmark::oN);
BENCHMARK(ReadRows)->RangeMultiplier(2)->Range(125, 1000)->Complexity(benchmark::oN);

BENCHMARK_MAIN();
