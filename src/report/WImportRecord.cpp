/*
 * Turns the record of a data import into JSON and back, and into one sentence for a reader. ToJson
 * and FromJson share field names and the convention that null means not known, so a field added to
 * one needs its match in the other. TakeBeside is the tolerant way in: it parses text its caller
 * has already loaded, passes it through FromJson, compares the data's hash and reports trouble as
 * a warning instead of an exception. Summary and ValueAxis work from the fields alone, chiefly
 * from transform, whose accepted spellings FromJson enforces.
 */
#include "report/WImportRecord.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

using nlohmann::ordered_json;

// Formats with %g, so six significant digits at most and no trailing zeros: 0.5 gives "0.5" and
// 1.0 gives "1".
std::string Figure(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The singular is for exactly 1; zero takes the plural, as in "0 genes".
std::string Count(long long n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The field `name` of `json` into `value` when it is there (null counts as
// not there); a field of another type is refused by name.
void Take(const ordered_json& json, const char* name, std::string& value)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) return;
    if (!it->is_string()) throw std::invalid_argument(std::string(name) + " is not a text");
    value = it->get<std::string>();
}

// Refuses fractions and negatives. A number written as 3.0 is refused too, since the parser holds
// it as floating point and is_number_integer looks at the stored kind, not the value.
void Take(const ordered_json& json, const char* name, long long& value)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) return;
    if (!it->is_number_integer() || it->get<long long>() < 0)
        throw std::invalid_argument(std::string(name) + " is not a whole number of 0 or more");
    value = it->get<long long>();
}

// Integers are accepted here as well: is_number covers both kinds, so a min_cpm of 1 reads as 1.0.
void Take(const ordered_json& json, const char* name, double& value)
{
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) return;
    if (!it->is_number()) throw std::invalid_argument(std::string(name) + " is not a number");
    value = it->get<double>();
}

// An array of `name` whose elements `take` reads.
template <class Take>
void TakeArray(const ordered_json& json, const char* name, Take take)
{
    // A missing or null list never calls `take`, so whatever the caller's vector held stays. What
    // `take` throws passes straight through to FromJson's caller.
    const auto it = json.find(name);
    if (it == json.end() || it->is_null()) return;
    if (!it->is_array()) throw std::invalid_argument(std::string(name) + " is not a list");
    for (const ordered_json& element : *it) take(element);
}

}  // namespace

// Fields come out in the order they are assigned, because ordered_json keeps insertion order.
// Empty texts are written as null for the file names, hashes and transform_chosen_by, which Take
// reads back as not there.
ordered_json CWImportRecord::ToJson() const
{
    ordered_json j;
    j["data_file"] = dataFile.empty() ? ordered_json() : ordered_json(dataFile);
    j["data_sha256"] = dataSha256.empty() ? ordered_json() : ordered_json(dataSha256);
    ordered_json list = ordered_json::array();
    for (const Source& s : sources) {
        ordered_json source;
        source["role"] = s.role;
        source["file"] = s.file;
        source["sha256"] = s.sha256.empty() ? ordered_json() : ordered_json(s.sha256);
        list.push_back(source);
    }
    j["sources"] = list;
    // Each inner list becomes an object because all its elements are pairs that start with a
    // string; array() keeps the outer list an array.
    j["groups"] = ordered_json::array({{{"group", "A"}, {"label", control}, {"samples", samplesA}},
                                       {{"group", "B"}, {"label", treatment}, {"samples", samplesB}}});
    j["samples_in_source"] = samplesInSource;
    j["samples_dropped"] = samplesDropped;
    j["dropped_labels"] = droppedLabels;
    j["genes_in_source"] = genesInSource;
    j["genes_with_missing_values_dropped"] = missingDropped;
    j["collapse"] = collapse;
    j["rows_collapsed"] = rowsCollapsed;
    // Null stands for a filter that was not applied. FromJson sets `applied` from the presence of
    // an object, so an applied filter that dropped 0 genes stays distinct from no filter.
    if (cpmFilter.applied)
        j["cpm_filter"] = {{"min_cpm", cpmFilter.minCpm},
                           {"min_samples", cpmFilter.minSamples},
                           {"genes_dropped", cpmFilter.genesDropped}};
    else
        j["cpm_filter"] = nullptr;
    j["transform"] = transform;
    j["transform_chosen_by"] = transformChosenBy.empty() ? ordered_json() : ordered_json(transformChosenBy);
    if (!librarySizes.empty()) j["library_sizes"] = librarySizes;
    if (!librarySizesIn.empty()) j["library_sizes_in"] = librarySizesIn;
    j["genes_written"] = genesWritten;
    return j;
}

// Missing fields keep the defaults of CWImportRecord, and unknown ones are ignored. Each type is
// checked before get, so a bad field raises std::invalid_argument; the library's own type error is
// not derived from that and would escape the catch in TakeBeside.
CWImportRecord CWImportRecord::FromJson(const ordered_json& json)
{
    if (!json.is_object()) throw std::invalid_argument("the record is not a JSON object");
    CWImportRecord r;
    Take(json, "data_file", r.dataFile);
    Take(json, "data_sha256", r.dataSha256);
    TakeArray(json, "sources", [&r](const ordered_json& element) {
        if (!element.is_object()) throw std::invalid_argument("an entry of sources is not an object");
        Source s;
        Take(element, "role", s.role);
        Take(element, "file", s.file);
        Take(element, "sha256", s.sha256);
        r.sources.push_back(s);
    });
    TakeArray(json, "groups", [&r](const ordered_json& element) {
        if (!element.is_object()) throw std::invalid_argument("an entry of groups is not an object");
        std::string group;
        Take(element, "group", group);
        // An entry without a group leaves the text empty and is refused here, so the choices below
        // may treat anything but A as B.
        if (group != "A" && group != "B") throw std::invalid_argument("a group is neither A nor B");
        Take(element, "label", group == "A" ? r.control : r.treatment);
        Take(element, "samples", group == "A" ? r.samplesA : r.samplesB);
    });
    Take(json, "samples_in_source", r.samplesInSource);
    Take(json, "samples_dropped", r.samplesDropped);
    TakeArray(json, "dropped_labels", [&r](const ordered_json& element) {
        if (!element.is_string()) throw std::invalid_argument("a dropped label is not a text");
        r.droppedLabels.push_back(element.get<std::string>());
    });
    Take(json, "genes_in_source", r.genesInSource);
    Take(json, "genes_with_missing_values_dropped", r.missingDropped);
    Take(json, "collapse", r.collapse);
    // Runs even when the field was missing, so the default of collapse must itself be one of these
    // four.
    if (r.collapse != "none" && r.collapse != "max-mean" && r.collapse != "mean" && r.collapse != "first")
        throw std::invalid_argument("collapse is \"" + r.collapse + "\", not none, max-mean, mean or first");
    Take(json, "rows_collapsed", r.rowsCollapsed);
    const auto filter = json.find("cpm_filter");
    if (filter != json.end() && !filter->is_null()) {
        if (!filter->is_object()) throw std::invalid_argument("cpm_filter is not an object");
        r.cpmFilter.applied = true;
        Take(*filter, "min_cpm", r.cpmFilter.minCpm);
        Take(*filter, "min_samples", r.cpmFilter.minSamples);
        Take(*filter, "genes_dropped", r.cpmFilter.genesDropped);
    }
    Take(json, "transform", r.transform);
    if (r.transform != "none" && r.transform != "log2(x+1)" && r.transform != "log2 CPM")
        throw std::invalid_argument("transform is \"" + r.transform + "\", not none, log2(x+1) or log2 CPM");
    Take(json, "transform_chosen_by", r.transformChosenBy);
    TakeArray(json, "library_sizes", [&r](const ordered_json& element) {
        if (!element.is_number()) throw std::invalid_argument("a library size is not a number");
        r.librarySizes.push_back(element.get<double>());
    });
    Take(json, "library_sizes_in", r.librarySizesIn);
    Take(json, "genes_written", r.genesWritten);
    return r;
}

// Empty for the other transforms, log2(x+1) included; in the page's Names an empty valueAxis
// leaves the wording to the page.
std::string CWImportRecord::ValueAxis() const { return transform == "log2 CPM" ? "log2 CPM" : std::string(); }

std::string CWImportRecord::Summary() const
{
    std::string from;
    // Joins the files as a list in prose: a, b and c become "a, b and c", and two become "a and
    // b".
    for (std::size_t k = 0; k < sources.size(); ++k)
        from += (k == 0 ? "" : k + 1 == sources.size() ? " and " : ", ") + sources[k].file;
    std::string text = "Imported" + (from.empty() ? std::string() : " from " + from);
    std::vector<std::string> steps;
    if (samplesDropped > 0) {
        std::string labels;
        for (const std::string& label : droppedLabels) labels += (labels.empty() ? "" : ", ") + label;
        // The noun follows the total, not the number dropped: 1 of 12 gives "1 of 12 samples
        // dropped".
        steps.push_back(std::to_string(samplesDropped) + " of " + Count(samplesInSource, "sample", "samples") +
                        " dropped (other groups" + (labels.empty() ? "" : ": " + labels) + ")");
    }
    if (missingDropped > 0) steps.push_back(Count(missingDropped, "gene", "genes") + " with missing values dropped");
    if (rowsCollapsed > 0)
        steps.push_back(Count(rowsCollapsed, "row that repeated an id", "rows that repeated an id") + " collapsed (" +
                        collapse + ")");
    // Tests `applied` rather than the number dropped, so a filter that removed nothing is still
    // mentioned with its thresholds.
    if (cpmFilter.applied)
        steps.push_back(std::to_string(cpmFilter.genesDropped) + " genes dropped by the CPM filter (fewer than " +
                        Count(cpmFilter.minSamples, "sample", "samples") + " with a count per million of " +
                        Figure(cpmFilter.minCpm) + " or more)");
    // The formula is fixed text and nothing is computed here, so it has to change together with
    // the import's arithmetic. One branch of this chain always adds a step, which means `steps` is
    // never empty below.
    if (transform == "log2 CPM")
        steps.push_back(
            "the counts written as log2 counts per million, log2((count + 0.5) / (library size + 1) x "
            "10^6)" +
            (librarySizesIn.empty() ? std::string() : " (library sizes in " + librarySizesIn + ")"));
    else if (transform == "log2(x+1)")
        steps.push_back("the values written as log2(value + 1)" +
                        (transformChosenBy.empty() ? std::string() : " (" + transformChosenBy + ")"));
    else
        steps.push_back("the values written as they are" +
                        (transformChosenBy.empty() ? std::string() : " (" + transformChosenBy + ")"));
    // A colon opens the list and semicolons part the rest: "Imported from x.txt: the values
    // written as they are; 1 gene written."
    for (std::size_t k = 0; k < steps.size(); ++k) text += (k == 0 ? ": " : "; ") + steps[k];
    return text + "; " + Count(genesWritten, "gene", "genes") + " written.";
}

// Returns true only when `record` was replaced. A null `text` gives false with an empty warning,
// since having no record is no trouble; the other failures give false with a warning that names
// the file.
bool CWImportRecord::TakeBeside(const std::string& title, const std::string* text, const std::string& dataSha256,
                                CWImportRecord& record, std::string& warning)
{
    warning.clear();
    const std::string name = title + ".import.json";
    if (!text) return false;
    const std::string unused = "; the run record and the page go without it";
    // The false turns off parse exceptions: malformed or empty text yields a discarded value,
    // tested next.
    const ordered_json json = ordered_json::parse(*text, nullptr, false);
    if (json.is_discarded()) {
        warning = "orvex: warning: " + name + ": not JSON (the file is cut or damaged)" + unused;
        return false;
    }
    // Read into a local first, so `record` keeps its old content if a field is refused or the hash
    // differs.
    CWImportRecord read;
    try {
        read = FromJson(json);
    } catch (const std::invalid_argument& e) {
        warning = "orvex: warning: " + name + ": not an import record orvex can read (" + e.what() + ")" + unused;
        return false;
    }
    // A record that carries no hash is accepted without this comparison. Otherwise the texts must
    // match exactly, letter case included.
    if (!read.dataSha256.empty() && read.dataSha256 != dataSha256) {
        warning = "orvex: warning: " + name + ": the record of another " + title +
                  ".marr than this one (its data_sha256 differs)" + unused;
        return false;
    }
    record = std::move(read);
    return true;
}
