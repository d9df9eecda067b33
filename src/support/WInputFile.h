#ifndef ORVEX_SUPPORT_WINPUTFILE_H
#define ORVEX_SUPPORT_WINPUTFILE_H

#include <fstream>
#include <functional>
#include <ios>
#include <string>

// The one way the program opens a file to read it: every input of a run
// (the data, the parameter files, the tables beside the data, the import
// record) and every file read back is opened here.
class CWInputFile {
public:
    // The file opened for reading, as std::ifstream opens it.
    static std::ifstream Open(const std::string& fileName, std::ios::openmode mode = std::ios::in);
    // The whole file's bytes; false (content empty) when it cannot be opened or read.
    static bool Read(const std::string& fileName, std::string& content);

    // For the tests: called with the name before every open (null: none).
    // Not for use while a run works on other threads.
    static void SetOpenHookForTests(std::function<void(const std::string&)> hook);
};

#endif
