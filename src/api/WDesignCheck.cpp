/*
 * Turns a run's gene and slide counts, group labels and search parameters into finished refusal
 * sentences, and does the same for a list of names that must be unique. Nothing is printed or
 * thrown here: the caller gets the text and decides whether to stop. An empty result means no
 * objection was found.
 */
#include "api/WDesignCheck.h"

#include <tuple>

#include "data/WUniqueNames.h"
#include "search/WBrantUserI.h"

namespace {

std::string Slides(int n) { return std::to_string(n) + (n == 1 ? " slide" : " slides"); }

std::string Group(const char* letter, const std::string& label)
{
    // The label is compared by its text, so the default "A" gives "group A", while "control" gives
    // "group A (control)".
    return std::string("group ") + letter + (label != letter ? " (" + label + ")" : "");
}

}  // namespace

std::vector<std::string> CWDesignCheck::Refusals(int genes, int slidesA, int slidesB, const CWBrantUserI& p,
                                                 const std::string& labelA, const std::string& labelB, bool withSetSize)
{
    std::vector<std::string> lines;
    const std::string groupA = Group("A", labelA);
    const std::string groupB = Group("B", labelB);
    for (const auto& [group, slides] : {std::pair{groupA, slidesA}, std::pair{groupB, slidesB}})
        if (slides < 2)
            lines.push_back("orvex: " + group + " has " + Slides(slides) +
                            "; an analysis needs at least 2 slides in each group (the distance compares the slides "
                            "within each group with those between them): add slides to it, or compare other groups");
    // Tested even when a group is too small, so one call reports both problems. With 0 genes every
    // set_size is refused.
    if (withSetSize && (p.set_size < 1 || p.set_size > genes))
        lines.push_back("orvex: parameters set_size: " + std::to_string(p.set_size) + ", but the data hold " +
                        std::to_string(genes) + (genes == 1 ? " gene" : " genes") + "; set_size takes 1 to " +
                        std::to_string(genes));
    if (!lines.empty()) return lines;  // the slide counts below assume two groups of 2 or more
    // As the cross-validation takes the counts: more than a group holds
    // halves both groups (at least 1 of a group of 2), all of a group's
    // slides make one draw of every slide; otherwise a count of 0 or less
    // leaves its group out of every draw.
    const auto check = [&](const char* fieldA, const char* fieldB, int nA, int nB, const char* stage) {
        // One count that reaches its group's size settles the draw for both groups, so a 0 beside
        // it is not refused. With 5 and 4 slides, counts 5 and 0 add no line, but 3 and 0 add one
        // for group B.
        if (nA > slidesA || nB > slidesB || nA == slidesA || nB == slidesB) return;
        for (const auto& [field, value, group, slides] :
             {std::tuple{fieldA, nA, groupA, slidesA}, std::tuple{fieldB, nB, groupB, slidesB}})
            if (value < 1)
                lines.push_back("orvex: parameters " + std::string(field) + ": " + std::to_string(value) + " leaves " +
                                stage + " no slide of " + group + "; " + field + " takes 1 to " +
                                std::to_string(slides) + ", the group's slides (" + std::to_string(slides) +
                                ": every slide in one draw)");
    };
    check("used_slides_A", "used_slides_B", p.used_slides_A, p.used_slides_B, "stage 1");
    check("chosen_slides_from_A", "chosen_slides_from_B", p.chosen_slides_from_A, p.chosen_slides_from_B, "stage 2");
    return lines;
}

std::string CWDesignCheck::RepeatedName(const std::vector<std::string>& names, const std::string& what,
                                        const std::string& unit, const std::string& remedy)
{
    const CWUniqueNames::Repeat repeat = CWUniqueNames::FirstRepeat(names);
    // This must come before names[repeat.at] is read, as the index is only meaningful when a
    // repeat was found.
    if (!repeat.Found(names)) return {};
    // Both positions count from 0 and are shown from 1.
    std::string line = "orvex: " + unit + " " + std::to_string(repeat.at + 1) + ": the " + what + " \"" +
                       names[repeat.at] + "\" is also that of " + unit + " " + std::to_string(repeat.earlier + 1);
    // A count of 1 is the repeat already named above. The plural is made by adding "s", so the
    // unit must be a word that allows it.
    if (repeat.count > 1)
        line += " (" + std::to_string(repeat.count) + " " + unit + "s repeat an earlier " + what + ")";
    return line + "; " + remedy;
}
