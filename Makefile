# Convenience front end: no CMake knowledge needed.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-sanitize
BENCH_BUILD ?= build-bench

.PHONY: all build test test-sanitize bench bench-build demo simdemo clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# Analysis of the example leukaemia data set (about half a minute on one core).
demo: build
	mkdir -p examples/run
	cp examples/all_bt_1000.marr examples/all_bt_1000_UI.txt examples/run/
	cd examples/run && ../../$(BUILD)/orvex all_bt_1000 > all_bt_1000.log
	@echo
	@head -n 7 examples/run/all_bt_1000_Report.txt
	@echo
	@echo "Report written: examples/run/all_bt_1000_Report.txt (progress in examples/run/all_bt_1000.log)"

# A small simulation study of the method (about half a minute on one core).
simdemo: build
	mkdir -p examples/run
	cp examples/simdemo_simu_UI.txt examples/simdemo_UI.txt examples/run/
	cd examples/run && ../../$(BUILD)/orvex 1 simdemo > simdemo.log
	@echo
	@head -n 11 examples/run/simdemo_report.txt
	@echo
	@echo "Summary written: examples/run/simdemo_report.txt (progress in examples/run/simdemo.log)"

# Scoring benchmarks and the whole-analysis benchmark (Release build).
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	$(BENCH_BUILD)/orvex_bench_scoring
	$(BENCH_BUILD)/orvex_bench_analysis

bench-build:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DORVEX_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD)
