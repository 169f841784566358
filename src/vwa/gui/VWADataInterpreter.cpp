/*
 * Turns the changes of an annotation into a limited number of chunks, with a colour and a legend
 * text for each. Each interpreter's Initialise reads the changes of a CFileData and stores what
 * the later calls need: a sorted list of changes, a slice width or a list of names.
 * InitialiseBrushes then builds the palette from the chunk count and gradient split left by
 * Initialise, so it has to run second. GetChunkIndex and GetChunkName answer from the same stored
 * state, which keeps the painted lines and the legend in step.
 */
#include "vwagui/VWADataInterpreter.h"

#include "vcm/VCMTimestamp.h"

#include <wx/gdicmn.h>

namespace TARNIX::VWA
{

namespace
{

const wchar_t* const NAMED_COLOURS[] = {L"TURQUOISE",  L"ORANGE",   L"PINK",  L"GREEN YELLOW",
                                        L"LIGHT GREY", L"SKY BLUE", L"TAN",   L"YELLOW",
                                        L"LIME GREEN", L"THISTLE",  L"NAVY",  L"VIOLET RED",
                                        L"WHEAT",      L"VIOLET",   L"BROWN", L"WHITE"};
// Must equal the number of entries above, because InitialiseBrushes uses it as its loop bound.
const int NAMED_COLOUR_COUNT = 16;

wxColour NamedColour(const wchar_t* name)
{
    // wxTheColourDatabase is null while wxWidgets is not initialised; the result is then an
    // invalid wxColour instead of a crash.
    return wxTheColourDatabase ? wxTheColourDatabase->Find(name) : wxColour();
}

// Appends count brushes from start towards end, each component advancing by the integer step
// (end - start) / (count - 1), or by the whole difference when count is 1.
void AppendGradient(VCM::CArray<wxBrush>& brushes, const wxColour& start, const wxColour& end,
                    int count)
{
    if (count <= 0)
        return;
    // With count - 1 steps the last brush lands on or just short of end. From red 226 to 252 in 5
    // brushes the step is 26 / 4 = 6, giving 226, 232, 238, 244, 250.
    const int divisor = count > 1 ? count - 1 : 1;
    const int red = (int(end.Red()) - int(start.Red())) / divisor;
    const int green = (int(end.Green()) - int(start.Green())) / divisor;
    const int blue = (int(end.Blue()) - int(start.Blue())) / divisor;
    for (int k = 0; k < count; ++k)
    {
        // Steps are truncated towards zero, so every component stays between start and end and the
        // cast cannot wrap.
        wxColour colour(static_cast<unsigned char>(start.Red() + k * red),
                        static_cast<unsigned char>(start.Green() + k * green),
                        static_cast<unsigned char>(start.Blue() + k * blue));
        brushes.Add(wxBrush(colour, wxBRUSHSTYLE_SOLID));
    }
}

// The units of the time interpreter: seconds per unit, the width above which it is chosen
// (three quarters of a unit) and the legend format.
struct TTimeUnit
{
    long long m_nSeconds;
    long long m_nThreshold;
    const wchar_t* m_pszFormat;
};
const TTimeUnit TIME_UNITS[] = {
    {1, 0, L"%u-%u second(s)"},
    {60, 45, L"%u-%u minute(s)"},
    {3600, 2700, L"%u-%u hour(s)"},
    {86400, 64800, L"%u-%u day(s)"},
    {604800, 453600, L"%u-%u week(s)"},
    {2592000, 1944000, L"%u-%u month(s)"},
    {31536000, 23652000, L"%u-%u year(s)"},
};
// Must match the rows of TIME_UNITS; it bounds both the search in NormalizeTimeSpan and the check
// in GetChunkName.
const int TIME_UNIT_COUNT = 7;

} // namespace

CDataInterpreter::CDataInterpreter(const VCM::CString& displayName, TChunkColourType colourType)
    : m_strDisplayName(displayName), m_eColourType(colourType)
{
}

wxColour CDataInterpreter::Spectrum2Start()
{
    return NamedColour(L"LIME GREEN");
}

wxColour CDataInterpreter::Spectrum2End()
{
    return NamedColour(L"WHITE");
}

const wchar_t* const* CDataInterpreter::NamedColours()
{
    return NAMED_COLOURS;
}

void CDataInterpreter::InitialiseBrushes(VCM::CArray<wxBrush>& brushes, unsigned count)
{
    brushes.RemoveAll();
    if (m_nNoOfChunks >= 0)
        count = static_cast<unsigned>(m_nNoOfChunks);
    if (m_eColourType == CHUNK_COLOURS_NAMED)
    {
        // The fixed palette ignores count: all 16 brushes are added whatever number of chunks
        // exists.
        for (int i = 0; i < NAMED_COLOUR_COUNT; ++i)
            brushes.Add(wxBrush(NamedColour(NAMED_COLOURS[i]), wxBRUSHSTYLE_SOLID));
        return;
    }
    if (m_eColourType != CHUNK_COLOURS_GRADIENT)
        return;
    // When no split was set, the first gradient gets no brushes and the second one covers the
    // whole palette.
    if (m_nSpectrum1EndChunk < 0)
        m_nSpectrum1EndChunk = 0;
    const int total = static_cast<int>(count);
    // Limits the first gradient to the palette size, so total - first cannot go negative. With 10
    // chunks and a split of 3 there are 3 brushes from the first gradient and 7 from the second.
    const int first = m_nSpectrum1EndChunk < total ? m_nSpectrum1EndChunk : total;
    AppendGradient(brushes, Spectrum1Start(), Spectrum1End(), first);
    AppendGradient(brushes, Spectrum2Start(), Spectrum2End(), total - first);
}

// ---------------------------------------------------------------------------------------------

CChangeDataInterpreter::CChangeDataInterpreter()
    : CDataInterpreter(L"Recent Changes", CHUNK_COLOURS_GRADIENT)
{
}

int CChangeDataInterpreter::CompareChanges(const TChange* first, const TChange* second)
{
    // Widened before subtracting and reduced to a sign below, so a large gap between times cannot
    // be cut down to a wrong int.
    const long long difference =
        static_cast<long long>(second->m_oTime.GetUTC()) - first->m_oTime.GetUTC();
    return difference > 0 ? 1 : (difference < 0 ? -1 : 0);
}

void CChangeDataInterpreter::Initialise(const CFileData& data, unsigned maxChunks)
{
    m_aChanges.RemoveAll();
    m_bOverflow = false;
    const VCM::CArray<TChange>& changes = data.GetChanges();
    // One chunk is held back for "Others". With maxChunks 4, three distinct changes give 3 chunks,
    // while five give the newest 3 plus "Others".
    const int room = maxChunks > 0 ? static_cast<int>(maxChunks) - 1 : 0;
    for (int i = 0; i < changes.GetSize(); ++i)
    {
        const TChange& change = changes[i];
        const VCM::CString name = change.m_strName;
        bool known = false;
        for (int j = 0; j < m_aChanges.GetSize() && !known; ++j)
            known = VCM::CString(m_aChanges[j].m_strName) == name;
        if (known)
            continue;
        if (m_aChanges.GetSize() < room)
        {
            m_aChanges.Add(change);
            continue;
        }
        m_bOverflow = true;
        // With no room at all there is no oldest entry to replace, so the change just counts
        // towards "Others".
        if (m_aChanges.GetSize() == 0)
            continue;
        // A replacement through a reference leaves the array's sort flag as it was.
        m_aChanges.FlagSortRequired(true);
        m_aChanges.Sort(CompareChanges);
        // After the sort the last entry is the oldest one kept. The newcomer takes its place only
        // when strictly newer; on equal times the entry already held stays.
        TChange& oldest = m_aChanges[m_aChanges.GetUpperBound()];
        if (oldest.m_oTime.GetUTC() < change.m_oTime.GetUTC())
            oldest = change;
    }
    // Needed even after the sorts in the loop: the last replacement may have put a newer change at
    // the end, and without overflow nothing has been sorted yet. Chunk numbers are positions in
    // this final order.
    m_aChanges.FlagSortRequired(true);
    m_aChanges.Sort(CompareChanges);
    SetNoOfChunks(m_aChanges.GetSize() + (m_bOverflow ? 1 : 0));
    // Looks from the oldest entry for the last change numbered 0, the number
    // CFileDataGeneratorHelperWS gives local changes. Numbers 0, 0, 51, 48 stop at p = 1, so
    // chunks 0 and 1 get the first gradient.
    for (int p = m_aChanges.GetUpperBound(); p >= 0; --p)
    {
        if (m_aChanges[p].m_nNumber == 0)
        {
            SetSpectrum1EndChunk(p + 1);
            break;
        }
    }
}

int CChangeDataInterpreter::GetChunkIndex(TLine /*line*/, TChange change)
{
    const VCM::CString name = change.m_strName;
    for (int i = 0; i < m_aChanges.GetSize(); ++i)
    {
        if (VCM::CString(m_aChanges[i].m_strName) == name)
            return i;
    }
    // A change that was not kept gets the index just past the list, which is the "Others" chunk.
    return m_aChanges.GetSize();
}

VCM::CString CChangeDataInterpreter::GetChunkName(unsigned chunk)
{
    const unsigned chosen = static_cast<unsigned>(m_aChanges.GetSize());
    if (chunk < chosen)
    {
        const TChange& change = m_aChanges[static_cast<int>(chunk)];
        return VCM::CString(change.m_strName) + L" - " + VCM::CString(change.m_strClient);
    }
    if (chunk == chosen && m_bOverflow)
        return L"Others";
    return VCM::CString();
}

// ---------------------------------------------------------------------------------------------

CTimeDataInterpreter::CTimeDataInterpreter()
    : CDataInterpreter(L"Changes by Time", CHUNK_COLOURS_GRADIENT)
{
}

// Tries the largest unit first and rewrites seconds as a whole multiple of the unit chosen. 5000
// is above 2700 but not above 64800, so it becomes (5000 / 3600 + 1) * 3600 = 7200 and 2 is
// returned. Widths of 45 or less stay unchanged as seconds.
int CTimeDataInterpreter::NormalizeTimeSpan(long long& seconds)
{
    for (int unit = TIME_UNIT_COUNT - 1; unit > 0; --unit)
    {
        const TTimeUnit& entry = TIME_UNITS[unit];
        if (seconds > entry.m_nThreshold)
        {
            seconds = (seconds / entry.m_nSeconds + 1) * entry.m_nSeconds;
            return unit;
        }
    }
    return 0;
}

void CTimeDataInterpreter::Initialise(const CFileData& data, unsigned maxChunks)
{
    m_nSlices = maxChunks;
    m_strLastChange.clear();
    m_nLastChunk = -1;
    const VCM::CArray<TChange>& changes = data.GetChanges();
    if (maxChunks == 0 || changes.GetSize() == 0)
        return;
    long long earliest = changes[0].m_oTime.GetLocal();
    for (int i = 1; i < changes.GetSize(); ++i)
    {
        const long long time = changes[i].m_oTime.GetLocal();
        if (time < earliest)
            earliest = time;
    }
    VCM::CTimestamp now;
    now.Now();
    // A change stamped later than now (a server clock ahead of ours) leaves the width at 0
    // rather than making it negative.
    long long width = (static_cast<long long>(now.GetLocal()) - earliest) / maxChunks;
    if (width < 0)
        width = 0;
    m_nTimeUnit = NormalizeTimeSpan(width);
    m_nChunkSeconds = width;
    m_oChunkSpan = wxTimeSpan::Seconds(width);
}

int CTimeDataInterpreter::GetChunkIndex(TLine /*line*/, TChange change)
{
    const VCM::CString name = change.m_strName;
    // Consecutive calls for the same change reuse the last answer, which saves reading the clock
    // and searching the slices again.
    if (m_nLastChunk >= 0 && name == m_strLastChange)
        return m_nLastChunk;
    VCM::CTimestamp now;
    now.Now();
    const long long current = now.GetLocal();
    const long long time = change.m_oTime.GetLocal();
    // Default for a change older than every slice: it joins the last one.
    int chunk = static_cast<int>(m_nSlices) - 1;
    for (unsigned i = 0; i < m_nSlices; ++i)
    {
        // Slice i reaches back (i + 1) widths from now. With 4-day slices a change 5 days old
        // fails for i = 0 and passes for i = 1. One stamped in the future falls into slice 0.
        if (time > current - static_cast<long long>(i + 1) * m_nChunkSeconds)
        {
            chunk = static_cast<int>(i);
            break;
        }
    }
    m_strLastChange = name;
    m_nLastChunk = chunk;
    return chunk;
}

VCM::CString CTimeDataInterpreter::GetChunkName(unsigned chunk)
{
    if (m_nTimeUnit < 0 || m_nTimeUnit >= TIME_UNIT_COUNT)
        return VCM::CString();
    const TTimeUnit& unit = TIME_UNITS[m_nTimeUnit];
    // Divides exactly, since NormalizeTimeSpan left a multiple of the unit. A 4-day width names
    // chunk 2 "8-12 day(s)".
    const unsigned width = static_cast<unsigned>(m_nChunkSeconds / unit.m_nSeconds);
    VCM::CString name;
    name.Format(unit.m_pszFormat, chunk * width, (chunk + 1) * width);
    return name;
}

// ---------------------------------------------------------------------------------------------

CNameDataInterpreter::CNameDataInterpreter(const VCM::CString& displayName)
    : CDataInterpreter(displayName, CHUNK_COLOURS_NAMED)
{
}

void CNameDataInterpreter::Initialise(const CFileData& data, unsigned maxChunks)
{
    m_aNames.RemoveAll();
    const VCM::CArray<TChange>& changes = data.GetChanges();
    for (int i = 0; i < changes.GetSize(); ++i)
    {
        const VCM::CString name = GetName(changes[i]);
        if (m_aNames.Find(name))
            continue;
        if (static_cast<unsigned>(m_aNames.GetSize()) < maxChunks)
        {
            m_aNames.Add(name);
            continue;
        }
        // One name too many: the last one kept gives way to "Others" and the scan ends. Names A,
        // B, C, D with maxChunks 3 leave A, B, "Others".
        if (m_aNames.GetSize() > 0)
            m_aNames[m_aNames.GetUpperBound()] = L"Others";
        return;
    }
    SetNoOfChunks(m_aNames.GetSize());
}

int CNameDataInterpreter::GetChunkIndex(TLine /*line*/, TChange change)
{
    const int index = m_aNames.FindIdx(GetName(change));
    if (index >= 0)
        return index;
    // Names missing from the list, including the one overwritten by "Others", map to the last
    // chunk; with no names at all the answer is 0.
    return m_aNames.GetSize() > 0 ? m_aNames.GetUpperBound() : 0;
}

VCM::CString CNameDataInterpreter::GetChunkName(unsigned chunk)
{
    if (chunk < static_cast<unsigned>(m_aNames.GetSize()))
        return m_aNames[static_cast<int>(chunk)];
    return VCM::CString();
}

CUserDataInterpreter::CUserDataInterpreter() : CNameDataInterpreter(L"Changes by User") {}

VCM::CString CUserDataInterpreter::GetName(const TChange& change) const
{
    // Submitted changes hold the server's client name here and local ones the "user@host" text of
    // GetClient, so they share a chunk only when those texts match.
    return change.m_strClient;
}

CStreamDataInterpreter::CStreamDataInterpreter() : CNameDataInterpreter(L"Changes by Stream") {}

VCM::CString CStreamDataInterpreter::GetName(const TChange& change) const
{
    return change.m_strStream;
}

} // namespace TARNIX::VWA
