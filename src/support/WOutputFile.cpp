/*
 * Writes a file in one pass and reports failure either as false or by ending the process.
 */
#include "support/WOutputFile.h"

#include <cstdlib>
#include <fstream>
#include <iostream>

bool TryWriteWholeFile(const std::string& fileName, const std::string& content)
{
    std::ofstream out(fileName, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out) return false;
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Closing flushes the buffer, so a write that fails only then still shows in fail().
    out.close();
    return !out.fail();
}

void WriteWholeFile(const std::string& fileName, const std::string& content)
{
    if (TryWriteWholeFile(fileName, content)) return;
    std::cerr << "orvex: " << fileName << ": the file cannot be written" << std::endl;
    std::exit(1);
}
