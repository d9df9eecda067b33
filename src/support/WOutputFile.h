#ifndef ORVEX_SUPPORT_WOUTPUTFILE_H
#define ORVEX_SUPPORT_WOUTPUTFILE_H

#include <string>

// Writes a whole report or data file in one go, truncating it. When the file
// cannot be opened or written completely, says so on standard error with the
// file's name and ends the program with status 1: results are never lost
// without a word.
void WriteWholeFile(const std::string& fileName, const std::string& content);

// The same check, returning false instead of ending the program.
bool TryWriteWholeFile(const std::string& fileName, const std::string& content);

#endif
