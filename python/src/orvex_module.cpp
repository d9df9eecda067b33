// orvex._orvex: the in-memory API for Python. The pure-Python package
// (orvex/__init__.py) turns DataFrames and arrays into these calls' plain
// values and their results into DataFrames.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/WAnalysis.h"
#include "api/WApiError.h"
#include "api/WMarrFile.h"
#include "api/WParameterFields.h"
#include "api/WReadRun.h"
#include "api/WRunContext.h"
#include "api/WStudy.h"

namespace py = pybind11;

namespace {

using FieldValues = std::vector<std::pair<std::string, std::vector<double>>>;

// orvex._orvex.OrvexError: a run refused or failed (a ValueError with the
// command line's exit status as `status`).
PyObject* orvexErrorType = nullptr;

// Gives one dict per field, in the order of the vector, with the kind turned from its enum value
// into text by KindName.
py::list Fields(const std::vector<CWParameterField>& fields)
{
    py::list out;
    for (const CWParameterField& field : fields) {
        py::dict d;
        d["name"] = field.name;
        d["kind"] = CWParameterField::KindName(field.kind);
        d["defaults"] = field.defaults;
        d["help"] = field.help;
        out.append(std::move(d));
    }
    return out;
}

// The fields applied one after the other, in the given order (the caller
// passes them in field order: `sets` before `stage2_increments`).
CWBrantUserI SearchParameters(const FieldValues& values)
{
    // The record starts out default-constructed, so a field that is absent from `values` keeps its
    // default and an empty list gives the plain defaults.
    CWBrantUserI parameters;
    for (const auto& [name, value] : values) {
        // A setter answers with a text, and an empty one means accepted. The first refusal throws,
        // and since the record is local, a half-set one never reaches a caller.
        const std::string refusal = CWParameterFields::SetSearchField(parameters, name, value);
        if (!refusal.empty()) throw py::value_error(refusal);
    }
    return parameters;
}

// Works as SearchParameters does, on the simulation record: defaults first, then each pair in the
// given order, ending at the first refusal.
CWSimulationUserI SimulationParameters(const FieldValues& values)
{
    CWSimulationUserI parameters;
    for (const auto& [name, value] : values) {
        const std::string refusal = CWParameterFields::SetSimulationField(parameters, name, value);
        if (!refusal.empty()) throw py::value_error(refusal);
    }
    return parameters;
}

// A table as a list of (name, kind, values): a float64 array (NaN: missing)
// for a real column, an int64 array for a whole one, a list of str for text.
py::list Table(const CWResultTable& table)
{
    py::list out;
    for (const CWResultColumn& column : table.columns) {
        switch (column.kind) {
        case CWResultColumn::Real:
            out.append(
                py::make_tuple(column.name, "real", py::array_t<double>(column.reals.size(), column.reals.data())));
            break;
        case CWResultColumn::Whole:
            out.append(py::make_tuple(column.name, "whole",
                                      py::array_t<long long>(column.wholes.size(), column.wholes.data())));
            break;
        case CWResultColumn::Text:
            out.append(py::make_tuple(column.name, "text", py::cast(column.texts)));
            break;
        case CWResultColumn::Logical: {
            py::array_t<bool> values(static_cast<py::ssize_t>(column.logicals.size()));
            for (std::size_t i = 0; i < column.logicals.size(); ++i) values.mutable_at(i) = column.logicals[i];
            out.append(py::make_tuple(column.name, "bool", values));
            break;
        }
        }
    }
    return out;
}

py::dict AnalysisResult(const CWAnalysisResult& result)
{
    py::dict d;
    d["sets"] = Table(result.sets);
    d["set_genes"] = Table(result.setGenes);
    d["null"] = Table(result.null);
    py::list setValues;
    const std::size_t slides = static_cast<std::size_t>(result.slidesA) + static_cast<std::size_t>(result.slidesB);
    for (const CWSetValues& set : result.setValues) {
        py::dict s;
        s["set"] = set.set;
        s["genes"] = set.genes;
        s["rows"] = set.rows;
        if (!set.values.empty() && slides > 0) {
            py::array_t<double> values(std::vector<py::ssize_t>{static_cast<py::ssize_t>(set.values.size() / slides),
                                                                static_cast<py::ssize_t>(slides)});
            std::memcpy(values.mutable_data(), set.values.data(), set.values.size() * sizeof(double));
            s["values"] = std::move(values);
        } else {
            s["values"] = py::none();
        }
        setValues.append(std::move(s));
    }
    d["set_values"] = std::move(setValues);
    d["slides_a"] = result.slidesA;
    d["slides_b"] = result.slidesB;
    d["slides_drawn"] =
        std::vector<std::vector<int>>{{result.drawnA1, result.drawnB1}, {result.drawnA2, result.drawnB2}};
    d["samples"] = result.sampleNames;
    d["params"] = CWParameterFields::SearchValues(result.params);
    d["run_json"] = result.runJson;
    return d;
}

// The stop tokens of the runs in progress, for orvex.stop() from any thread.
std::mutex runsMutex;
// The pointers are not owned: each one points into a living PythonBridge, which adds it on
// construction and takes it out on destruction. Every access must hold runsMutex.
std::vector<CWStopToken*> runs;

// orvex._orvex.Stopped: a run ended by orvex.stop() (a KeyboardInterrupt, as
// a run stopped by Ctrl-C ends).
PyObject* stoppedType = nullptr;

// What a run talks to from Python. The callbacks run on the calling thread,
// which has released the GIL: each takes it for its own work. The run's
// message text reaches `sink(kind, line)` a whole line at a time ("progress",
// "note" or "warning"; the line without its end); the text of the error that
// ends the run is not passed on, since the run raises it. poll checks for
// signals (Python runs its handlers on the main thread only). An exception
// from a signal handler (KeyboardInterrupt for Ctrl-C) or from the sink is
// kept and stops the run, and is raised once Run has returned, so that no
// Python error crosses C++ frames.
class PythonBridge {
public:
    PythonBridge(bool progress, py::object sink_) : sink(std::move(sink_))
    {
        context.progress = progress;
        context.classicOut = [this](std::string_view text) { classic.append(text); };
        context.messages = [this](CWMessageKind kind, std::string_view text) { Message(kind, text); };
        context.poll = [this] { Poll(); };
        std::lock_guard<std::mutex> lock(runsMutex);
        runs.push_back(&context.stop);
    }

    // Taking the lock makes this wait for a request_stop that is walking the list, so no token
    // disappears while it is being used.
    ~PythonBridge()
    {
        std::lock_guard<std::mutex> lock(runsMutex);
        runs.erase(std::find(runs.begin(), runs.end(), &context.stop));
    }

    // A copy would carry callbacks that still point at the first bridge, and its own token would
    // not be in `runs`.
    PythonBridge(const PythonBridge&) = delete;
    PythonBridge& operator=(const PythonBridge&) = delete;

    CWRunContext context;
    std::string classic;

    // Runs `run` without the GIL; then passes on a message's last line that
    // had no line end, and raises what a signal handler or the sink raised,
    // or the run's own exception (translated by the module's translators).
    template <class Run>
    auto Call(Run run) -> decltype(run(context))
    {
        std::exception_ptr failure;
        std::optional<decltype(run(context))> result;
        {
            py::gil_scoped_release release;
            try {
                result.emplace(run(context));
            } catch (...) {
                failure = std::current_exception();
            }
        }
        for (int k = 0; k < kKinds; ++k)
            if (!partial[k].empty()) Pass(k);
        if (pending) {
            py::error_already_set error = std::move(*pending);
            pending.reset();
            throw error;
        }
        if (failure) std::rethrow_exception(failure);
        return std::move(*result);
    }

private:
    static constexpr int kKinds = 3;
    static constexpr const char* kKindNames[kKinds] = {"progress", "note", "warning"};

    static int KindIndex(CWMessageKind kind)
    {
        switch (kind) {
        case CWMessageKind::Progress:
            return 0;
        case CWMessageKind::Note:
            return 1;
        case CWMessageKind::Warning:
            return 2;
        case CWMessageKind::Error:
            break;
        }
        return -1;
    }

    // Whole lines only: a message comes a piece at a time, and a progress
    // line may end in '\r' where it is rewritten in place.
    void Message(CWMessageKind kind, std::string_view text)
    {
        const int k = KindIndex(kind);
        if (k < 0 || text.empty()) return;
        std::size_t start = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\n' && text[i] != '\r') continue;
            partial[k].append(text.substr(start, i - start));
            start = i + 1;
            if (!partial[k].empty()) Pass(k);
        }
        partial[k].append(text.substr(start));
    }

    void Pass(int k)
    {
        std::string line;
        line.swap(partial[k]);
        py::gil_scoped_acquire gil;
        if (pending) return;
        try {
            // Text that is not UTF-8 (a name read as bytes) with U+FFFD in
            // place of its bad bytes, rather than an error that ends the run.
            PyObject* text = PyUnicode_DecodeUTF8(line.data(), static_cast<Py_ssize_t>(line.size()), "replace");
            if (!text) throw py::error_already_set();
            sink(kKindNames[k], py::reinterpret_steal<py::str>(text));
        } catch (py::error_already_set& error) {
            pending.emplace(std::move(error));
            context.stop.Request(SIGINT);
        }
    }

    // Looks for signals on behalf of the run. It returns normally even after a handler has raised;
    // the run learns of it only through the stop token.
    void Poll()
    {
        py::gil_scoped_acquire gil;
        // The first exception is kept: with one already waiting, signals are not checked again, so
        // a second Ctrl-C cannot replace it.
        if (pending) return;
        if (PyErr_CheckSignals() != 0) {
            // The default constructor of error_already_set takes the current Python error and
            // clears it, so later Python calls of this run do not start with an error set.
            pending.emplace();
            context.stop.Request(SIGINT);
        }
    }

    py::object sink;
    std::string partial[kKinds];
    // Holds a Python exception from Poll until Call raises it. It is set, moved out and reset only
    // with the GIL held.
    std::optional<py::error_already_set> pending;
};

py::dict Analyse(py::array_t<double, py::array::c_style | py::array::forcecast> values,
                 std::vector<std::string> geneNames, std::vector<int> group, std::vector<std::string> sampleNames,
                 std::vector<std::string> symbols, std::string controlLabel, std::string treatmentLabel, bool withNames,
                 const FieldValues& params, const std::string& layout, int threads, bool progress, py::object sink)
{
    if (values.ndim() != 2) throw py::value_error("orvex: the data must be a 2-D matrix (genes x samples)");
    CWAnalysisInput input;
    input.genes = static_cast<int>(values.shape(0));
    input.samples = static_cast<int>(values.shape(1));
    if (static_cast<py::ssize_t>(input.genes) != values.shape(0) ||
        static_cast<py::ssize_t>(input.samples) != values.shape(1))
        throw py::value_error("orvex: the data have more genes or samples than a run can take");
    input.values.assign(values.data(), values.data() + values.size());
    input.geneNames = std::move(geneNames);
    input.group = std::move(group);
    input.sampleNames = std::move(sampleNames);
    input.symbols = std::move(symbols);
    input.controlLabel = std::move(controlLabel);
    input.treatmentLabel = std::move(treatmentLabel);
    input.withNames = withNames;
    const CWBrantUserI parameters = SearchParameters(params);
    const CWRunSettings settings{layout, threads};
    PythonBridge bridge(progress, std::move(sink));
    CWAnalysisResult result =
        bridge.Call([&](CWRunContext& context) { return CWAnalysis::Run(input, parameters, settings, context); });
    py::dict d = AnalysisResult(result);
    d["output"] = bridge.classic;
    return d;
}

py::dict Simulate(const FieldValues& simulationValues, const FieldValues& searchValues, const std::string& layout,
                  int threads, bool progress, py::object sink)
{
    const CWSimulationUserI simulation = SimulationParameters(simulationValues);
    const CWBrantUserI search = SearchParameters(searchValues);
    const CWRunSettings settings{layout, threads};
    PythonBridge bridge(progress, std::move(sink));
    CWStudyResult result =
        bridge.Call([&](CWRunContext& context) { return CWStudy::Run(simulation, search, settings, context); });
    py::dict d;
    d["simulations"] = Table(result.simulations);
    d["report"] = result.report;
    d["fdr1"] = result.fdr1;
    d["fdr2"] = result.fdr2;
    d["simulation_params"] = CWParameterFields::SimulationValues(result.simulationParams);
    d["params"] = CWParameterFields::SearchValues(result.searchParams);
    d["run_json"] = result.runJson;
    d["output"] = bridge.classic;
    return d;
}

// Builds the exception instance by hand because `status` has to be set on it, which
// PyErr_SetString has no way to do. Needs the GIL.
void RaiseOrvexError(const CWApiError& error)
{
    // Borrowing adds a reference of its own, so dropping `type` leaves the global one intact.
    py::object type = py::reinterpret_borrow<py::object>(orvexErrorType);
    py::object exception = type(error.what());
    exception.attr("status") = error.Status();
    PyErr_SetObject(orvexErrorType, exception.ptr());
}

}  // namespace

PYBIND11_MODULE(_orvex, m)
{
    m.doc() = "orvex's in-memory runs (the compiled part of the orvex package; use orvex itself).";

    orvexErrorType = PyErr_NewExceptionWithDoc(
        "orvex._orvex.OrvexError", "orvex refused a run's input or the run failed; `status` is the exit status.",
        PyExc_ValueError, nullptr);
    m.attr("OrvexError") = py::handle(orvexErrorType);
    stoppedType = PyErr_NewExceptionWithDoc("orvex._orvex.Stopped", "A run ended by orvex.stop().",
                                            PyExc_KeyboardInterrupt, nullptr);
    m.attr("Stopped") = py::handle(stoppedType);
    m.attr("ANOTHER_RUN_MESSAGE") = CWApiError::kAnotherRunMessage;

    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const CWRunStopped& stopped) {
            // A stop that no signal handler raised: orvex.stop().
            PyErr_SetString(stoppedType, stopped.what());
        } catch (const CWApiError& error) {
            if (std::string_view(error.what()) == CWApiError::kAnotherRunMessage)
                PyErr_SetString(PyExc_RuntimeError, error.what());
            else
                RaiseOrvexError(error);
        }
    });

    m.def(
        "request_stop",
        [] {
            std::lock_guard<std::mutex> lock(runsMutex);
            for (CWStopToken* token : runs) token->Request(SIGINT);
            return runs.size();
        },
        "Asks the runs in progress to stop (from any thread); returns how many were asked.");
    m.def(
        "search_fields", [] { return Fields(CWParameterFields::SearchFields()); },
        "The search parameters as fields (name, kind, defaults, help), in the order of the run record.");
    m.def(
        "simulation_fields", [] { return Fields(CWParameterFields::SimulationFields()); },
        "The simulation parameters as fields (name, kind, defaults, help), in the order of the run record.");
    m.def(
        "search_values",
        [](const FieldValues& values) { return CWParameterFields::SearchValues(SearchParameters(values)); },
        py::arg("values"),
        "The defaults with `values` set in their order; every field's values. ValueError names a refused "
        "field and value.");
    m.def(
        "simulation_values",
        [](const FieldValues& values) { return CWParameterFields::SimulationValues(SimulationParameters(values)); },
        py::arg("values"), "As search_values, for the simulation parameters.");
    m.def(
        "read_search_file",
        [](const std::string& fileName) {
            std::vector<std::string> warnings;
            CWBrantUserI parameters = CWParameterFields::ReadSearchFile(fileName, &warnings);
            return py::make_tuple(CWParameterFields::SearchValues(parameters), warnings);
        },
        py::arg("file_name"), "A TITLE_UI.txt file: (values, warnings).");
    m.def(
        "read_simulation_file",
        [](const std::string& fileName) {
            std::vector<std::string> warnings;
            CWSimulationUserI parameters = CWParameterFields::ReadSimulationFile(fileName, &warnings);
            return py::make_tuple(CWParameterFields::SimulationValues(parameters), warnings);
        },
        py::arg("file_name"), "A TITLE_simu_UI.txt file: (values, warnings).");
    m.def(
        "search_file_text",
        [](const FieldValues& values) { return CWParameterFields::SearchFileText(SearchParameters(values)); },
        py::arg("values"), "The TITLE_UI.txt text of these values.");
    m.def(
        "simulation_file_text",
        [](const FieldValues& values) { return CWParameterFields::SimulationFileText(SimulationParameters(values)); },
        py::arg("values"), "The TITLE_simu_UI.txt text of these values.");
    m.def("analyse", &Analyse, py::arg("values"), py::arg("genes"), py::arg("group"), py::arg("samples"),
          py::arg("symbols"), py::arg("control_label"), py::arg("treatment_label"), py::arg("with_names"),
          py::arg("params"), py::arg("layout"), py::arg("threads"), py::arg("progress"), py::arg("sink"),
          "The analysis on a genes x samples float64 matrix; group per column: 0 control, 1 treatment, -1 "
          "dropped; symbols one per gene or none; the groups' labels. Releases the GIL while it runs; each "
          "line of its messages reaches sink(kind, line), kind \"progress\", \"note\" or \"warning\".");
    m.def("simulate", &Simulate, py::arg("simulation_params"), py::arg("params"), py::arg("layout"), py::arg("threads"),
          py::arg("progress"), py::arg("sink"),
          "The simulation study. Releases the GIL while it runs; its messages reach sink as analyse's do.");
    m.def(
        "read_marr",
        [](const std::string& fileName) {
            const CWMarrData data = CWMarrFile::Read(fileName);
            const auto genes = static_cast<py::ssize_t>(data.genes.size());
            const auto slides = static_cast<py::ssize_t>(data.slidesA + data.slidesB);
            py::array_t<double> values(std::vector<py::ssize_t>{genes, slides});
            std::copy(data.values.begin(), data.values.end(), values.mutable_data());
            return py::make_tuple(values, data.genes, data.slidesA, data.slidesB);
        },
        py::arg("file_name"),
        "A labelled .marr data file read as the runs read it: (values genes x slides, genes, A, B). OrvexError "
        "with the run's refusal of the file.");
    m.def(
        "read_run", [](const std::string& title) { return AnalysisResult(CWReadRun::Read(title)); }, py::arg("title"),
        "A command-line analysis's tables and run record.");
}
