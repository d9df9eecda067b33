#ifndef ORVEX_API_WDESIGNCHECK_H
#define ORVEX_API_WDESIGNCHECK_H

#include <string>
#include <vector>

class CWBrantUserI;

// What the search cannot serve, said before it starts, in the user's words
// (the setting, its value, the data's size) and with what to change. The
// in-memory runs refuse it; the command line, whose classic run goes on,
// writes the same sentences on standard error.
class CWDesignCheck {
public:
    // Each line "orvex: ..." without a line end; empty when the design can
    // be searched. `labelA`/`labelB` name the groups ("A"/"B" without labels).
    // With `withSetSize` false the set size is not looked at (the command
    // line says that already, among the parameter file's warnings).
    static std::vector<std::string> Refusals(int genes, int slidesA, int slidesB, const CWBrantUserI& parameters,
                                             const std::string& labelA, const std::string& labelB,
                                             bool withSetSize = true);
    // The first repeated name of `names` ("gene id" or "sample name" as
    // `what`, numbered as `unit`s from 1), with where both occur and how many
    // repeat; empty when every name is unique.
    static std::string RepeatedName(const std::vector<std::string>& names, const std::string& what,
                                    const std::string& unit, const std::string& remedy);
};

#endif
