"""orvex in Python: the gene-set search on data you hold in memory.

Run the search on a pandas DataFrame (genes in rows, samples in columns) or a
2-D NumPy array, and get the command line's tables back as DataFrames::

    import orvex, pandas as pd
    params = orvex.Params.read("examples/all_bt_1000_UI.txt")
    data = orvex.read_marr("examples/all_bt_1000.marr")
    groups = ["B"] * 95 + ["T"] * 33
    result = orvex.search(data, groups, control="B", treatment="T", params=params)
    print(result.sets)

The parameters, their defaults and their checks are the command line's
(``TITLE_UI.txt``, ``TITLE_simu_UI.txt``): :class:`Params` and
:class:`SimulationParams` hold them under their names in ``TITLE_run.json``.

One run at a time per process: a search started while another is in progress
(in another thread) raises :class:`RuntimeError` and changes nothing. A run
releases the GIL while it works; Ctrl-C in the main thread stops it within a
second and raises :class:`KeyboardInterrupt` once the run's threads have
ended; :func:`stop` asks it to stop from any thread.

A run's warnings (values that look unlogged, parameters that make the
results meaningless) are Python warnings of the category
:class:`OrvexWarning`, issued once the run has returned and pointing at the
call of :func:`search` or :func:`simulate`: ``warnings.catch_warnings()``,
``warnings.simplefilter`` and ``python -W error::orvex.OrvexWarning`` apply.
Notes (samples of other groups dropped) go to the logger ``"orvex"`` at
level INFO (silent unless logging is configured, e.g.
``logging.basicConfig(level=logging.INFO)``); progress goes to
``sys.stderr`` while a run with ``progress=True`` works (rewritten in place
on a terminal).
"""

from __future__ import annotations

import json
import logging
import math
import numbers
import os
import re
import sys
import tempfile
import warnings
from dataclasses import dataclass, field
from typing import Any, Callable, ClassVar, Dict, Iterable, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import pandas as pd

from . import _orvex
from ._orvex import OrvexError, Stopped

__all__ = [
    "Field",
    "OrvexError",
    "OrvexWarning",
    "Params",
    "Result",
    "SimulationParams",
    "SimulationResult",
    "read",
    "read_marr",
    "search",
    "simulate",
    "stop",
    "Stopped",
]

__version__ = "0.2.0"

#: A field's value: an int (whole-number field), a float, or a list of floats
#: (``stage2_increments``).
FieldValue = Union[int, float, List[float]]

_FieldPairs = List[Tuple[str, List[float]]]

_STREAMS = ("single", "per-task")

#: The package's logger: notes of a run at INFO. The package adds no handler
#: but a NullHandler; the application configures logging.
_logger = logging.getLogger("orvex")
_logger.addHandler(logging.NullHandler())


class OrvexWarning(UserWarning):
    """A warning of orvex's: the run went on, but something may make its
    results wrong or meaningless (values that look unlogged, parameters the
    data cannot serve). Filter it as any warning category, e.g.
    ``warnings.simplefilter("error", orvex.OrvexWarning)`` or
    ``python -W error::orvex.OrvexWarning``."""


_WARNING_ACTIONS = ("default", "always", "ignore", "module", "once", "error")


def _apply_warning_options() -> None:
    """Installs the filters of ``-W`` options and ``PYTHONWARNINGS``
    entries that name ``orvex.OrvexWarning``. Python reads those options at
    start-up, before its site folders are on the path, so it cannot import
    orvex then and ignores them ("Invalid -W option ignored"). They are
    installed here as Python would have installed them, after every filter
    already in place (so that none set before, by an option or by the
    program, is overridden), the last option first as Python orders them.
    Where Python could import orvex at start-up, its own filters come first
    and these repeat them."""
    for option in reversed(sys.warnoptions):
        parts = [p.strip() for p in option.split(":")]
        if len(parts) > 5 or len(parts) < 3 or parts[2] != f"{__name__}.OrvexWarning":
            continue
        parts += [""] * (5 - len(parts))
        action, message, _, module, line = parts
        if action == "all":
            action = "always"
        action = next((a for a in _WARNING_ACTIONS if a.startswith(action)), "") if action else "default"
        if not action or (line and not line.isdigit()):
            continue  # an option Python refuses
        warnings.filterwarnings(
            action,
            re.escape(message),
            OrvexWarning,
            re.escape(module) + r"\Z" if module else "",
            int(line) if line else 0,
            append=True,
        )


_apply_warning_options()


class _RunMessages:
    """A run's messages, a line at a time from the module (``sink(kind,
    line)``): progress written to ``sys.stderr`` as it comes, notes logged,
    warnings kept to be issued once the run has returned (on the calling
    thread, where a warning turned into an error by a filter can be raised).
    """

    def __init__(self) -> None:
        self.warnings: List[str] = []
        self._shown = 0  # the width of the progress line shown in place, 0: none
        self._in_place: Optional[bool] = None

    def __call__(self, kind: str, line: str) -> None:
        if kind == "progress":
            self._progress(line)
        elif kind == "note":
            self.end_progress()
            _logger.info(line)
        else:
            self.warnings.append(line)

    def _progress(self, line: str) -> None:
        err = sys.stderr
        if err is None:
            return
        try:
            if self._in_place is None:
                self._in_place = bool(err.isatty())
            if self._in_place:
                err.write("\r" + line.ljust(self._shown))
                self._shown = max(len(line), 1)
            else:
                err.write(line + "\n")
            err.flush()
        except (OSError, ValueError, AttributeError):
            pass  # a closed or odd sys.stderr loses the progress, not the run

    def end_progress(self) -> None:
        """Ends a progress line shown in place (before other text, and at
        the end of the run)."""
        if not self._shown:
            return
        self._shown = 0
        try:
            sys.stderr.write("\n")
            sys.stderr.flush()
        except (OSError, ValueError, AttributeError):
            pass

    def issue(self, stacklevel: int, interrupted: bool) -> None:
        """Issues the run's warnings as OrvexWarning. After an interrupt, a
        warning that a filter turns into an error is dropped: the interrupt
        is what the caller gets."""
        pending, self.warnings = self.warnings, []
        for text in pending:
            try:
                warnings.warn(text, OrvexWarning, stacklevel=stacklevel + 1)
            except Exception:
                if not interrupted:
                    raise


def _run(call: Callable[..., Dict[str, Any]], *args: Any) -> Dict[str, Any]:
    """``call(*args, sink)`` (a module run), its messages to their channels.
    Warnings are issued after the run, pointing at the caller of the public
    function that called this one; one that a filter makes an error is
    raised in place of the run's result or of its own error (as it would
    have been raised first had the run issued it as it went)."""
    messages = _RunMessages()
    failure: Optional[BaseException] = None
    raw: Dict[str, Any] = {}
    try:
        raw = call(*args, messages)
    except BaseException as error:  # raised again below, after the warnings
        failure = error
    messages.end_progress()
    try:
        # 1: issue's caller (here), 2: the public function, 3: its caller.
        messages.issue(stacklevel=3, interrupted=isinstance(failure, KeyboardInterrupt))
        if failure is not None:
            raise failure
    finally:
        failure = None  # no reference cycle through the traceback
    return raw


@dataclass(frozen=True)
class Field:
    """One parameter: its name in ``TITLE_run.json``, its kind (``"whole"``,
    ``"real"`` or ``"real_list"``), its classic default and its label in the
    classic parameter file."""

    name: str
    kind: str
    default: FieldValue
    help: str


def _typed(kind: str, values: Sequence[float]) -> FieldValue:
    if kind == "real_list":
        return [float(v) for v in values]
    if kind == "whole":
        return int(values[0])
    return float(values[0])


def _number(name: str, value: Any) -> float:
    if value is None or value is pd.NA or value is pd.NaT:
        return math.nan
    if isinstance(value, numbers.Real):
        try:
            return float(value)
        except OverflowError:
            return math.inf if value > 0 else -math.inf
    raise ValueError(f"{name}: {value!r} is not a number")


def _as_floats(name: str, value: Any) -> List[float]:
    """A field's value as the list of doubles the core checks (NaN for None
    or a missing value, which the core refuses like R's NA)."""
    if isinstance(value, (str, bytes)):
        raise ValueError(f"{name}: {value!r} is not a number")
    if isinstance(value, Iterable):
        return [_number(name, v) for v in value]
    return [_number(name, value)]


class _ParameterRecord:
    """What Params and SimulationParams share: the values of every field, in
    field order, as the core took them."""

    _fields: ClassVar[List[Field]]
    _field_index: ClassVar[Dict[str, int]]
    _file_label: ClassVar[str]

    __slots__ = ("_values",)

    # The core's functions for this record (set by the subclasses).
    @staticmethod
    def _core_values(pairs: _FieldPairs) -> _FieldPairs:
        raise NotImplementedError

    @staticmethod
    def _core_read(file_name: str) -> Tuple[_FieldPairs, List[str]]:
        raise NotImplementedError

    @staticmethod
    def _core_text(pairs: _FieldPairs) -> str:
        raise NotImplementedError

    def __init__(self, **fields: Any) -> None:
        object.__setattr__(self, "_values", self._apply([], fields))

    @classmethod
    def _apply(cls, base: _FieldPairs, updates: Mapping[str, Any]) -> _FieldPairs:
        # Known fields in field order (`sets` before `stage2_increments`),
        # unknown names last: the core refuses them by name.
        names = sorted(updates, key=lambda n: cls._field_index.get(n, len(cls._field_index)))
        pairs = list(base) + [(n, _as_floats(n, updates[n])) for n in names]
        return [(n, list(v)) for n, v in cls._core_values(pairs)]

    @classmethod
    def _from_pairs(cls, pairs: _FieldPairs):
        record = cls.__new__(cls)
        object.__setattr__(record, "_values", cls._apply(pairs, {}))
        return record

    @classmethod
    def fields(cls) -> List[Field]:
        """Every field: name, kind, classic default, and its meaning and label."""
        return list(cls._fields)

    def replace(self, **fields: Any):
        """A copy with these fields changed (checked as the constructor checks them)."""
        record = type(self).__new__(type(self))
        object.__setattr__(record, "_values", self._apply(self._values, fields))
        return record

    def to_dict(self) -> Dict[str, FieldValue]:
        """The fields and their values, in the order of ``TITLE_run.json``."""
        kinds = {f.name: f.kind for f in self._fields}
        return {name: _typed(kinds[name], values) for name, values in self._values}

    def __getattr__(self, name: str) -> FieldValue:
        if name.startswith("_"):
            raise AttributeError(name)
        index = type(self)._field_index.get(name)
        if index is None:
            raise AttributeError(f"{type(self).__name__} has no field {name!r}")
        return _typed(self._fields[index].kind, self._values[index][1])

    def __setattr__(self, name: str, value: Any) -> None:
        if name not in type(self)._field_index:
            raise AttributeError(f"{type(self).__name__} has no field {name!r}")
        object.__setattr__(self, "_values", self._apply(self._values, {name: value}))

    def __reduce__(self):
        # For copy and pickle: the values, checked again when rebuilt.
        return (type(self)._from_pairs, (self._values,))

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self._values == other._values  # type: ignore[attr-defined]

    def __repr__(self) -> str:
        inner = ", ".join(f"{name}={value!r}" for name, value in self.to_dict().items())
        return f"{type(self).__name__}({inner})"

    @classmethod
    def read(cls, file_name: Union[str, "os.PathLike[str]"]):
        """Reads a classic parameter file with the command line's reader; its
        warnings are issued as :class:`OrvexWarning`. Raises OrvexError
        naming the file and what is wrong."""
        pairs, notes = cls._core_read(os.fspath(file_name))
        for note in notes:
            warnings.warn(note, OrvexWarning, stacklevel=2)
        return cls._from_pairs([(n, list(v)) for n, v in pairs])

    def text(self) -> str:
        """The classic parameter file's text of these values."""
        return self._core_text(self._values)

    def write(self, file_name: Union[str, "os.PathLike[str]"]) -> None:
        """Writes the classic parameter file (whole or not at all: a
        temporary file beside it is renamed over it)."""
        path = os.fspath(file_name)
        folder = os.path.dirname(os.path.abspath(path))
        fd, temporary = tempfile.mkstemp(prefix=".orvex-", dir=folder)
        try:
            with os.fdopen(fd, "w", encoding="utf-8", newline="") as out:
                out.write(self.text())
            os.replace(temporary, path)
        except BaseException:
            os.unlink(temporary)
            raise


def _field_table(raw: List[Dict[str, Any]]) -> List[Field]:
    return [Field(f["name"], f["kind"], _typed(f["kind"], f["defaults"]), f["help"]) for f in raw]


def _field_doc(fields: List[Field]) -> str:
    return "\n".join(f"    {f.name} ({f.kind}, default {f.default!r}): {f.help}" for f in fields)


class Params(_ParameterRecord):
    """The search parameters (``TITLE_UI.txt``), under their names in
    ``TITLE_run.json``, with the classic defaults.

    ``Params(set_size=4, permutations=100)`` checks every value by the
    command line's rules: a whole-number field takes a finite whole value
    within int range, counts above 1000000 are refused, and a missing value
    (``None``, NaN) is refused; a refused value raises :class:`ValueError`
    naming the field and the value. Fields are read and set as attributes
    (setting checks again); :meth:`read` and :meth:`write` use the classic
    file.
    """

    __slots__ = ()
    _fields = _field_table(_orvex.search_fields())
    _field_index = {f.name: i for i, f in enumerate(_fields)}
    _core_values = staticmethod(_orvex.search_values)
    _core_read = staticmethod(_orvex.read_search_file)
    _core_text = staticmethod(_orvex.search_file_text)


class SimulationParams(_ParameterRecord):
    """The simulation parameters (``TITLE_simu_UI.txt``), under their names
    in ``TITLE_run.json``, with the classic defaults; checked, read and
    written as :class:`Params` is."""

    __slots__ = ()
    _fields = _field_table(_orvex.simulation_fields())
    _field_index = {f.name: i for i, f in enumerate(_fields)}
    _core_values = staticmethod(_orvex.simulation_values)
    _core_read = staticmethod(_orvex.read_simulation_file)
    _core_text = staticmethod(_orvex.simulation_file_text)


Params.__doc__ = (Params.__doc__ or "") + "\n    Fields:\n\n" + _field_doc(Params._fields) + "\n"
SimulationParams.__doc__ = (
    (SimulationParams.__doc__ or "") + "\n    Fields:\n\n" + _field_doc(SimulationParams._fields) + "\n"
)


def _frame(columns: List[Tuple[str, str, Any]]) -> pd.DataFrame:
    """A result table as a DataFrame: real columns float64 (NaN: an empty
    field), whole columns int64, text columns str, logical ones (such as
    ``found``) bool."""
    data: Dict[str, Any] = {}
    for name, kind, values in columns:
        if kind == "real":
            data[name] = np.asarray(values, dtype=np.float64)
        elif kind == "whole":
            data[name] = np.asarray(values, dtype=np.int64)
        elif kind == "text":
            data[name] = pd.Series(list(values), dtype=object)
        elif kind in ("bool", "logical"):
            data[name] = np.asarray(values, dtype=bool)
        else:  # a kind of column this package does not know: as the module gives it
            data[name] = np.asarray(values)
    return pd.DataFrame(data, columns=[c[0] for c in columns])


@dataclass
class Result:
    """What a search gives, as the command line's tables.

    Attributes:
        sets: ``TITLE_sets.tsv``: one row per tested set (``set``, ``genes``,
            ``rows``, ``statistic``, ``count``, ``permutations``,
            ``p_value``, ``p_value_plus1``, ``symbols``). A set that stage 2
            did not find has a NaN statistic and p-values (and ``found``
            False where the table has that column).
        set_genes: ``TITLE_set_genes.tsv``: one row per gene of every set.
        null: ``TITLE_null.tsv``: each permutation's best statistic.
        params: the parameters as used.
        run: the run's facts, as ``TITLE_run.json`` holds them.
        set_values: each found set's genes' values (genes x the run's
            samples, control then treatment), in set order; empty frames for
            a run read back from its files.
        output: the classic standard-output lines of the run.
        slides_drawn: the slides one draw takes from each group (columns
            ``A`` and ``B``) in stage 1 and stage 2 (index ``1`` and ``2``),
            as the search resolves ``used_slides_A/B`` and
            ``chosen_slides_from_A/B`` against the groups.

    ``print(result)`` shows :meth:`summary`.
    """

    sets: pd.DataFrame
    set_genes: pd.DataFrame
    null: pd.DataFrame
    params: Params
    run: Dict[str, Any]
    set_values: List[pd.DataFrame] = field(default_factory=list)
    output: str = ""
    slides_drawn: pd.DataFrame = field(default_factory=lambda: _slides_drawn([[0, 0], [0, 0]]))

    @property
    def found(self) -> pd.Series:
        """Whether stage 2 found each set (bool, indexed as ``sets``): the
        ``found`` column, or True for every set of a table without one."""
        if "found" in self.sets.columns:
            return self.sets["found"].astype(bool)
        return pd.Series(True, index=self.sets.index, dtype=bool, name="found")

    def summary(self) -> str:
        """A short account of the run: its design, then each set's
        statistic, count, p-value and genes ("not found" for a set stage 2
        did not find)."""
        found = self.found
        lines = [
            f"orvex search: {len(self.sets)} sets of {self.params.set_size} genes"
            + (f" ({int((~found).sum())} not found)" if not found.all() else "")
            + f", {len(self.null)} permutations"
            + (f" ({self.run['random_layout']['streams']} layout)" if self.run.get("random_layout") else "")
        ]
        groups = self.run.get("groups") or []
        if groups:
            lines.append("groups: " + ", ".join(f"{g['label']} {g['slides']} samples" for g in groups))
            drawn = self.slides_drawn
            if len(drawn) == 2 and drawn.to_numpy().any():
                lines.append(
                    "slides drawn (A + B): "
                    + ", ".join(f"stage {k} {drawn.loc[k, 'A']} + {drawn.loc[k, 'B']}" for k in (1, 2))
                )
        shown = [c for c in ("set", "statistic", "count", "p_value", "genes") if c in self.sets.columns]
        if len(self.sets) and shown:
            table = self.sets[shown].astype(object)
            for column in ("statistic", "count", "p_value"):
                if column in table.columns:
                    table.loc[~found.to_numpy(), column] = "not found" if column == "statistic" else ""
            lines.append(table.to_string(index=False, na_rep=""))
        return "\n".join(lines)

    def __str__(self) -> str:
        return self.summary()

    def __repr__(self) -> str:
        missing = int((~self.found).sum())
        return (
            f"<orvex.Result: {len(self.sets)} sets"
            + (f" ({missing} not found)" if missing else "")
            + f", {len(self.set_genes)} set genes, {len(self.null)} permutations>"
        )


@dataclass
class SimulationResult:
    """What a simulation study gives.

    Attributes:
        simulations: ``TITLE_simulation.tsv``: one row per simulation.
        report: ``TITLE_report.txt`` as the command line writes it.
        fdr1, fdr2: the summary's two false discovery rates.
        simulation_params, params: the parameters as used.
        run: the run's facts, as ``TITLE_run.json`` holds them.
        output: the classic standard-output lines of the study.
    """

    simulations: pd.DataFrame
    report: str
    fdr1: float
    fdr2: float
    simulation_params: SimulationParams
    params: Params
    run: Dict[str, Any]
    output: str = ""

    def __repr__(self) -> str:
        return f"<orvex.SimulationResult: {len(self.simulations)} simulations, fdr1={self.fdr1}, fdr2={self.fdr2}>"


def _params(params: Union[None, Params, Mapping[str, Any]], cls: type) -> Any:
    if params is None:
        return cls()
    if isinstance(params, cls):
        return params
    if isinstance(params, Mapping):
        return cls(**params)
    raise TypeError(f"params must be an orvex.{cls.__name__} or a mapping of its fields, not {type(params).__name__}")


def _settings(threads: int, streams: str) -> Tuple[int, str]:
    if streams not in _STREAMS:
        raise ValueError(f'streams must be "single" or "per-task", not {streams!r}')
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral) or threads < 0:
        raise ValueError(f"threads must be a whole number of 0 or more (0: every core), not {threads!r}")
    return int(threads), streams


def _result(raw: Dict[str, Any]) -> Result:
    samples = list(raw["samples"])
    if not samples:
        samples = [f"A{i + 1}" for i in range(raw["slides_a"])] + [f"B{i + 1}" for i in range(raw["slides_b"])]
    set_values = []
    for entry in raw["set_values"]:
        values = entry["values"]
        if values is None:
            frame = pd.DataFrame(index=pd.Index(entry["genes"], dtype=object))
        else:
            frame = pd.DataFrame(values, index=pd.Index(entry["genes"], dtype=object), columns=samples)
        frame.attrs["set"] = entry["set"]
        frame.attrs["rows"] = list(entry["rows"])
        set_values.append(frame)
    return Result(
        sets=_frame(raw["sets"]),
        set_genes=_frame(raw["set_genes"]),
        null=_frame(raw["null"]),
        params=Params._from_pairs([(n, list(v)) for n, v in raw["params"]]),
        run=json.loads(raw["run_json"]) if raw["run_json"] else {},
        set_values=set_values,
        output=raw.get("output", ""),
        slides_drawn=_slides_drawn(raw.get("slides_drawn", [[0, 0], [0, 0]])),
    )


def _slides_drawn(pairs: Sequence[Sequence[int]]) -> pd.DataFrame:
    """The slides per draw of each stage as a frame (index 1 and 2, columns A and B)."""
    return pd.DataFrame([list(p) for p in pairs], index=pd.Index([1, 2], name="stage"), columns=["A", "B"])


def _matrix(
    data: Any, genes: Optional[Sequence[Any]], samples: Optional[Sequence[Any]]
) -> Tuple[np.ndarray, List[str], List[str]]:
    if isinstance(data, pd.DataFrame):
        if genes is not None or samples is not None:
            raise TypeError("genes= and samples= are for an array; a DataFrame names them in its index and columns")
        try:
            values = data.to_numpy(dtype=np.float64, na_value=np.nan)
        except (TypeError, ValueError):
            # Object columns: their missing values (None, pd.NA) as NaN,
            # which the run refuses by gene and sample.
            cells = data.to_numpy(dtype=object)
            cells[pd.isna(cells)] = np.nan
            try:
                values = cells.astype(np.float64)
            except (TypeError, ValueError) as error:
                raise ValueError(f"orvex: the data must be numbers: {error}") from None
        return values, [str(g) for g in data.index], [str(s) for s in data.columns]
    try:
        values = np.asarray(data, dtype=np.float64)
    except (TypeError, ValueError) as error:
        raise ValueError(f"orvex: the data must be numbers: {error}") from None
    if values.ndim != 2:
        raise ValueError(f"orvex: the data must be a 2-D array (genes x samples), not {values.ndim}-D")
    if genes is None:
        raise TypeError("an array needs genes= (one name per row)")
    gene_names = [str(g) for g in genes]
    if len(gene_names) != values.shape[0]:
        raise ValueError(f"genes= names {len(gene_names)} genes, the array has {values.shape[0]} rows")
    sample_names = [] if samples is None else [str(s) for s in samples]
    if samples is not None and len(sample_names) != values.shape[1]:
        raise ValueError(f"samples= names {len(sample_names)} samples, the array has {values.shape[1]} columns")
    return values, gene_names, sample_names


def _same(label: Any, wanted: Any) -> bool:
    try:
        return bool(label == wanted)
    except (TypeError, ValueError):  # pd.NA and the like: no group
        return False


def _repeated(names: Sequence[str]) -> Optional[Tuple[str, List[int]]]:
    """The first name given more than once and the places (from 1) it is
    given at; None when every name is given once."""
    places: Dict[str, List[int]] = {}
    for place, name in enumerate(names, start=1):
        places.setdefault(name, []).append(place)
    for name, at in places.items():
        if len(at) > 1:
            return name, at
    return None


def _places(at: List[int]) -> str:
    return ", ".join(str(p) for p in at[:5]) + (", ..." if len(at) > 5 else "")


def _labels_by_name(groups: Union[pd.Series, Mapping[Any, Any]], samples: List[str]) -> List[Any]:
    """Each sample's label from groups keyed by sample name: every key and
    every sample name once (a name given twice would leave one of its
    samples with the other's group), every sample given a group."""
    if isinstance(groups, pd.Series):
        keys, labels = [str(i) for i in groups.index], groups.tolist()
        what = "the Series' index names"
    else:
        keys, labels = [str(k) for k in groups], list(groups.values())
        what = "the dict's keys (as text) name"
    twice = _repeated(keys)
    if twice:
        raise ValueError(
            f"groups: {what} sample {twice[0]!r} more than once (at {_places(twice[1])}); "
            "give each sample one group"
        )
    twice = _repeated(samples)
    if twice:
        raise ValueError(
            f"groups: the data name sample {twice[0]!r} more than once (columns {_places(twice[1])}), so groups "
            "matched by sample name cannot tell those samples apart: rename them, or give the groups as a "
            "sequence over the columns"
        )
    by_sample = dict(zip(keys, labels))
    missing = [s for s in samples if s not in by_sample]
    if missing:
        shown = ", ".join(repr(s) for s in missing[:5]) + (", ..." if len(missing) > 5 else "")
        raise ValueError(f"groups: no group for {len(missing)} of the data's samples: {shown}")
    return [by_sample[s] for s in samples]


def _group_codes(
    groups: Union[Sequence[Any], pd.Series, Mapping[Any, Any]],
    samples: List[str],
    columns: int,
    control: Any,
    treatment: Any,
) -> List[int]:
    """Each column's group for the core: 0 control, 1 treatment, -1 another
    group (dropped, with a note)."""
    if isinstance(groups, Mapping) and not isinstance(groups, pd.Series):
        if not samples:
            raise TypeError("groups: a dict matches samples by name; an array's samples are named by samples=")
        labels = _labels_by_name(groups, samples)
    elif isinstance(groups, pd.Series):
        labels = _labels_by_name(groups, samples) if samples else groups.tolist()
    else:
        if isinstance(groups, (str, bytes)):
            raise TypeError(
                "groups must be a sequence over the columns, or a pandas Series or dict keyed by sample name"
            )
        labels = list(groups)
    if len(labels) != columns:
        raise ValueError(f"groups holds {len(labels)} labels, the data have {columns} columns")
    if control == treatment:
        raise ValueError(f"control and treatment are the same group ({control!r})")
    codes = [0 if _same(label, control) else 1 if _same(label, treatment) else -1 for label in labels]
    dropped = [samples[i] if samples else str(i + 1) for i, c in enumerate(codes) if c < 0]
    if dropped:
        shown = ", ".join(dropped[:10]) + (", ..." if len(dropped) > 10 else "")
        _logger.info(
            "orvex: %d samples of other groups than %r and %r dropped: %s", len(dropped), control, treatment, shown
        )
    return codes


def _symbol(value: Any) -> str:
    if value is None:
        return ""
    try:
        if pd.isna(value):  # NaN, pd.NA, None
            return ""
    except (TypeError, ValueError):  # not a scalar: its text
        pass
    return str(value)


def _symbol_list(symbols: Union[None, Sequence[Any], pd.Series], genes: List[str]) -> List[str]:
    if symbols is None:
        return []
    if isinstance(symbols, pd.Series):
        by_gene: Dict[str, str] = {}
        for gene, value in zip(symbols.index, symbols.tolist()):
            text = _symbol(value)
            symbol = by_gene.setdefault(str(gene), text)
            if symbol != text:
                raise ValueError(f"symbols: the Series gives gene {str(gene)!r} two symbols ({symbol!r}, {text!r})")
        return [by_gene.get(g, "") for g in genes]
    if isinstance(symbols, (str, bytes)):
        raise TypeError("symbols must be a sequence over the genes or a pandas Series indexed by gene id")
    values = [_symbol(s) for s in symbols]
    if len(values) != len(genes):
        raise ValueError(f"symbols holds {len(values)} symbols, the data have {len(genes)} genes")
    return values


def search(
    data: Union[pd.DataFrame, np.ndarray],
    groups: Union[Sequence[Any], pd.Series, Mapping[Any, Any]],
    control: Any,
    treatment: Any,
    params: Union[None, Params, Mapping[str, Any]] = None,
    threads: int = 1,
    streams: str = "single",
    progress: bool = True,
    *,
    genes: Optional[Sequence[Any]] = None,
    samples: Optional[Sequence[Any]] = None,
    symbols: Union[None, Sequence[Any], pd.Series] = None,
    with_names: bool = True,
) -> Result:
    """Runs the search on the data as labelled and its permutations, as the
    command line runs it on the same data (the tables are equal value for
    value at every thread count).

    Args:
        data: a DataFrame with genes in rows (its index: the gene ids) and
            samples in columns, or a 2-D array with ``genes=`` (and
            optionally ``samples=``). Missing or infinite values are refused.
        groups: each column's group: a sequence over the columns, or a
            Series or dict keyed by sample name (in any order; matched by
            the names as text, each of which the keys and the data must give
            once).
        control, treatment: the two groups' labels. The run's samples are the
            control columns, then the treatment columns, each in the data's
            order; samples of other groups are dropped (a note to the
            ``"orvex"`` logger). As
            text, they name the groups in the run's facts (``run["groups"]``)
            and its warnings; the two texts must differ.
        params: the search parameters (:class:`Params` or a mapping of its
            fields); the classic defaults when None.
        threads: threads to use (0: every core); results do not depend on it.
        streams: ``"single"`` (the classic sequence of random numbers) or
            ``"per-task"`` (one sequence per permutation).
        progress: whether the run's progress is written to ``sys.stderr``
            (a line rewritten in place on a terminal, whole lines
            elsewhere). Warnings are :class:`OrvexWarning` whatever its value.
        symbols: the genes' symbols, for the ``symbols`` column of
            ``sets`` and the ``symbol`` column of ``set_genes`` (as
            ``TITLE.genes.tsv`` gives them to the command line): a Series
            indexed by gene id (in any order; a gene it lacks gets an empty
            symbol; an id given twice must have one symbol) or a sequence
            over the genes. None and NaN entries are
            empty symbols. None: no symbols (empty columns).
        with_names: tables name the genes (True, as ``orvex TITLE``) or give
            their row numbers (False, as ``orvex 2 TITLE``).

    Warns:
        OrvexWarning: what may make the results wrong or meaningless, issued
            once the run has returned (a filter that makes it an error
            raises it from this call in place of the result).

    Raises:
        ValueError: a refused parameter or input (OrvexError, a ValueError,
            carries the message and the command line's exit status).
        KeyboardInterrupt: Ctrl-C (or :func:`stop`, raising
            :class:`Stopped`) stopped the run; nothing is returned and no
            thread of the run is left.
        RuntimeError: another run is in progress in this process.
    """
    parameters = _params(params, Params)
    threads, streams = _settings(threads, streams)
    values, gene_names, sample_names = _matrix(data, genes, samples)
    codes = _group_codes(groups, sample_names, values.shape[1], control, treatment)
    symbol_list = _symbol_list(symbols, gene_names)
    raw = _run(
        _orvex.analyse,
        np.ascontiguousarray(values),
        gene_names,
        codes,
        sample_names,
        symbol_list,
        str(control),
        str(treatment),
        bool(with_names),
        parameters._values,
        streams,
        threads,
        bool(progress),
    )
    return _result(raw)


def simulate(
    sim_params: Union[None, SimulationParams, Mapping[str, Any]] = None,
    params: Union[None, Params, Mapping[str, Any]] = None,
    threads: int = 1,
    streams: str = "single",
    progress: bool = True,
) -> SimulationResult:
    """Runs a simulation study as ``orvex 1 TITLE`` does: draws the data
    sets and analyses each (as read back from its 10-decimal text) with
    ``params``. Errors, warnings, threads, streams and progress as in
    :func:`search`."""
    simulation = _params(sim_params, SimulationParams)
    parameters = _params(params, Params)
    threads, streams = _settings(threads, streams)
    raw = _run(_orvex.simulate, simulation._values, parameters._values, streams, threads, bool(progress))
    return SimulationResult(
        simulations=_frame(raw["simulations"]),
        report=raw["report"],
        fdr1=raw["fdr1"],
        fdr2=raw["fdr2"],
        simulation_params=SimulationParams._from_pairs([(n, list(v)) for n, v in raw["simulation_params"]]),
        params=Params._from_pairs([(n, list(v)) for n, v in raw["params"]]),
        run=json.loads(raw["run_json"]) if raw["run_json"] else {},
        output=raw["output"],
    )


def stop() -> bool:
    """Asks the run in progress (started from any thread) to stop: it ends
    within a second with :class:`Stopped` (a KeyboardInterrupt) once its
    threads have ended. Returns whether a run was in progress. For a run on
    a thread other than the main one, where Ctrl-C does not reach it."""
    return _orvex.request_stop() > 0


def read(title: Union[str, "os.PathLike[str]"]) -> Result:
    """Reads a command-line analysis back: ``TITLE_sets.tsv``,
    ``TITLE_set_genes.tsv``, ``TITLE_null.tsv`` and ``TITLE_run.json``.
    Raises OrvexError naming the file and what is wrong."""
    return _result(_orvex.read_run(os.fspath(title)))


def read_marr(file_name: Union[str, "os.PathLike[str]"]) -> pd.DataFrame:
    """Reads a labelled ``.marr`` data file (a header ``G A B``, then each
    gene's name and its A + B values) into a DataFrame with the genes in rows
    and the columns ``A1..Aa, B1..Bb`` (group A first).

    The file is read by the reader of the runs, so it takes what a run takes
    and refuses what a run refuses: OrvexError (a ValueError) with the run's
    message, naming the file and the line that is wrong."""
    values, genes, slides_a, slides_b = _orvex.read_marr(os.fspath(file_name))
    columns = [f"A{i + 1}" for i in range(slides_a)] + [f"B{i + 1}" for i in range(slides_b)]
    return pd.DataFrame(values, index=pd.Index(genes, dtype=object), columns=columns)
