"""orvex.search, orvex.read and orvex.simulate against the command line's
tables, and how a run takes its inputs, stops and reports."""

import dataclasses
import io
import json
import logging
import os
import re
import signal
import subprocess
import sys
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest

import orvex

from conftest import EXAMPLES, GENES, assert_frame_is_table, read_tsv, run_cli, write_example_slice

TABLES = {"sets": "sets", "set_genes": "set_genes", "null": "null"}


@pytest.fixture(scope="module")
def reference(example_data, example_groups, quick_params):
    """The search on the example slice, in the single layout."""
    return orvex.search(example_data, example_groups, "B", "T", quick_params, progress=False)


def assert_same_result(left: orvex.Result, right: orvex.Result) -> None:
    for name in TABLES:
        pd.testing.assert_frame_equal(getattr(left, name), getattr(right, name), check_exact=True)
    assert left.params == right.params


@pytest.mark.parametrize("streams, threads", [("single", 1), ("single", 3), ("per-task", 3)])
def test_tables_equal_the_command_lines(tmp_path, orvex_exe, example_data, quick_params, streams, threads):
    write_example_slice(tmp_path / "t.marr")
    quick_params.write(tmp_path / "t_UI.txt")
    cli = run_cli(orvex_exe, tmp_path, "--streams", streams, "-t", str(threads), "t")
    result = orvex.search(
        example_data, ["B"] * 95 + ["T"] * 33, "B", "T", quick_params, threads=threads, streams=streams,
        progress=False,
    )
    for name, table in TABLES.items():
        assert_frame_is_table(getattr(result, name), read_tsv(tmp_path / f"t_{table}.tsv"))
    assert len(result.sets) == quick_params.sets and len(result.null) == quick_params.permutations
    assert result.output.encode() == cli.stdout
    assert [len(frame) for frame in result.set_values] == [3, 3]
    assert list(result.set_values[0].columns) == list(example_data.columns)


def test_without_names_the_tables_equal_mode_2s(tmp_path, orvex_exe, example_data, quick_params):
    values = ["\t".join(repr(float(v)) for v in row) for row in example_data.to_numpy()]
    lines = [f"{len(example_data)} 95 33"] + values
    (tmp_path / "t.marr").write_text("\n".join(lines) + "\n")
    quick_params.write(tmp_path / "t_UI.txt")
    run_cli(orvex_exe, tmp_path, "2", "t")
    result = orvex.search(example_data, ["B"] * 95 + ["T"] * 33, "B", "T", quick_params, progress=False,
                          with_names=False)
    for name, table in TABLES.items():
        assert_frame_is_table(getattr(result, name), read_tsv(tmp_path / f"t_{table}.tsv"))
    assert result.set_genes["gene"].tolist() == [str(r) for r in result.set_genes["row"]]


def test_symbols_and_group_labels_equal_the_command_lines_annotation(tmp_path, orvex_exe, example_data, quick_params):
    """The CLI reads them from t.genes.tsv and t.samples.tsv beside t.marr."""
    genes = pd.read_csv(EXAMPLES / "all_bt_1000.genes.tsv", sep="\t", dtype=str, keep_default_na=False).iloc[:GENES]
    assert genes["id"].tolist() == list(example_data.index)
    genes.loc[genes.index % 7 == 3, "symbol"] = ""  # some genes without a symbol
    genes.to_csv(tmp_path / "t.genes.tsv", sep="\t", index=False)
    labels = ["B cells"] * 95 + ["T cells"] * 33
    pd.DataFrame({
        "column": range(1, 129), "sample": list(example_data.columns),
        "group": ["A"] * 95 + ["B"] * 33, "label": labels,
    }).to_csv(tmp_path / "t.samples.tsv", sep="\t", index=False)
    write_example_slice(tmp_path / "t.marr")
    quick_params.write(tmp_path / "t_UI.txt")
    run_cli(orvex_exe, tmp_path, "t")
    cli_groups = json.loads((tmp_path / "t_run.json").read_text())["groups"]

    symbols = genes["symbol"].tolist()
    # A Series by gene id in another order, lacking the genes without a symbol;
    # a sequence over the genes with None and NaN for them.
    by_id = pd.Series(symbols, index=genes["id"]).iloc[::-1]
    by_id = by_id[by_id != ""]
    with_missing = [None if s == "" and i % 2 else np.nan if s == "" else s for i, s in enumerate(symbols)]
    for given in (by_id, with_missing):
        result = orvex.search(example_data, labels, "B cells", "T cells", quick_params, progress=False,
                              symbols=given)
        for name, table in TABLES.items():
            assert_frame_is_table(getattr(result, name), read_tsv(tmp_path / f"t_{table}.tsv"))
        assert result.set_genes["symbol"].tolist() == [symbols[r - 1] for r in result.set_genes["row"]]
        assert any(result.set_genes["symbol"]) and result.run["groups"] == cli_groups
        assert [g["label"] for g in cli_groups] == ["B cells", "T cells"]

    conflicting = pd.concat([by_id, pd.Series({genes["id"][0]: "OTHER"})])
    for given, message in [
        (symbols[:-1], "symbols holds 199 symbols, the data have 200 genes"),
        (conflicting, "symbols: the Series gives gene '1005_at' two symbols"),
    ]:
        with pytest.raises(ValueError, match=message):
            orvex.search(example_data, labels, "B cells", "T cells", quick_params, progress=False, symbols=given)


def test_array_and_dataframe_inputs_agree(reference, example_data, example_groups, quick_params):
    from_array = orvex.search(
        example_data.to_numpy(), example_groups, "B", "T", quick_params, progress=False,
        genes=list(example_data.index), samples=list(example_data.columns),
    )
    assert_same_result(from_array, reference)
    # Other numeric dtypes (float32 cannot hold these values; int can).
    ints = example_data.round().astype(np.int64)
    assert_same_result(
        orvex.search(ints.to_numpy(), example_groups, "B", "T", quick_params, progress=False,
                     genes=list(ints.index)),
        orvex.search(ints, example_groups, "B", "T", quick_params, progress=False),
    )


def test_groups_as_a_series_or_dict_in_another_order_and_other_groups_dropped(
    reference, example_data, example_groups, quick_params, caplog, capsys
):
    series = pd.Series(example_groups, index=example_data.columns).iloc[::-1]
    for given in (series, series.to_dict()):
        assert_same_result(orvex.search(example_data, given, "B", "T", quick_params, progress=False), reference)

    # Two samples of a third group, among the others: dropped with a note to
    # the "orvex" logger, nothing on sys.stderr.
    wider = example_data.copy()
    wider.insert(3, "x1", 1.0)
    wider.insert(100, "x2", 2.0)
    groups = pd.Series(example_groups, index=example_data.columns)
    groups = pd.concat([groups, pd.Series({"x1": "other", "x2": "other"})]).sample(frac=1, random_state=1)
    capsys.readouterr()
    with caplog.at_level(logging.INFO, logger="orvex"):
        assert_same_result(orvex.search(wider, groups, "B", "T", quick_params, progress=False), reference)
    notes = [r for r in caplog.records if r.name == "orvex"]
    assert [r.levelno for r in notes] == [logging.INFO]
    assert "2 samples of other groups" in notes[0].getMessage() and "x1, x2" in notes[0].getMessage()
    assert capsys.readouterr().err == ""


def test_groups_by_name_refuse_a_name_given_twice(example_data, example_groups, quick_params):
    """A name given twice, by the groups or by the data, would leave one of
    its samples with the other's group: refused, naming it."""
    groups = pd.Series(example_groups, index=example_data.columns)
    fifth, fourth = example_data.columns[4], example_data.columns[3]
    twice_in_data = example_data.set_axis([fourth if i == 120 else c for i, c in enumerate(example_data.columns)],
                                          axis=1)
    seven = example_data.set_axis(["7" if i == 1 else c for i, c in enumerate(example_data.columns)], axis=1)
    for data, given, message in [
        (example_data, pd.concat([groups, pd.Series({fifth: "T"})]),
         f"the Series' index names sample '{fifth}' more than once (at 5, 129)"),
        (seven, {**groups.drop(example_data.columns[1]).to_dict(), "7": "B", 7: "T"},
         "the dict's keys (as text) name sample '7' more than once"),
        (twice_in_data, groups.drop(example_data.columns[120]),
         f"the data name sample '{fourth}' more than once (columns 4, 121)"),
    ]:
        with pytest.raises(ValueError) as caught:
            orvex.search(data, given, "B", "T", quick_params, progress=False)
        assert message in str(caught.value)


def with_value(data, gene, sample, value):
    changed = data.copy()
    changed.iloc[gene, sample] = value
    return changed


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda data, groups: (with_value(data, 4, 2, np.nan), groups), "missing|NaN"),
        (lambda data, groups: (with_value(data, 7, 0, np.inf), groups), "inf"),
        (lambda data, groups: (with_value(data.astype(object), 0, 5, pd.NA), groups), "missing|NaN"),
        (lambda data, groups: (with_value(data.astype(object), 0, 5, "n/a"), groups), "must be numbers"),
        (lambda data, groups: (data, groups[:-1]), "groups holds 127"),
        (lambda data, groups: (data, pd.Series(groups[1:], index=data.columns[1:])), "no group for 1"),
        (lambda data, groups: (data, ["B"] * 128), "treatment"),
    ],
)
def test_refused_inputs(example_data, example_groups, quick_params, change, message):
    data, groups = change(example_data, example_groups)
    with pytest.raises(ValueError, match=message):
        orvex.search(data, groups, "B", "T", quick_params, progress=False)


def named_again(names, position, earlier):
    return [names[earlier] if i == position else n for i, n in enumerate(names)]


@pytest.mark.parametrize(
    "change, message",
    [
        (lambda data, groups: (with_value(data, 4, 2, np.nan), groups),
         "gene 5 (\"1055_g_at\"), sample 3 (\"03002\"): a missing value"),
        (lambda data, groups: (data.set_axis(named_again(list(data.index), 9, 2), axis=0), groups),
         "gene 10: the gene id \"1039_s_at\" is also that of gene 3"),
        (lambda data, groups: (data.set_axis(named_again(list(data.columns), 120, 3), axis=1), groups),
         "sample 121: the sample name"),
        (lambda data, groups: (data, ["B"] * 127 + ["T"]), "group B (T) has 1 slide"),
        (lambda data, groups: (data.iloc[:2], groups), "set_size: 3, but the data hold 2 genes"),
    ],
)
def test_a_refused_run_is_an_orvex_error_with_the_core_message(
    example_data, example_groups, quick_params, change, message
):
    data, groups = change(example_data, example_groups)
    with pytest.raises(orvex.OrvexError) as caught:
        orvex.search(data, groups, "B", "T", quick_params, progress=False)
    assert caught.value.status != 0
    assert message in str(caught.value) and "CW" not in str(caught.value) and "::" not in str(caught.value)


def test_warnings_are_orvex_warnings_pointing_at_the_call(example_data, example_groups, quick_params, capsys):
    """A search told a testing method it does not consult, a study given
    seeds the generator is not made for: an OrvexWarning at the line of the
    call, nothing on sys.stderr."""
    warns = quick_params.replace(testing_method=2)
    study = orvex.SimulationParams(simulations=1, genes=30, seed1=1, seed2=1, seed3=1)
    runs = [
        (lambda: orvex.search(example_data, example_groups, "B", "T", warns, progress=False),
         '"testing_method:" is 2'),
        (lambda: orvex.simulate(study, quick_params.replace(set_size=2), progress=False),
         "orvex: simulation parameters: "),
    ]
    for run, text in runs:
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            run()
        # The small search's pool may run short too: a warning of its own after this one.
        assert caught and all(w.category is orvex.OrvexWarning for w in caught)
        assert text in str(caught[0].message)
        assert (caught[0].filename, caught[0].lineno) == (__file__, run.__code__.co_firstlineno)
    assert capsys.readouterr().err == ""
    assert issubclass(orvex.OrvexWarning, UserWarning)


def without_times(text: str) -> str:
    return re.sub(r"\d+(:\d\d)+", "T", text)


def test_progress_goes_to_sys_stderr_only_when_asked(example_data, example_groups, quick_params, capsys,
                                                       monkeypatch):
    orvex.search(example_data, example_groups, "B", "T", quick_params, progress=True)
    lines = without_times(capsys.readouterr().err).splitlines()
    assert lines[-1] == "orvex: permutation 12/12, T elapsed, done"
    assert all(line.startswith("orvex: ") and "elapsed" in line for line in lines)
    orvex.search(example_data, example_groups, "B", "T", quick_params, progress=False)
    assert capsys.readouterr().err == ""

    # On a terminal: one line, rewritten in place, ended once the run is over.
    class Terminal(io.StringIO):
        def isatty(self) -> bool:
            return True

    terminal = Terminal()
    monkeypatch.setattr(sys, "stderr", terminal)
    orvex.search(example_data, example_groups, "B", "T", quick_params, progress=True)
    shown = without_times(terminal.getvalue())
    assert shown.startswith("\r") and shown.endswith("\n") and shown.count("\n") == 1
    pieces = shown[1:-1].split("\r")
    assert len(pieces) == len(lines) and pieces[-1].rstrip() == lines[-1]
    # Each piece covers the text of the one before it.
    assert all(len(later) >= len(earlier.rstrip()) for earlier, later in zip(pieces, pieces[1:]))
    assert [piece.rstrip() for piece in pieces] == lines


WARNING_CHILD = """
import sys
sys.path.insert(0, sys.argv[1])
from conftest import EXAMPLES, GENES
import orvex
data = orvex.read_marr(EXAMPLES / "all_bt_1000.marr").iloc[:GENES]
quick = orvex.Params(set_size=3, sets=2, subsamples=3, stage1_starts=2, stage2_starts=2, permutations=5,
                     stage1_searches_per_start=100, stage2_searches_per_start=100, cross_validations=10,
                     testing_method=2)
orvex.search(data, ["B"] * 95 + ["T"] * 33, "B", "T", quick, progress=False)
print("no error")
"""


@pytest.mark.parametrize("how", ["-W", "PYTHONWARNINGS"])
def test_an_error_filter_given_to_python_raises_the_warning_from_the_call(how):
    """Python reads the filter before it can import orvex (its site folders
    are not on the path yet); orvex installs it when imported."""
    command, env = [sys.executable, "-P"], dict(os.environ)
    if how == "-W":
        command += ["-W", "error::orvex.OrvexWarning"]
    else:
        env["PYTHONWARNINGS"] = "error::orvex.OrvexWarning"
    done = subprocess.run(command + ["-c", WARNING_CHILD, os.path.dirname(__file__)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 1 and "no error" not in done.stdout
    err = done.stderr.splitlines()
    assert err[-1].startswith('orvex.OrvexWarning: orvex: parameters: "testing_method:" is 2')
    frames = [line.strip() for line in err if line.strip().startswith("File ")]
    assert frames[0] == 'File "<string>", line 10, in <module>'


def test_a_set_not_found_prints_and_summarises(reference):
    assert reference.found.tolist() == [True, True]
    # Without a found column (a table of an older run), every set was found.
    older = dataclasses.replace(reference, sets=reference.sets.drop(columns=["found", "overlaps"]))
    assert older.found.tolist() == [True, True]
    assert "not found" not in str(reference) + repr(reference)
    sets = reference.sets.copy()
    sets.loc[1, ["genes", "rows", "symbols"]] = ""
    sets.loc[1, ["statistic", "p_value", "p_value_plus1"]] = np.nan
    sets["found"] = np.array([True, False])
    result = dataclasses.replace(reference, sets=sets)
    assert result.found.tolist() == [True, False]
    assert repr(result) == "<orvex.Result: 2 sets (1 not found), 6 set genes, 12 permutations>"
    lines = str(result).splitlines()
    assert lines[0] == "orvex search: 2 sets of 3 genes (1 not found), 12 permutations (single layout)"
    assert lines[1] == "groups: B 95 samples, T 33 samples"
    assert lines[2] == "slides drawn (A + B): stage 1 5 + 5, stage 2 5 + 5"
    assert lines[3].split() == ["set", "statistic", "count", "p_value", "genes"]
    assert lines[4].split()[0] == "1" and lines[4].split()[-1] == sets["genes"][0]
    assert lines[5].split() == ["2", "not", "found"]
    assert "nan" not in str(result).lower()


def native_threads() -> int:
    return len(os.listdir("/proc/self/task"))


def threads_come_back_to(count: int) -> bool:
    """Whether the process's threads are `count` again within half a second
    (a joined thread may still be listed while the kernel reaps it)."""
    deadline = time.monotonic() + 0.5
    while native_threads() != count and time.monotonic() < deadline:
        time.sleep(0.01)
    return native_threads() == count


def test_a_pool_that_runs_short_marks_its_sets_and_warns_once(example_data, example_groups, quick_params):
    """3 subsamples of 3 genes pool at most 9 genes: 6 disjoint sets of 3
    cannot all be found. The sets not found have no statistic, the warning
    comes once as an OrvexWarning, and the slides drawn are given."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = orvex.search(example_data, example_groups, "B", "T",
                              quick_params.replace(sets=6, permutations=2), progress=False)
    short = [str(w.message) for w in caught if "ran short" in str(w.message)]
    assert len(short) == 1 and all(w.category is orvex.OrvexWarning for w in caught)
    found = result.found.to_numpy()
    assert not found.all()
    assert result.sets.loc[~found, "statistic"].isna().all()
    assert list(result.sets.columns[-2:]) == ["found", "overlaps"]
    assert result.slides_drawn.loc[1].tolist() == [quick_params.used_slides_A, quick_params.used_slides_B]
    assert result.slides_drawn.loc[2].tolist() == [quick_params.chosen_slides_from_A, quick_params.chosen_slides_from_B]
    assert "not found" in str(result)


@pytest.mark.parametrize("how", ["SIGINT", "orvex.stop()"])
@pytest.mark.parametrize("streams, threads", [("single", 1), ("per-task", 4)])
def test_a_stop_ends_the_search_and_the_next_runs(
    reference, example_data, example_groups, quick_params, streams, threads, how
):
    """A stop while the search runs on the main thread, from another thread
    (SIGINT as Ctrl-C sends it, or orvex.stop()): KeyboardInterrupt within a
    second, no thread of the run left; a second run started meanwhile from
    another thread is refused; the next search runs to its end."""
    long = quick_params.replace(permutations=1000000, stage1_searches_per_start=5000)
    before = native_threads()
    seen = {}
    ended = threading.Event()

    def meanwhile():
        time.sleep(0.3)
        try:
            orvex.search(example_data, example_groups, "B", "T", quick_params, progress=False)
            seen["second"] = "ran"
        except RuntimeError as error:
            seen["second"] = str(error)
        seen["sent"] = time.monotonic()
        if how == "SIGINT":
            signal.raise_signal(signal.SIGINT)
        else:
            seen["asked"] = orvex.stop()
        if not ended.wait(5.0):  # not to hang the tests when the stop is missed
            seen["missed"] = True
            orvex.stop()

    helper = threading.Thread(target=meanwhile)
    helper.start()
    try:
        with pytest.raises(KeyboardInterrupt) as caught:
            orvex.search(example_data, example_groups, "B", "T", long, threads=threads, streams=streams,
                         progress=False)
    finally:
        stopped = time.monotonic()
        ended.set()
        helper.join()
    assert "missed" not in seen, f"the {how} was not taken within 5 s"
    assert stopped - seen["sent"] < 1.0
    if how == "SIGINT":
        assert caught.type is KeyboardInterrupt
    else:
        assert caught.type is orvex.Stopped and seen["asked"]
    # One run at a time (the API's rule), or runs side by side.
    assert seen["second"] == "ran" or "another run is already in progress" in seen["second"]
    assert threads_come_back_to(before)
    assert not orvex.stop()
    assert_same_result(orvex.search(example_data, example_groups, "B", "T", quick_params, progress=False),
                       reference)


def test_simulate_equals_the_command_lines_study(tmp_path, orvex_exe):
    study = orvex.SimulationParams.read(EXAMPLES / "simdemo_simu_UI.txt").replace(simulations=2)
    params = orvex.Params.read(EXAMPLES / "simdemo_UI.txt")
    study.write(tmp_path / "s_simu_UI.txt")
    params.write(tmp_path / "s_UI.txt")
    for streams in ("single", "per-task"):
        run_cli(orvex_exe, tmp_path, "--restart", "--streams", streams, "1", "s")
        result = orvex.simulate(study, params, threads=2, streams=streams, progress=False)
        assert_frame_is_table(result.simulations, read_tsv(tmp_path / "s_simulation.tsv"))
        assert result.report.encode() == (tmp_path / "s_report.txt").read_bytes()
        assert len(result.simulations) == 2
        assert result.simulation_params == study and result.params == params


def test_read_gives_the_command_lines_run(tmp_path, orvex_exe, reference, quick_params):
    write_example_slice(tmp_path / "t.marr")
    quick_params.write(tmp_path / "t_UI.txt")
    run_cli(orvex_exe, tmp_path, "t")
    back = orvex.read(tmp_path / "t")
    for name in TABLES:
        pd.testing.assert_frame_equal(getattr(back, name), getattr(reference, name), check_exact=True)
    assert back.params == quick_params
    assert back.run == json.loads((tmp_path / "t_run.json").read_text())
    assert [list(frame.index) for frame in back.set_values] == [list(f.index) for f in reference.set_values]


def test_read_names_a_missing_run(tmp_path):
    with pytest.raises(orvex.OrvexError, match="nothing_sets.tsv"):
        orvex.read(tmp_path / "nothing")


CTRL_C_CHILD = """
import sys, threading, time
import orvex
sys.path.insert(0, sys.argv[1])
from conftest import EXAMPLES, GENES
data = orvex.read_marr(EXAMPLES / "all_bt_1000.marr").iloc[:GENES]
groups = ["B"] * 95 + ["T"] * 33
quick = orvex.Params(set_size=3, sets=2, subsamples=3, stage1_starts=2, stage2_starts=2,
                     stage1_searches_per_start=100, stage2_searches_per_start=100, cross_validations=10,
                     permutations=5)
threading.Timer(0.5, lambda: print("running", flush=True)).start()
try:
    orvex.search(data, groups, "B", "T", quick.replace(permutations=1000000), threads=4, streams=sys.argv[2],
                 progress=False)
except KeyboardInterrupt:
    print("interrupted", time.monotonic(), len(threading.enumerate()), flush=True)
print("next", len(orvex.search(data, groups, "B", "T", quick, progress=False).null), flush=True)
"""


@pytest.mark.parametrize("streams", ["single", "per-task"])
def test_ctrl_c_to_the_process(streams):
    """SIGINT sent to a Python process searching on its main thread, as a
    terminal's Ctrl-C: KeyboardInterrupt within a second, then the next
    search runs in the same process."""
    child = subprocess.Popen(
        [sys.executable, "-P", "-c", CTRL_C_CHILD, os.path.dirname(__file__), streams],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
    )
    try:
        assert child.stdout.readline() == "running\n"
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        out, err = child.communicate(timeout=60)
    finally:
        child.kill()
    lines = out.splitlines()
    assert child.returncode == 0, err
    assert lines[0].startswith("interrupted ") and lines[1] == "next 5"
    _, when, python_threads = lines[0].split()
    assert float(when) - sent < 1.0
    assert python_threads == "1"
