"""orvex.Params and orvex.SimulationParams: the core's fields, defaults,
checks and classic files."""

import copy
import math
import pickle

import pytest

import orvex

from conftest import EXAMPLES


def test_fields_and_defaults_come_from_the_core():
    fields = orvex.Params.fields()
    assert [f.name for f in fields][:2] == ["set_size", "sets"]
    params = orvex.Params()
    assert params.to_dict() == {f.name: f.default for f in fields}
    assert isinstance(params.set_size, int) and isinstance(params.exponent, float)
    assert params.stage2_increments == [0.8] * params.sets
    assert repr(params).startswith("Params(set_size=5, sets=5, ")
    assert "stage1_searches_per_start" in orvex.Params.__doc__
    assert [f.name for f in orvex.SimulationParams.fields()][:2] == ["simulations", "genes"]


@pytest.mark.parametrize(
    "fields, named",
    [
        ({"set_size": 2.5}, "set_size = 2.5"),
        ({"set_size": None}, "set_size"),
        ({"permutations": math.nan}, "permutations"),
        ({"seed1": math.inf}, "seed1"),
        ({"seed1": 2**40}, "seed1"),
        ({"sets": 10**7}, "sets"),
        ({"sets": 2, "stage2_increments": [0.5, 0.5, 0.5]}, "stage2_increments"),
        ({"set_size": "5"}, "set_size"),
        ({"set_sise": 5}, "set_sise"),
    ],
)
def test_a_refused_value_names_the_field_and_value(fields, named):
    with pytest.raises(ValueError, match=named):
        orvex.Params(**fields)


def test_setting_a_field_checks_it_and_leaves_the_record_as_it_was():
    params = orvex.Params(sets=2)
    assert params.stage2_increments == [0.8, 0.8]
    params.permutations = 7
    assert params.permutations == 7
    with pytest.raises(ValueError, match="permutations"):
        params.permutations = -0.5
    assert params.permutations == 7
    with pytest.raises(AttributeError):
        params.no_such_field = 1
    assert params.replace(sets=3).stage2_increments == [0.8, 0.8, 0.8]
    assert params.sets == 2


def test_classic_files_read_and_written(tmp_path):
    params = orvex.Params.read(EXAMPLES / "all_bt_1000_UI.txt")
    assert params.permutations == 40 and params.stage1_searches_per_start == 2000
    params.write(tmp_path / "t_UI.txt")
    assert orvex.Params.read(tmp_path / "t_UI.txt") == params
    study = orvex.SimulationParams.read(EXAMPLES / "simdemo_simu_UI.txt")
    assert study.simulations == 20 and study.mean_trt == 2.0
    study.write(tmp_path / "t_simu_UI.txt")
    assert orvex.SimulationParams.read(tmp_path / "t_simu_UI.txt") == study
    assert sorted(p.name for p in tmp_path.iterdir()) == ["t_UI.txt", "t_simu_UI.txt"]
    with pytest.raises(orvex.OrvexError, match="missing_UI.txt"):
        orvex.Params.read(tmp_path / "missing_UI.txt")


def test_a_files_warnings_are_orvex_warnings(tmp_path):
    text = (EXAMPLES / "all_bt_1000_UI.txt").read_text().replace("sets:", "set_count:", 1)
    (tmp_path / "t_UI.txt").write_text(text)
    with pytest.warns(orvex.OrvexWarning, match="t_UI.txt: line 2: the label \"set_count:\"") as caught:
        assert orvex.Params.read(tmp_path / "t_UI.txt") == orvex.Params.read(EXAMPLES / "all_bt_1000_UI.txt")
    assert [w.filename for w in caught] == [__file__]


def test_copies_and_pickles_keep_the_values():
    params = orvex.Params(sets=3, permutations=9)
    for again in (copy.copy(params), copy.deepcopy(params), pickle.loads(pickle.dumps(params))):
        assert again == params and type(again) is orvex.Params
    study = orvex.SimulationParams(genes=50)
    assert pickle.loads(pickle.dumps(study)) == study


@pytest.mark.parametrize("record", [orvex.Params, orvex.SimulationParams])
def test_the_field_order_is_the_order_of_the_files_reader(record):
    # Field k set to k (k + 0.5 for a real field; the two increments 0.25 and
    # 0.75): line k of the classic file holds the k-th field's value.
    values = {}
    for k, field in enumerate(record.fields(), start=1):
        if field.kind == "whole":
            values[field.name] = k
        elif field.kind == "real":
            values[field.name] = k + 0.5
        else:
            values[field.name] = [0.25, 0.75]
    if record is orvex.Params:
        values["sets"] = 2
    params = record(**values)
    lines = params.text().split("\r\n")
    assert list(params.to_dict()) == [f.name for f in record.fields()]
    for line, (name, value) in zip(lines, params.to_dict().items()):
        shown = line.split()[1:]
        expected = value if isinstance(value, list) else [value]
        assert [float(v) for v in shown] == [float(v) for v in expected], (name, line)
    assert len([line for line in lines if line]) == len(record.fields())
