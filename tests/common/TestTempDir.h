#pragma once

#include <string>

namespace TARNIX::TEST
{

// A fresh folder under the system temporary folder, removed with everything in it when the
// object goes away. Every test that touches the disk works inside one.
class CTempDir
{
public:
    CTempDir();
    ~CTempDir();
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    // Absolute path of the folder, without a trailing separator.
    const std::string& Path() const { return m_path; }
    // Path of a name inside the folder.
    std::string Sub(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file inside the folder (creating parent folders) and returns its path.
    std::string WriteFile(const std::string& name, const std::string& content) const;
    // Reads a whole file; an empty text when it cannot be read.
    static std::string ReadFile(const std::string& path);
    // Something (a file, folder or link, even a dangling one) stands at the path.
    static bool Exists(const std::string& path);
    // The path leads to something its owner may write.
    static bool Writable(const std::string& path);

private:
    std::string m_path; // never empty once constructed
};

} // namespace TARNIX::TEST
