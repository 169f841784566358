#pragma once
// How the annotate view divides the changes of an annotation into chunks: which chunk a line
// belongs to, what the legend calls each chunk, and the palette that paints them.

#include "vcm/VCMArray.h"
#include "vcm/VCMString.h"
#include "vwa/VWAFileData.h"

#include <wx/brush.h>
#include <wx/colour.h>
#include <wx/datetime.h>

namespace TARNIX::VWA
{

// Kinds of palette an interpreter asks for.
enum TChunkColourType
{
    CHUNK_COLOURS_NAMED = 0,   // the fixed palette of 16 named colours
    CHUNK_COLOURS_GRADIENT = 1 // red gradient for the first chunks, green to white after
};

// Base of the interpreters. The window calls Initialise once, then InitialiseBrushes, then
// GetChunkIndex for every line it paints; the legend asks GetChunkName for each chunk.
class CDataInterpreter
{
public:
    CDataInterpreter(const VCM::CString& displayName, TChunkColourType colourType);
    virtual ~CDataInterpreter() {}
    CDataInterpreter(const CDataInterpreter&) = delete;
    CDataInterpreter& operator=(const CDataInterpreter&) = delete;

    // Analyses the changes of the data for at most maxChunks chunks.
    virtual void Initialise(const CFileData& data, unsigned maxChunks) = 0;
    // Fills brushes with the palette of count chunks (the interpreter's own count when set).
    virtual void InitialiseBrushes(VCM::CArray<wxBrush>& brushes, unsigned count);
    // The chunk of a line; may lie outside the palette only for data without changes.
    virtual int GetChunkIndex(TLine line, TChange change) = 0;
    // The legend text of a chunk; empty for a chunk that does not exist.
    virtual VCM::CString GetChunkName(unsigned chunk) = 0;
    virtual VCM::CString GetDisplayName() const { return m_strDisplayName; }

    // The colours of the first gradient and of the second one.
    static wxColour Spectrum1Start() { return wxColour(226, 54, 12); }
    static wxColour Spectrum1End() { return wxColour(252, 198, 184); }
    static wxColour Spectrum2Start();
    static wxColour Spectrum2End();
    // The named colours of the fixed palette, in palette order (16 names).
    static const wchar_t* const* NamedColours();

protected:
    void SetNoOfChunks(int chunks) { m_nNoOfChunks = chunks; }
    void SetSpectrum1EndChunk(int chunk) { m_nSpectrum1EndChunk = chunk; }

private:
    VCM::CString m_strDisplayName;  // the title in the view selector
    TChunkColourType m_eColourType; // which palette InitialiseBrushes makes
    int m_nNoOfChunks = -1;         // -1 until set; when 0 or more it replaces the count asked
    int m_nSpectrum1EndChunk = -1;  // -1 until set; chunks painted with the first gradient
};

// "Recent Changes": one chunk per recent change, newest first, and "Others" for the rest.
class CChangeDataInterpreter : public CDataInterpreter
{
public:
    CChangeDataInterpreter();
    void Initialise(const CFileData& data, unsigned maxChunks) override;
    int GetChunkIndex(TLine line, TChange change) override;
    VCM::CString GetChunkName(unsigned chunk) override;

    // Newest first: the second change's time minus the first's, in UTC seconds.
    static int CompareChanges(const TChange* first, const TChange* second);

private:
    VCM::CArray<TChange> m_aChanges; // the chosen changes, newest first after Initialise
    bool m_bOverflow = false;        // more distinct changes than chunks: "Others" exists
};

// "Changes by Time": equal slices of time going back from now, newest slice first.
class CTimeDataInterpreter : public CDataInterpreter
{
public:
    CTimeDataInterpreter();
    void Initialise(const CFileData& data, unsigned maxChunks) override;
    int GetChunkIndex(TLine line, TChange change) override;
    VCM::CString GetChunkName(unsigned chunk) override;

    // Rounds a slice width up to whole units (seconds to years); returns the unit (0 to 6).
    static int NormalizeTimeSpan(long long& seconds);

private:
    unsigned m_nSlices = 0;        // number of slices; 0 until Initialise
    wxTimeSpan m_oChunkSpan;       // the slice width
    long long m_nChunkSeconds = 0; // the slice width in seconds; never negative
    int m_nTimeUnit = 0;           // unit of the legend: 0 seconds ... 6 years
    VCM::CString m_strLastChange;  // name of the change last classified
    int m_nLastChunk = -1;         // its chunk; -1 before the first line
};

// "Changes by User" and "Changes by Stream": one chunk per name of a field of the change.
class CNameDataInterpreter : public CDataInterpreter
{
public:
    void Initialise(const CFileData& data, unsigned maxChunks) override;
    int GetChunkIndex(TLine line, TChange change) override;
    VCM::CString GetChunkName(unsigned chunk) override;

protected:
    explicit CNameDataInterpreter(const VCM::CString& displayName);
    // The field the chunks group by.
    virtual VCM::CString GetName(const TChange& change) const = 0;

private:
    VCM::CArray<VCM::CString> m_aNames; // the names, in the data's order; last may be "Others"
};

class CUserDataInterpreter : public CNameDataInterpreter
{
public:
    CUserDataInterpreter();

protected:
    VCM::CString GetName(const TChange& change) const override;
};

class CStreamDataInterpreter : public CNameDataInterpreter
{
public:
    CStreamDataInterpreter();

protected:
    VCM::CString GetName(const TChange& change) const override;
};

} // namespace TARNIX::VWA
