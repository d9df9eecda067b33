/*
 * Decides whether the options of an import go together and words the first rule they break. Check
 * builds a Rules over the options and returns its Refusal, which reads no file and looks only at
 * the options. Missing basics and unusable labels return at once. The later rules share one text,
 * which Need and Refuse fill only while it is empty, so the order of the calls decides which
 * refusal the user sees.
 */
#include "api/WImportOptions.h"

#include <cmath>

#include "data/WMicroArray.h"
#include "report/WTsvWriter.h"

namespace {

// The first rule broken, in the order the rules are read; "" when none is.
class Rules {
public:
    explicit Rules(const CWImportOptions& options) : o(options) {}

    std::string Refusal() const
    {
        using Source = CWImportOptions::Source;
        if (o.title.empty()) return "the title is missing";
        if (o.sourceFile.empty()) return "give one source: --matrix, --gct or --series-matrix";
        if (o.control.empty()) return "--control is needed (the label of group A)";
        if (o.treatment.empty()) return "--treatment is needed (the label of group B)";
        if (o.control == o.treatment) return "--control and --treatment name the same label";
        // A label is a field of TITLE.samples.tsv.
        for (const auto& [option, label] : {std::pair{"--control", &o.control}, std::pair{"--treatment", &o.treatment}})
            for (const char c : *label)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                    return std::string(option) + " " + QuotedToken(*label) +
                           ": a label holds no tab, line break or other control byte";
        // Every rule from here on runs even after one has failed. The text set first stays, so a
        // new rule belongs after those that should win over it.
        std::string why;
        if (o.source == Source::Matrix) {
            Need(why, "--samples", o.samplesFile, "with --matrix");
            Need(why, "--group-column", o.groupColumn, "with --samples");
            Refuse(why, "--cls", o.clsFile, "with --matrix");
            Refuse(why, "--group-field", o.groupField, "with --matrix");
        } else if (o.source == Source::Gct) {
            Need(why, "--cls", o.clsFile, "with --gct");
            Refuse(why, "--samples", o.samplesFile, "with --gct");
            Refuse(why, "--group-column", o.groupColumn, "with --gct");
            Refuse(why, "--sample-column", o.sampleColumn, "with --gct");
            Refuse(why, "--group-field", o.groupField, "with --gct");
        } else {
            Refuse(why, "--cls", o.clsFile, "with --series-matrix");
            // The two tests are equal when both options are given or both are missing, so exactly
            // one way of grouping passes. With both given the text is set here, and the two blocks
            // below add nothing to it.
            if (why.empty() && o.groupField.empty() == o.samplesFile.empty())
                why = "--series-matrix takes either --samples SHEET --group-column NAME or --group-field KEY";
            if (!o.samplesFile.empty()) Need(why, "--group-column", o.groupColumn, "with --samples");
            if (!o.groupField.empty()) {
                Refuse(why, "--group-column", o.groupColumn, "with --group-field");
                Refuse(why, "--sample-column", o.sampleColumn, "with --group-field");
            }
        }
        if (o.samplesFile.empty()) Refuse(why, "--sample-column", o.sampleColumn, "without --samples");
        // The id column can belong to the matrix or to the annotation, so it is refused only when
        // the import has neither.
        if (o.source != Source::Matrix && o.annotationFile.empty())
            Refuse(why, "--id-column", o.idColumn, "without --matrix or --annotation");
        if (o.annotationFile.empty()) Refuse(why, "--symbol-column", o.symbolColumn, "without --annotation");
        if (o.counts) {
            Refuse(why, "--log2", o.log2.has_value(), "with --counts (counts are written as log2 counts per million)");
        } else {
            Refuse(why, "--min-cpm", o.minCpm.has_value(), "without --counts");
            Refuse(why, "--min-samples", o.minSamples.has_value(), "without --counts");
        }
        // Written as a negated >= so that NaN, which compares false with everything, is refused
        // too; a plain < 0 would let it through.
        if (why.empty() && o.minCpm && !(*o.minCpm >= 0))
            why = "--min-cpm takes a number of 0 or more, not " + QuotedToken(CWTsvWriter::NumberText(*o.minCpm));
        if (why.empty() && o.minSamples && (*o.minSamples < 0 || *o.minSamples > 1000000))
            why = "--min-samples takes a whole number of 0 or more, not " + QuotedToken(std::to_string(*o.minSamples));
        return why;
    }

private:
    static void Need(std::string& why, const char* option, const std::string& value, const char* because)
    {
        if (why.empty() && value.empty()) why = std::string(option) + " is needed " + because;
    }
    static void Refuse(std::string& why, const char* option, const std::string& value, const char* because)
    {
        Refuse(why, option, !value.empty(), because);
    }
    // Takes whether the option was given, not its value: --min-samples 0 without --counts is
    // refused, since has_value() is true for 0.
    static void Refuse(std::string& why, const char* option, bool given, const char* because)
    {
        if (why.empty() && given) why = std::string(option) + " does not go " + because;
    }

    // A reference, not a copy: the options must outlive the Rules, as they do in Check.
    const CWImportOptions& o;
};

}  // namespace

std::string CWImportOptions::Check() const { return Rules(*this).Refusal(); }
