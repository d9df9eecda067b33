# Convenience front end: no CMake knowledge needed.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan
MPI_BUILD ?= build-mpi
BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
PY_BUILD ?= build-python
# Debian's interpreter: the python3 first on PATH may be another that does not
# see Debian's packages (pybind11, numpy, pandas, pytest).
PYTHON ?= /usr/bin/python3
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?= data_reader search_parameters simulation_parameters checkpoint import_readers line_reader shard

.PHONY: deps-build deps-test deps-bench deps-mpi deps-slurm deps-python python python-install python-test deps-r r-check r-install all build orvex test test-sanitize test-tsan test-mpi test-slurm format-check bench bench-baseline bench-build fuzz fuzz-build demo simdemo clean

all: build

# The Debian packages each target needs, installed when missing (as root) or
# named (scripts/install-deps): the build needs only what orvex links.
deps-build:
	@bash scripts/install-deps build
deps-test:
	@bash scripts/install-deps test
deps-bench:
	@bash scripts/install-deps bench
deps-mpi:
	@bash scripts/install-deps mpi
deps-slurm:
	@bash scripts/install-deps slurm
deps-python:
	@bash scripts/install-deps python
deps-r:
	@bash scripts/install-deps r

build: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, without the tests (what the demos need).
orvex: deps-build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target orvex

test: deps-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps-test
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The sources in the project's layout (.clang-format).
CLANG_FORMAT ?= clang-format-14
format-check:
	$(CLANG_FORMAT) --dry-run --Werror $$(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.cpp' 'fuzz/*.h' 'fuzz/*.cpp' 'python/src/*.cpp')

# The tests that run work on several threads, under the thread sanitizer.
TSAN_TESTS ?= Threads*:TaskRunner*:RandomStream*:TaskSeeds*:WorkerPool*:SideBySide*:SpeculativeMoves*:RunScope*:PerTaskRun*:IWLoop*:ApiAnalysis.AStop*:ApiAnalysis.Every*:ApiAnalysis.ASecond*:ApiStudy.Callbacks*
test-tsan: deps-test
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(TSAN_BUILD)/orvex_tests --gtest_filter='$(TSAN_TESTS)'

# orvex-mpi (ORVEX_MPI=ON) and its tests: three ranks through mpirun against one process.
test-mpi: deps-mpi
	cmake -S . -B $(MPI_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVEX_MPI=ON
	cmake --build $(MPI_BUILD) -j $(JOBS)
	cd $(MPI_BUILD) && ctest --output-on-failure -L mpi

# The batch scripts of examples/slurm as written, on a one-node Slurm cluster
# that scripts/test-slurm starts and stops (as root; about a minute and a
# half, most of it waiting for a time limit), against one plain run.
test-slurm: deps-slurm
	cmake -S . -B $(MPI_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVEX_MPI=ON
	cmake --build $(MPI_BUILD) -j $(JOBS)
	bash scripts/test-slurm $(MPI_BUILD)

# The Python module (orvex._orvex beside the package's files in
# $(PY_BUILD)/python/orvex) and the program the tests compare it with.
python: deps-python
	cmake -S . -B $(PY_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVEX_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON)
	cmake --build $(PY_BUILD) -j $(JOBS) --target orvex _orvex

# Installs the package with pip (python/setup.py installs the module CMake
# built above). Debian's pip refuses a plain install into its own Python
# ("externally-managed-environment"), hence --break-system-packages; for a
# virtual environment made with `python3 -m venv --system-site-packages`,
# pass PYTHON=venv/bin/python.
PIP_INSTALL_FLAGS ?= --no-build-isolation --no-index --break-system-packages
python-install: python
	ORVEX_PYTHON_BUILD=$(abspath $(PY_BUILD)) JOBS=$(JOBS) $(PYTHON) -m pip install $(PIP_INSTALL_FLAGS) ./python

# pytest on the built package (-P: not python/orvex below the current folder),
# against the built orvex (ORVEX_EXE).
python-test: python
	ORVEX_EXE=$(abspath $(PY_BUILD))/orvex PYTHONPATH=$(abspath $(PY_BUILD))/python \
	  $(PYTHON) -P -m pytest -q -p no:cacheprovider python/tests
# The R package (r/): the core's sources copied in, R CMD build, then R CMD
# check --no-manual with no error and no warning; its tests compare results
# with the orvex built here. r-install installs the package for the user.
r-check: deps-r orvex
	ORVEX_EXE=$(abspath $(BUILD))/orvex MAKEFLAGS=-j8 bash scripts/r-check
r-install: deps-r
	MAKEFLAGS=-j8 bash scripts/r-check install

# Analysis of the example leukaemia data set.
demo: orvex
	mkdir -p examples/run
	cp examples/all_bt_1000.marr examples/all_bt_1000_UI.txt examples/run/
	cp examples/all_bt.samples.tsv examples/run/all_bt_1000.samples.tsv
	cp examples/all_bt_1000.genes.tsv examples/run/
	cd examples/run && ../../$(BUILD)/orvex --restart all_bt_1000 > all_bt_1000.log
	@echo
	@head -n 7 examples/run/all_bt_1000_Report.txt
	@echo
	@echo "Report written: examples/run/all_bt_1000_Report.txt (progress in examples/run/all_bt_1000.log)"
	@echo "Tables: examples/run/all_bt_1000_sets.tsv, _set_genes.tsv, _null.tsv; run record: examples/run/all_bt_1000_run.json"
	@echo "HTML report: examples/run/all_bt_1000.html"

# A small simulation study of the method.
simdemo: orvex
	mkdir -p examples/run
	cp examples/simdemo_simu_UI.txt examples/simdemo_UI.txt examples/run/
	cd examples/run && ../../$(BUILD)/orvex --restart 1 simdemo > simdemo.log
	@echo
	@head -n 11 examples/run/simdemo_report.txt
	@echo
	@echo "Summary written: examples/run/simdemo_report.txt (progress in examples/run/simdemo.log)"
	@echo "Per simulation: examples/run/simdemo_simulation.tsv; HTML report: examples/run/simdemo_simulation.html"

# Scoring, whole-analysis, threads, data-reader, import, checkpoint and caps
# benchmarks (Release build). The real-size analysis is also timed against the executable of BASELINE_COMMIT
# (the commit before the scoring work), built from the repository's history in
# $(BASELINE_BUILD); without that commit (no git, a shallow clone) it is left out.
BASELINE_COMMIT ?= 9b4e9fb
BASELINE_BUILD ?= build-baseline
bench: bench-build bench-baseline
	$(BENCH_BUILD)/orvex_bench_scoring
	if [ -x $(BASELINE_BUILD)/build/orvex ]; then ORVEX_BASELINE=$(abspath $(BASELINE_BUILD))/build/orvex $(BENCH_BUILD)/orvex_bench_analysis; \
	else $(BENCH_BUILD)/orvex_bench_analysis; fi
	$(BENCH_BUILD)/orvex_bench_threads
	$(BENCH_BUILD)/orvex_bench_reader
	$(BENCH_BUILD)/orvex_bench_import
	$(BENCH_BUILD)/orvex_bench_checkpoint
	$(BENCH_BUILD)/orvex_bench_classicthreads
	$(BENCH_BUILD)/orvex_bench_caps

bench-baseline: deps-build
	@if [ -x $(BASELINE_BUILD)/build/orvex ]; then exit 0; fi; \
	if git rev-parse -q --verify '$(BASELINE_COMMIT)^{commit}' >/dev/null 2>&1; then \
	  rm -rf $(BASELINE_BUILD) && mkdir -p $(BASELINE_BUILD)/src && \
	  git archive $(BASELINE_COMMIT) | tar -x -C $(BASELINE_BUILD)/src && \
	  cmake -S $(BASELINE_BUILD)/src -B $(BASELINE_BUILD)/build -DCMAKE_BUILD_TYPE=Release >/dev/null && \
	  cmake --build $(BASELINE_BUILD)/build -j $(JOBS) --target orvex; \
	else echo "bench: commit $(BASELINE_COMMIT) is not in this checkout; the analysis is not timed against it"; fi

bench-build: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)

# The readers under libFuzzer with the address and UB sanitizers (clang), each
# for FUZZ_SECONDS on a copy of its seed corpus in fuzz/corpus; the corpus it
# grows and any failing input stay in $(FUZZ_BUILD). Inputs reach 4096 bytes,
# a checkpoint's or task files' (whose seeds are larger) 16384.
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t; \
	  cp fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
	  echo "== fuzzing $$t for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    $(FUZZ_BUILD)/orvex_fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=$$(case $$t in checkpoint|shard) echo 16384;; *) echo 4096;; esac) -timeout=30 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ $(FUZZ_BUILD)/corpus/$$t \
	    > $(FUZZ_BUILD)/fuzz_$$t.log 2>&1 || { grep -vE '^(#[0-9]+|INFO:)' $(FUZZ_BUILD)/fuzz_$$t.log | tail -n 80; \
	      echo "fuzzing $$t failed: input kept in $(FUZZ_BUILD)/artifacts/$$t/"; exit 1; }; \
	  grep -E '^(Done|stat::number_of_executed_units)' $(FUZZ_BUILD)/fuzz_$$t.log || true; \
	done

fuzz-build: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) $(addprefix --target orvex_fuzz_,$(FUZZ_TARGETS))

clean:
	rm -rf $(BUILD) $(PY_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(MPI_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(BASELINE_BUILD)
	rm -rf r-check r/src/core r/src/core_*.cpp r/src/*.o r/src/*.so $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(MPI_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(BASELINE_BUILD)
