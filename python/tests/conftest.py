"""Fixtures: a small slice of the example data, quick parameters, and the
built orvex executable (ORVEX_EXE, set by `make python-test`) run in a
temporary folder."""

import csv
import math
import os
import signal
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import orvex

# SIGINT raises KeyboardInterrupt here (and in the child processes that
# import this file) even when the tests were started with SIGINT ignored, as
# a shell starts a background job: Python then leaves it ignored.
signal.signal(signal.SIGINT, signal.default_int_handler)

SOURCE = Path(__file__).resolve().parents[2]
EXAMPLES = SOURCE / "examples"

# The first genes of the example data: big enough for every set to be found,
# small enough for a run in a fraction of a second.
GENES = 200


@pytest.fixture(scope="session")
def example_data() -> pd.DataFrame:
    """The first GENES genes of examples/all_bt_1000.marr (95 B-cell, then
    33 T-cell samples), columns named by sample."""
    frame = orvex.read_marr(EXAMPLES / "all_bt_1000.marr").iloc[:GENES]
    sheet = pd.read_csv(EXAMPLES / "all_bt.samples.tsv", sep="\t", dtype=str)
    frame.columns = list(sheet["sample"])
    return frame


@pytest.fixture(scope="session")
def example_groups(example_data) -> list:
    return ["B"] * 95 + ["T"] * 33


@pytest.fixture(scope="session")
def quick_params() -> orvex.Params:
    return orvex.Params.read(EXAMPLES / "all_bt_1000_UI.txt").replace(
        set_size=3,
        sets=2,
        subsamples=3,
        stage1_searches_per_start=100,
        stage1_starts=2,
        stage2_searches_per_start=100,
        stage2_starts=2,
        cross_validations=10,
        permutations=12,
    )


@pytest.fixture(scope="session")
def orvex_exe() -> str:
    exe = os.environ.get("ORVEX_EXE")
    if not exe or not os.access(exe, os.X_OK):
        pytest.skip("ORVEX_EXE does not name the built orvex executable (make python-test sets it)")
    return exe


def write_example_slice(path: Path) -> None:
    """The example data's first GENES gene lines as they stand, under a
    header that declares them (what example_data reads with read_marr)."""
    lines = (EXAMPLES / "all_bt_1000.marr").read_text().splitlines()
    header = lines[0].split()
    path.write_text("\n".join([f"{GENES} {header[1]} {header[2]}"] + lines[1 : GENES + 1]) + "\n")


def run_cli(exe: str, folder: Path, *args: str) -> subprocess.CompletedProcess:
    """The run's standard output and error as bytes (as written: no line
    ends translated)."""
    done = subprocess.run([exe, *args], cwd=folder, capture_output=True, timeout=600)
    assert done.returncode == 0, done.stderr.decode(errors="replace")
    return done


def read_tsv(path: Path) -> dict:
    """A result table as the CLI wrote it: each column's fields as text."""
    with open(path, newline="") as handle:
        rows = list(csv.reader(handle, delimiter="\t"))
    header, body = rows[0], rows[1:]
    return {name: [row[i] for row in body] for i, name in enumerate(header)}


def assert_frame_is_table(frame: pd.DataFrame, table: dict) -> None:
    """Column names, order and every value equal: numbers exactly (the
    field read back as a double or an integer, an empty field as NaN)."""
    assert list(frame.columns) == list(table)
    for name, fields in table.items():
        column = frame[name]
        assert len(column) == len(fields), name
        if column.dtype == np.float64:
            expected = np.array([float(f) if f != "" else math.nan for f in fields])
            assert np.array_equal(column.to_numpy(), expected, equal_nan=True), name
        elif column.dtype == np.int64:
            assert column.tolist() == [int(f) for f in fields], name
        elif column.dtype == np.bool_:
            assert column.tolist() == [f == "true" for f in fields], name
        else:
            assert column.tolist() == fields, name
