// No floating-point contraction in this file either, whatever flags R uses
// (the copied core sources start with the same lines).
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif

// The package's compiled entry points. Each one returns a reply list
// (value, error, stopped, status, warnings) and never raises an R condition
// itself: the R side (.orvex_reply) signals the warnings and the error after
// every C++ frame has unwound. A run happens on the calling R thread; its
// poll callback looks for a user interrupt inside R_ToplevelExec, so that
// the interrupt's jump ends there, and turns it into the run's stop request.

#include <Rcpp.h>

#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include <cmath>
#include <csignal>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/WAnalysis.h"
#include "api/WApiError.h"
#include "api/WParameterFields.h"
#include "api/WReadRun.h"
#include "api/WRunContext.h"
#include "api/WStudy.h"
#include "report/WResultTable.h"

namespace {

// What a call reports back to R besides its value.
struct Reply {
    std::string error;
    bool failed = false;
    bool stopped = false;
    int status = 0;
    std::vector<std::string> warnings;
};

Rcpp::List MakeReply(SEXP value, const Reply& reply)
{
    return Rcpp::List::create(Rcpp::Named("value") = value,
                              Rcpp::Named("error") = reply.failed ? Rcpp::wrap(reply.error) : R_NilValue,
                              Rcpp::Named("stopped") = reply.stopped, Rcpp::Named("status") = reply.status,
                              Rcpp::Named("warnings") = Rcpp::wrap(reply.warnings));
}

// Runs body (which builds the value) and catches everything it throws, so
// that no exception and no R error leaves the entry point.
template <class Body>
SEXP Guarded(Reply& reply, Body body)
{
    SEXP value = R_NilValue;
    try {
        value = body();
    } catch (const CWRunStopped& e) {
        reply = Reply{e.what(), true, true, e.Status(), reply.warnings};
    } catch (const CWApiError& e) {
        reply = Reply{e.what(), true, false, e.Status(), reply.warnings};
    } catch (const std::bad_alloc&) {
        reply = Reply{"orvex: out of memory", true, false, 1, reply.warnings};
    } catch (const std::exception& e) {
        reply = Reply{e.what(), true, false, 1, reply.warnings};
    } catch (...) {
        reply = Reply{"orvex: an unexpected failure", true, false, 1, reply.warnings};
    }
    if (reply.failed) value = R_NilValue;
    Rcpp::Shield<SEXP> kept(value);
    return MakeReply(value, reply);
}

// --- the parameters

std::vector<CWParameterField> Fields(const std::string& which)
{
    if (which == "search") return CWParameterFields::SearchFields();
    if (which == "simulation") return CWParameterFields::SimulationFields();
    throw CWApiError("orvex: unknown parameter kind \"" + which + "\"");
}

Rcpp::List ValuesList(const std::vector<std::pair<std::string, std::vector<double>>>& values)
{
    Rcpp::List list(values.size());
    Rcpp::CharacterVector names(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        list[i] = Rcpp::NumericVector(values[i].second.begin(), values[i].second.end());
        names[i] = values[i].first;
    }
    list.attr("names") = names;
    return list;
}

// The fields given in `given` (a named list of double vectors) set on the
// record in field order, so that `sets` comes before the increments it sizes.
template <class Record, class Setter>
void SetFields(Record& record, const std::vector<CWParameterField>& fields, const Rcpp::List& given, Setter set)
{
    Rcpp::CharacterVector names = given.size() ? Rcpp::CharacterVector(given.names()) : Rcpp::CharacterVector();
    for (const CWParameterField& field : fields) {
        for (R_xlen_t i = 0; i < given.size(); ++i) {
            if (std::string(names[i]) != field.name) continue;
            Rcpp::NumericVector v(given[i]);
            std::vector<double> values(v.begin(), v.end());
            std::string refusal = set(record, field.name, values);
            if (!refusal.empty()) throw CWApiError(refusal);
        }
    }
    for (R_xlen_t i = 0; i < given.size(); ++i) {
        bool known = false;
        for (const CWParameterField& field : fields) known = known || field.name == std::string(names[i]);
        if (!known) throw CWApiError("unknown parameter " + std::string(names[i]));
    }
}

CWBrantUserI SearchParameters(const Rcpp::List& given)
{
    CWBrantUserI record;
    SetFields(record, CWParameterFields::SearchFields(), given, CWParameterFields::SetSearchField);
    return record;
}

CWSimulationUserI SimulationParameters(const Rcpp::List& given)
{
    CWSimulationUserI record;
    SetFields(record, CWParameterFields::SimulationFields(), given, CWParameterFields::SetSimulationField);
    return record;
}

// --- the results

SEXP ColumnValues(const CWResultColumn& column)
{
    switch (column.kind) {
    case CWResultColumn::Text:
        return Rcpp::wrap(column.texts);
    case CWResultColumn::Real: {
        Rcpp::NumericVector v(column.reals.size());
        for (std::size_t i = 0; i < column.reals.size(); ++i)
            v[i] = std::isnan(column.reals[i]) ? NA_REAL : column.reals[i];
        return v;
    }
    case CWResultColumn::Whole: {
        bool fits = true;
        for (long long w : column.wholes)
            fits = fits && w > std::numeric_limits<int>::min() && w <= std::numeric_limits<int>::max();
        if (fits) return Rcpp::IntegerVector(column.wholes.begin(), column.wholes.end());
        return Rcpp::NumericVector(column.wholes.begin(), column.wholes.end());
    }
    case CWResultColumn::Logical:
        return Rcpp::LogicalVector(column.logicals.begin(), column.logicals.end());
    }
    return R_NilValue;
}

// A table as a named list of columns (the R side makes the data frame).
Rcpp::List TableList(const CWResultTable& table)
{
    Rcpp::List list(table.columns.size());
    Rcpp::CharacterVector names(table.columns.size());
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        list[c] = ColumnValues(table.columns[c]);
        names[c] = table.columns[c].name;
    }
    list.attr("names") = names;
    return list;
}

// The run record as R values: objects as named lists, arrays of numbers or
// of strings as vectors, other arrays as lists.
SEXP JsonValue(const nlohmann::ordered_json& j)
{
    if (j.is_null()) return R_NilValue;
    if (j.is_boolean()) return Rcpp::wrap(j.get<bool>());
    if (j.is_number()) return Rcpp::wrap(j.get<double>());
    if (j.is_string()) return Rcpp::wrap(j.get<std::string>());
    if (j.is_array()) {
        bool numbers = !j.empty(), strings = !j.empty();
        for (const auto& e : j) {
            numbers = numbers && e.is_number();
            strings = strings && e.is_string();
        }
        if (numbers) return Rcpp::wrap(j.get<std::vector<double>>());
        if (strings) return Rcpp::wrap(j.get<std::vector<std::string>>());
        Rcpp::List list(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) list[i] = JsonValue(j[i]);
        return list;
    }
    Rcpp::List list(j.size());
    Rcpp::CharacterVector names(j.size());
    std::size_t i = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++i) {
        list[i] = JsonValue(it.value());
        names[i] = it.key();
    }
    list.attr("names") = names;
    return list;
}

SEXP RunRecord(const std::string& text)
{
    if (text.empty()) return R_NilValue;
    nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
    if (j.is_discarded()) throw CWApiError("orvex: the run record is not JSON");
    return JsonValue(j);
}

Rcpp::List AnalysisList(const CWAnalysisResult& result)
{
    // One matrix per row of the sets table (a set whose search failed: no
    // genes), so that values[[k]] is set k's.
    const std::size_t sets = result.sets.Rows();
    Rcpp::List values(sets);
    for (std::size_t k = 0; k < sets; ++k) {
        Rcpp::NumericMatrix m(0, 0);
        Rcpp::rownames(m) = Rcpp::CharacterVector(0);
        values[k] = m;
    }
    const std::size_t slides = static_cast<std::size_t>(result.slidesA) + result.slidesB;
    for (const CWSetValues& set : result.setValues) {
        if (set.set < 1 || static_cast<std::size_t>(set.set) > sets) continue;
        const std::size_t genes = set.genes.size();
        const std::size_t columns = set.values.size() == genes * slides ? slides : 0;
        Rcpp::NumericMatrix m(genes, columns);
        for (std::size_t g = 0; g < genes; ++g)
            for (std::size_t s = 0; s < columns; ++s) m(g, s) = set.values[g * columns + s];
        Rcpp::rownames(m) = Rcpp::wrap(set.genes);
        values[set.set - 1] = m;
    }
    Rcpp::List samples = R_NilValue;
    if (!result.sampleNames.empty()) {
        std::vector<std::string> group;
        for (int s = 0; s < result.slidesA + result.slidesB; ++s) group.push_back(s < result.slidesA ? "A" : "B");
        samples = Rcpp::List::create(Rcpp::Named("sample") = result.sampleNames, Rcpp::Named("group") = group);
    }
    return Rcpp::List::create(
        Rcpp::Named("sets") = TableList(result.sets), Rcpp::Named("set_genes") = TableList(result.setGenes),
        Rcpp::Named("null") = TableList(result.null), Rcpp::Named("values") = values, Rcpp::Named("samples") = samples,
        Rcpp::Named("params") = ValuesList(CWParameterFields::SearchValues(result.params)),
        Rcpp::Named("run") = RunRecord(result.runJson));
}

// --- a run's context: messages, progress, interrupts

void CheckInterrupt(void*) { R_CheckUserInterrupt(); }

// Messages reach R as warnings once the run is over, one per line; progress
// text is written to the console as it comes (the calling thread only).
class Context {
public:
    Context(bool progress, Reply& reply) : reply(reply)
    {
        context.progress = progress;
        context.messages = [this](std::string_view text) { Message(text); };
        context.classicOut = nullptr;
        context.poll = [this] {
            if (!context.stop.Requested() && !R_ToplevelExec(CheckInterrupt, nullptr)) context.stop.Request(SIGINT);
        };
    }
    ~Context() { Flush(); }
    CWRunContext& Get() { return context; }
    void Flush()
    {
        if (!pending.empty()) Line(pending);
        pending.clear();
    }

private:
    void Message(std::string_view text)
    {
        if (context.progress) {
            REprintf("%.*s", static_cast<int>(text.size()), text.data());
        }
        for (char c : text) {
            if (c == '\n') {
                Line(pending);
                pending.clear();
            } else if (c == '\r') {
                pending.clear();
            } else {
                pending += c;
            }
        }
    }
    // Progress lines ("orvex: ... elapsed ...") are shown, never kept.
    void Line(const std::string& line)
    {
        if (line.empty() || line.find(" elapsed") != std::string::npos) return;
        reply.warnings.push_back(line);
    }

    CWRunContext context;
    Reply& reply;
    std::string pending;
};

}  // namespace

extern "C" {

SEXP orvex_fields(SEXP whichSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        std::vector<CWParameterField> fields = Fields(Rcpp::as<std::string>(whichSexp));
        std::vector<std::string> names, kinds, helps;
        Rcpp::List defaults(fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            names.push_back(fields[i].name);
            kinds.push_back(CWParameterField::KindName(fields[i].kind));
            helps.push_back(fields[i].help);
            defaults[i] = Rcpp::NumericVector(fields[i].defaults.begin(), fields[i].defaults.end());
        }
        return Rcpp::List::create(Rcpp::Named("name") = names, Rcpp::Named("kind") = kinds,
                                  Rcpp::Named("default") = defaults, Rcpp::Named("help") = helps);
    });
}

SEXP orvex_check_params(SEXP whichSexp, SEXP givenSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        std::string which = Rcpp::as<std::string>(whichSexp);
        Rcpp::List given(givenSexp);
        if (which == "search") return ValuesList(CWParameterFields::SearchValues(SearchParameters(given)));
        if (which == "simulation") return ValuesList(CWParameterFields::SimulationValues(SimulationParameters(given)));
        throw CWApiError("orvex: unknown parameter kind \"" + which + "\"");
    });
}

// The classic parameter file's text (TITLE_UI.txt, TITLE_simu_UI.txt) of
// checked parameters, for the command line.
SEXP orvex_params_text(SEXP whichSexp, SEXP givenSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        std::string which = Rcpp::as<std::string>(whichSexp);
        Rcpp::List given(givenSexp);
        if (which == "search") return Rcpp::wrap(CWParameterFields::SearchFileText(SearchParameters(given)));
        if (which == "simulation")
            return Rcpp::wrap(CWParameterFields::SimulationFileText(SimulationParameters(given)));
        throw CWApiError("orvex: unknown parameter kind \"" + which + "\"");
    });
}

SEXP orvex_search(SEXP valuesSexp, SEXP genesSexp, SEXP samplesSexp, SEXP groupSexp, SEXP symbolsSexp,
                  SEXP controlSexp, SEXP treatmentSexp, SEXP paramsSexp, SEXP layoutSexp, SEXP threadsSexp,
                  SEXP progressSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        Rcpp::NumericMatrix matrix(valuesSexp);
        CWAnalysisInput input;
        input.genes = matrix.nrow();
        input.samples = matrix.ncol();
        input.values.resize(static_cast<std::size_t>(input.genes) * input.samples);
        for (int g = 0; g < input.genes; ++g)
            for (int s = 0; s < input.samples; ++s)
                input.values[static_cast<std::size_t>(g) * input.samples + s] = matrix(g, s);
        input.geneNames = Rcpp::as<std::vector<std::string>>(genesSexp);
        input.sampleNames = Rcpp::as<std::vector<std::string>>(samplesSexp);
        input.group = Rcpp::as<std::vector<int>>(groupSexp);
        input.symbols = Rcpp::as<std::vector<std::string>>(symbolsSexp);
        input.controlLabel = Rcpp::as<std::string>(controlSexp);
        input.treatmentLabel = Rcpp::as<std::string>(treatmentSexp);
        input.withNames = true;
        CWBrantUserI params = SearchParameters(Rcpp::List(paramsSexp));
        CWRunSettings settings;
        settings.layout = Rcpp::as<std::string>(layoutSexp);
        settings.threads = Rcpp::as<int>(threadsSexp);
        CWAnalysisResult result;
        {
            Context context(Rcpp::as<bool>(progressSexp), reply);
            result = CWAnalysis::Run(input, params, settings, context.Get());
        }
        return AnalysisList(result);
    });
}

SEXP orvex_simulate(SEXP simulationSexp, SEXP paramsSexp, SEXP layoutSexp, SEXP threadsSexp, SEXP progressSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP {
        CWSimulationUserI simulation = SimulationParameters(Rcpp::List(simulationSexp));
        CWBrantUserI params = SearchParameters(Rcpp::List(paramsSexp));
        CWRunSettings settings;
        settings.layout = Rcpp::as<std::string>(layoutSexp);
        settings.threads = Rcpp::as<int>(threadsSexp);
        CWStudyResult result;
        {
            Context context(Rcpp::as<bool>(progressSexp), reply);
            result = CWStudy::Run(simulation, params, settings, context.Get());
        }
        return Rcpp::List::create(
            Rcpp::Named("summary") =
                Rcpp::List::create(Rcpp::Named("fdr1") = result.fdr1, Rcpp::Named("fdr2") = result.fdr2),
            Rcpp::Named("simulations") = TableList(result.simulations), Rcpp::Named("report") = result.report,
            Rcpp::Named("params") = ValuesList(CWParameterFields::SearchValues(result.searchParams)),
            Rcpp::Named("sim_params") = ValuesList(CWParameterFields::SimulationValues(result.simulationParams)),
            Rcpp::Named("run") = RunRecord(result.runJson));
    });
}

SEXP orvex_read(SEXP titleSexp)
{
    Reply reply;
    return Guarded(reply, [&]() -> SEXP { return AnalysisList(CWReadRun::Read(Rcpp::as<std::string>(titleSexp))); });
}

static const R_CallMethodDef callMethods[] = {
    {"C_orvex_fields", reinterpret_cast<DL_FUNC>(&orvex_fields), 1},
    {"C_orvex_check_params", reinterpret_cast<DL_FUNC>(&orvex_check_params), 2},
    {"C_orvex_params_text", reinterpret_cast<DL_FUNC>(&orvex_params_text), 2},
    {"C_orvex_search", reinterpret_cast<DL_FUNC>(&orvex_search), 11},
    {"C_orvex_simulate", reinterpret_cast<DL_FUNC>(&orvex_simulate), 5},
    {"C_orvex_read", reinterpret_cast<DL_FUNC>(&orvex_read), 1},
    {nullptr, nullptr, 0}};

void R_init_orvex(DllInfo* info)
{
    R_registerRoutines(info, nullptr, callMethods, nullptr, nullptr);
    R_useDynamicSymbols(info, FALSE);
    R_forceSymbols(info, TRUE);
}

}  // extern "C"
