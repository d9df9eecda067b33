/*
 * Opens files for reading and loads them whole; Read goes through Open, so a hook that is set sees
 * the file name on both paths before the stream is made.
 */
#include "support/WInputFile.h"

#include <iterator>
#include <utility>

namespace {

std::function<void(const std::string&)>& Hook()
{
    // Built on first use, so it is ready even for a call made during static initialization.
    static std::function<void(const std::string&)> hook;
    return hook;
}

}  // namespace

std::ifstream CWInputFile::Open(const std::string& fileName, std::ios::openmode mode)
{
    if (Hook()) Hook()(fileName);
    return std::ifstream(fileName, mode | std::ios::in);
}

bool CWInputFile::Read(const std::string& fileName, std::string& content)
{
    content.clear();
    std::ifstream in = Open(fileName, std::ios::binary);
    if (!in) return false;
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in.bad()) return true;
    content.clear();
    return false;
}

void CWInputFile::SetOpenHookForTests(std::function<void(const std::string&)> hook) { Hook() = std::move(hook); }
