# SPDX-License-Identifier: GPL-3.0-or-later
# The project's own commands. Every target installs what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all deps configure build run check test test-tsan tidy bench render format format-check clean \
	install uninstall package test-package screenshot \
	test-asan fuzz fuzz-long fuzz-build test-portability test-unpatched-juce

all: build

deps:
	@scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

configure: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	scripts/run-app $(BUILD_DIR)

# What to run after each change: the unit, component and end-to-end tests, without the hour-long
# soak and the package tests. CHECK_LEAVES_OUT names the labels left out.
CHECK_LEAVES_OUT ?= soak|package
check: build
	scripts/run-tests $(BUILD_DIR) $(JOBS) '$(CHECK_LEAVES_OUT)'

test: build
	scripts/run-tests $(BUILD_DIR) $(JOBS)

# The tests labelled "threads" (the two-thread engine test, the renderer's hand-over, the desktop's
# bus hand-over, the single-instance tests) under ThreadSanitizer, in a build of their own.
test-tsan: deps
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENARI_SANITIZE=thread -DQUENARI_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS) --target engine_thread_tests block_hand_over_tests audio_pipeline_tests engine_pipeline_tests \
		desktop_thread_tests single_instance_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/thread-sanitizer.supp" ctest --test-dir build-tsan -L threads --output-on-failure --no-tests=error

# The engine's samples of every sound on an x86-64 without FMA and on aarch64 (both under qemu) and
# on Debian 13's C library, each compared with this machine's. Needs root, for the chroot.
test-portability: build
	scripts/install-deps portability
	JOBS=$(JOBS) tests/portability/same_samples_everywhere.sh $(BUILD_DIR)

# Every test under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, in a build of its
# own, the end-to-end run of the app included. Left out: the package tests, which install the build
# rather than exercise it, the hour-long soak, which would take the sanitizers an hour per sound, the
# session under load, whose busy loops judge the speed of the app that users run, not of this one, and
# the tests labelled long, which play minutes of real audio through paths the others cover.
SANITIZER_OPTIONS = ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1" \
	LSAN_OPTIONS="suppressions=$(CURDIR)/tests/leak-sanitizer.supp:print_suppressions=0" \
	UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
test-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENARI_SANITIZE=address,undefined -DQUENARI_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	$(SANITIZER_OPTIONS) ctest --test-dir build-asan -LE '^(package|soak|load|long)$$' --output-on-failure --no-tests=error -j $(JOBS)

# The build with JUCE as Debian ships it (QUENARI_PATCH_JUCE off), in a folder of its own, and the tests
# of `make check` but those whose facts the patches in cmake/juce-<version> make true: the timer thread
# that sleeps until a timer is due, the window that wakes seldom, the pixels of a partial repaint
# (JUCE paints one at its own offset, and an idle window's last frame late), which the pixel tests of
# the focus ring and the reopened window's sliders read, the window's size hints and activation times,
# which GNOME's compositor would complain of, the memory a window made huge and small again gives
# back, at a HiDPI scale, a window first mapped 2 pixels from where it then stays, and the quick quit
# beside a silent bus, which needs the output thread's short wait on the device. Everything else
# works the same without them. The exhaustive tests of the sound path's own functions, which no JUCE
# patch touches, are left out too.
TESTS_OF_JUCE_PATCHES = JuceTimer\.aTimerStartedWhileTheTimerThreadRestsWaitsItsWholeFirstPeriod \
	PartialRepaint\.everyFrameOfASessionIsTheFrameAWholeRepaintDraws \
	PartialRepaint\.theFocusRingMovingRoundTheControlsLeavesTheFrameAWholeRepaintDraws \
	PartialRepaint\.aPaintReachesTheScreenWithoutWaitingForTheNextOne \
	Keyboard\.theSpeakersDialogOpensWithSpaceAndGivesTheKeyboardBackToItsButton \
	Keyboard\.theFocusedControlAloneIsRingedInTheHeadingColour \
	e2e_app e2e_app_under_pipewire e2e_window_wakes_seldom e2e_gnome_compositor e2e_window_memory \
	e2e_window_manager_hidpi e2e_silent_bus
space := $(subst ,, )
test-unpatched-juce: deps
	cmake -S . -B build-unpatched-juce -DCMAKE_BUILD_TYPE=Release -DQUENARI_PATCH_JUCE=OFF -DQUENARI_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-unpatched-juce -j $(JOBS)
	ctest --test-dir build-unpatched-juce -LE '^(soak|package|long|load|exhaustive)$$' -E '^($(subst $(space),|,$(strip $(TESTS_OF_JUCE_PATCHES))))$$' \
		--output-on-failure --no-tests=error -j $(JOBS)

# The libFuzzer targets, in a clang build of their own: a minute each, or FUZZ_SECONDS each.
FUZZ_SECONDS ?= 1800
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENARI_BUILD_FUZZERS=ON -DQUENARI_BUILD_BENCHMARKS=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	$(SANITIZER_OPTIONS) tests/fuzz/run-fuzzers.sh build-fuzz 60

fuzz-long: fuzz-build
	$(SANITIZER_OPTIONS) tests/fuzz/run-fuzzers.sh build-fuzz $(FUZZ_SECONDS)

bench: build
	scripts/run-benchmarks $(BUILD_DIR)

# A short demo session: 40 seconds of "Warm light" with a stop at 30 s.
render: build
	$(BUILD_DIR)/bin/quenari-render --output $(BUILD_DIR)/demo.wav --events $(BUILD_DIR)/demo.csv \
		--sound 1 --minutes 0 --stop-at 30 --seconds 40
	@echo "demo session: $(BUILD_DIR)/demo.wav (notes: $(BUILD_DIR)/demo.csv)"

# Installs under PREFIX; DESTDIR, when set, stages the files under another root.
# The list of what went onto this machine is kept apart from CMake's own
# manifest, which every later install or package run overwrites.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then cp $(BUILD_DIR)/install_manifest.txt $(BUILD_DIR)/installed-files.txt; fi

# Removes what `make install` from this build put onto this machine.
uninstall:
	@test -f $(BUILD_DIR)/installed-files.txt || { echo "uninstall: nothing installed from $(BUILD_DIR)"; exit 1; }
	xargs -d '\n' rm -f -- < $(BUILD_DIR)/installed-files.txt
	rm -f $(BUILD_DIR)/installed-files.txt

# A Debian package of the installed files, written into $(BUILD_DIR).
package: build
	cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)

test-package: build
	ctest --test-dir $(BUILD_DIR) -L package --output-on-failure --no-tests=error

# Refreshes docs/screenshot.png from the real window on a private display.
screenshot: build
	scripts/screenshot $(BUILD_DIR) docs/screenshot.png

# clang-tidy's bugprone and performance checks (.clang-tidy), warnings as errors, over our own
# sources, in parallel, with the build's compile commands.
tidy: build
	git ls-files '*.cpp' | sed 's|^|$(CURDIR)/|' | xargs run-clang-tidy -quiet -p $(BUILD_DIR) -j $(JOBS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

clean:
	rm -rf $(BUILD_DIR)
