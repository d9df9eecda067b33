"""orvex.read_marr: the core's reader of the labelled data file."""

import numpy as np
import pytest

import orvex

from conftest import EXAMPLES


def test_the_example_reads_with_names_groups_and_exact_values(tmp_path):
    frame = orvex.read_marr(EXAMPLES / "all_bt_1000.marr")
    with open(EXAMPLES / "all_bt_1000.marr", encoding="utf-8") as handle:
        genes, slides_a, slides_b = (int(t) for t in handle.readline().split())
        first = handle.readline().split()
    assert frame.shape == (genes, slides_a + slides_b)
    assert list(frame.columns[:2]) == ["A1", "A2"] and frame.columns[slides_a] == "B1"
    assert frame.index[0] == first[0]
    assert frame.iloc[0].tolist() == [float(v) for v in first[1:]]
    assert frame.to_numpy().dtype == np.float64

    small = tmp_path / "s.marr"
    small.write_text("2 1 2\ng1 1.5 -2 3e-3\ng2 0 0.1 7\n", encoding="utf-8")
    frame = orvex.read_marr(small)
    assert list(frame.index) == ["g1", "g2"]
    assert list(frame.columns) == ["A1", "B1", "B2"]
    assert frame.loc["g2"].tolist() == [0.0, 0.1, 7.0]


@pytest.mark.parametrize(
    "text, named",
    [
        (None, "No such file: "),
        ("2 1 1\ng1 1 2\n", "s.marr: "),  # ends early
        ("1 1 1\ng1 1 x\n", "s.marr: "),  # not a number
        ("1 1 1\ng1 1 2 3\n", "s.marr: "),  # a token past the last value
    ],
)
def test_a_refused_file_is_an_orvex_error_with_the_runs_message(tmp_path, text, named):
    name = tmp_path / "s.marr"
    if text is not None:
        name.write_text(text, encoding="utf-8")
    with pytest.raises(orvex.OrvexError) as caught:
        orvex.read_marr(name)
    assert named in str(caught.value)
    assert caught.value.status == 1
