// Reading condition texts as the server sends them, and as a hostile or broken one might: a
// group nested as deep as a text may be read (well formed), and the same levels left open.
// Each level reads its own part of the text, so both grow with the square of the levels (BigO
// lines); an open level must cost no more than a closed one, never the cube. Writing a tree
// back out copies each character once, so it grows with the levels alone.

#include "vce/VCEExpressionFactory.h"

#include <benchmark/benchmark.h>

#include <memory>

using namespace TARNIX;

namespace
{

VCM::CString Nested(int levels, bool closed)
{
    wxString text;
    for (int i = 0; i < levels; ++i)
        text += L"<COND><LHS>";
    text += L"<BOOL>1</BOOL>";
    if (closed)
        for (int i = 0; i < levels; ++i)
            text += L"</LHS><RHS><BOOL>1</BOOL></RHS><OPERATOR><OPERATOR_OR></OPERATOR_OR>"
                    L"</OPERATOR></COND>";
    return VCM::CString(text);
}

void Read(benchmark::State& state, bool closed)
{
    const VCM::CString text = Nested(static_cast<int>(state.range(0)), closed);
    VCE::CExpressionFactory factory;
    for (auto _ : state)
    {
        std::unique_ptr<VCE::IExpression> tree(
            factory.ImportExpression(text, nullptr, nullptr, nullptr, nullptr));
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetComplexityN(state.range(0));
}

void ClosedLevels(benchmark::State& state)
{
    Read(state, true);
}
void OpenLevels(benchmark::State& state)
{
    Read(state, false);
}

void WrittenLevels(benchmark::State& state)
{
    VCE::CExpressionFactory factory;
    std::unique_ptr<VCE::IExpression> tree(factory.ImportExpression(
        Nested(static_cast<int>(state.range(0)), true), nullptr, nullptr, nullptr, nullptr));
    for (auto _ : state)
        benchmark::DoNotOptimize(tree->Export());
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(ClosedLevels)->RangeMultiplier(2)->Range(64, 512)->Complexity();
BENCHMARK(OpenLevels)->RangeMultiplier(2)->Range(64, 512)->Complexity();
BENCHMARK(WrittenLevels)->RangeMultiplier(2)->Range(64, 512)->Complexity();
BENCHMARK_MAIN();
