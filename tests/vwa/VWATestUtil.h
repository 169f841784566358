#pragma once
// Helpers of the annotation tests: text streams over memory and revision records made by
// the line diff.

#include "vcm/VCMDiffFile.h"
#include "vcm/VCMDiffManager.h"
#include "vfh/VFHMemReadStream.h"
#include "vwa/VWAFileData.h"

#include <cstring>
#include <string>
#include <vector>

namespace TARNIX::TEST::ANNOTATE
{

using TLines = std::vector<std::wstring>;

// UTF-8 of a wide text (the tests run in the C.UTF-8 locale).
inline std::string Utf8(const std::wstring& text)
{
    return std::string(wxString(text).utf8_str());
}

// The text of lines, each ended with a line feed.
inline std::string Text(const TLines& lines)
{
    std::wstring text;
    for (const std::wstring& line : lines)
        text += line + L"\n";
    return Utf8(text);
}

// A text read stream over UTF-8 bytes that hands out wide characters; the caller owns it.
inline VFH::CMemReadStream* NewTextStream(const std::string& bytes)
{
    unsigned char* data = new unsigned char[bytes.size() ? bytes.size() : 1];
    std::memcpy(data, bytes.data(), bytes.size());
    auto* stream = new VFH::CMemReadStream(data, bytes.size(), false);
    stream->SetFlags(VFH::STREAM_TEXT | VFH::STREAM_LF);
    stream->SetEncoding(VFH::ENC_UTF8, VFH::ENC_UTF32);
    return stream;
}

// The record of a revision against its predecessor, as the diff makes it.
inline VWA::TRevLCS Record(const TLines& revision, const TLines* previous, unsigned changeRef)
{
    VWA::TRevLCS record;
    record.m_nChangeRef = changeRef;
    record.m_nRevision = changeRef;
    if (!previous)
        return record;
    VCM::CDiffFile a;
    VCM::CDiffFile b;
    for (const std::wstring& line : revision)
        a.AddLine(line.c_str());
    a.AddLine(L"");
    for (const std::wstring& line : *previous)
        b.AddLine(line.c_str());
    b.AddLine(L"");
    a.GenerateHash(false, false);
    b.GenerateHash(false, false);
    VCM::CDiffManager diff;
    diff.DoDiff(a, b);
    record.m_aRuns = diff.GetLCSList();
    return record;
}

// Provider that names each change after its reference and counts its calls.
class CNamingHelper : public VWA::IFileDataGeneratorHelper
{
public:
    VWA::TChange GetChangeInfo(unsigned changeRef, unsigned revision,
                               VCM::CStringPool& pool) override
    {
        ++m_nCalls;
        VWA::TChange change;
        change.m_nNumber = changeRef;
        change.m_strName = pool.AddString(VCM::CString().Format(L"change %u", changeRef));
        change.m_strClient = pool.AddString(VCM::CString(L"user@host"));
        change.m_oTime = VCM::CTimestamp(static_cast<long>(1600000000 + revision), 0);
        change.m_strDescription = pool.AddString(VCM::CString(L"made: it"));
        change.m_strStream = pool.AddString(VCM::CString(L"main"));
        return change;
    }
    int m_nCalls = 0; // GetChangeInfo calls
};

} // namespace TARNIX::TEST::ANNOTATE
