# Two commands do all the set-up on a fresh machine:
#   make test   configure, build and run every test
#   make demo   build everything and run the program on sample data
# PRESET names the configure preset of CMakePresets.json (default, large,
# sanitize), built in build/ or build-PRESET unless BUILD says otherwise;
# CMAKE_FLAGS are added to the preset's settings.
MAKEFLAGS += --no-print-directory
PRESET ?= default
BUILD ?= $(if $(filter default,$(PRESET)),build,build-$(PRESET))
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build configure test demo clean prerequisites

all: build

prerequisites:
	@scripts/prerequisites

configure: prerequisites
	@cmake --preset $(PRESET) -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# CTest's summary names the skipped tests; scripts/skipped_tests adds the
# reason each gave, from the JUnit file CTest writes in the build directory.
test: build
	@status=0; ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --output-junit ctest-junit.xml || status=$$?; \
	  scripts/skipped_tests $(BUILD)/ctest-junit.xml; exit $$status

demo: build
	@scripts/demo $(BUILD)

clean:
	rm -rf $(BUILD)
