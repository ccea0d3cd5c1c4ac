# Two entry points that work on a fresh machine:
#   make run   install dependencies, build, start the main program
#   make test  install dependencies, build, run every test
# make run ARGS="--frontend-port 0" passes options to the host
# (datalayer_host --help lists them).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS ?=
CCACHE_DIR ?= $(HOME)/.cache/controller-ccache
# A full build tree takes about 4 GB (objects with line tables; about 11 GB
# with PROJECT_FULL_DEBUG_INFO=ON), a sanitizer tree about 16 GB; the cache
# keeps objects compressed, so 20 GB holds the trees of several branches and
# of the sanitizer builds.
CCACHE_MAXSIZE ?= 20G
export CCACHE_DIR CCACHE_MAXSIZE

.PHONY: all deps configure build test run clean asan tsan

all: build

deps:
	bash scripts/install-deps.sh

# Configures a new build folder, or again when CMAKE_FLAGS are given; an
# existing one configures itself again when a CMakeLists.txt changes, so a
# build with nothing changed runs no step.
configure: deps
	@if [ ! -f $(BUILD_DIR)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS); \
	fi

build: configure
	cmake --build $(BUILD_DIR) --parallel $(JOBS)

# Both figures end every log, so a slower build shows in CI at once.
test: configure
	@b0=$$(date +%s); \
	cmake --build $(BUILD_DIR) --parallel $(JOBS); rc=$$?; b1=$$(date +%s); \
	if [ $$rc -eq 0 ]; then \
	  (cd $(BUILD_DIR) && ctest --output-on-failure --parallel $(JOBS) --timeout 300); rc=$$?; \
	fi; t1=$$(date +%s); \
	echo "make test: build $$((b1 - b0)) s, tests $$((t1 - b1)) s (JOBS=$(JOBS))"; \
	exit $$rc

run: build
	bash scripts/run.sh $(BUILD_DIR) $(ARGS)

asan: deps
	cmake --preset asan && cmake --build --preset asan --parallel $(JOBS) && ctest --preset asan --parallel $(JOBS) --timeout 300

tsan: deps
	cmake --preset tsan && cmake --build --preset tsan --parallel $(JOBS) && ctest --preset tsan --parallel $(JOBS) --timeout 300

clean:
	rm -rf $(BUILD_DIR)
