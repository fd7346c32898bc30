# SPDX-License-Identifier: MIT
# make demo : install what is missing for the demo, build the module into dist/, install a demo
#             package under Wine's installer engine and print what the actions published (the
#             ARM64 Wine system, made in the background, gets its column once it is there).
# make test : install what is missing, build both builds, run every test (the first run also makes
#             the ARM64 Wine system, see scripts/arm64-system.sh; make clean-arm64 removes it).
SHELL := /bin/bash
.DEFAULT_GOAL := demo
JOBS ?= $(shell nproc)

# Each build step prints one line; CMake's and the compiler's own output goes to build/make.log
# (begun afresh by the first step of each make run, which MAKE_RUN names), whose last lines a
# failing step prints, and a step's warnings are printed after it. VERBOSE=1 shows it all.
ifndef MAKE_RUN
MAKE_RUN := $(shell date +%s%N)
endif
export MAKE_RUN
STEP := bash scripts/step.sh
# $(call preset,PRESET,TEXT): configure and build one CMake preset as one step.
preset = @$(STEP) "$(2)" bash -c 'cmake --preset $(1) && cmake --build --preset $(1) -j $(JOBS)'

.PHONY: deps arm64-start windows host kit test test-host test-e2e sanitize fuzz bench dist demo demo-ui demo-lifecycle screenshots sign verify attach release clean clean-arm64

# make demo alone installs only what the demo needs; any other goal, everything the tests need.
DEPS_SET := $(if $(filter-out demo,$(or $(MAKECMDGOALS),demo)),test,demo)
deps:
	@bash scripts/install-deps.sh $(DEPS_SET)

# The ARM64 Wine system takes minutes to make the first time: the demo starts it in the background
# as soon as the packages are in, beside the cross builds and the x86 and x64 installs.
arm64-start: deps
	@bash scripts/arm64-system.sh start

# The three modules: 32-bit (build/windows), x64 (build/windows-x64) and ARM64 (build/windows-arm64),
# from the same sources.
windows: deps
	$(call preset,windows,the x86 module (build/windows))
	$(call preset,windows-x64,the x64 module (build/windows-x64))
	$(call preset,windows-arm64,the ARM64 module (build/windows-arm64))

host: deps
	$(call preset,host,the host build and its tests (build/host))

# The authoring kit, rendered from InstallerUtilities/kit/data/description.py.
kit: deps
	@$(STEP) "the authoring kit (build/kit)" python3 InstallerUtilities/kit/data/generate.py build/kit

test: windows host kit
	ctest --preset host -j $(JOBS)

test-host: host
	ctest --preset host -j $(JOBS) -L host

test-e2e: windows host kit
	ctest --preset host -L 'e2e|module|signing|authoring'

# The host tests under AddressSanitizer with UndefinedBehaviorSanitizer, then under ThreadSanitizer.
sanitize: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --preset asan -j $(JOBS)
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --preset tsan -j $(JOBS)

# libFuzzer, FUZZ_SECONDS seconds per target.
FUZZ_SECONDS ?= 30
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash fuzz/run.sh

# Google Benchmark against the stand-in engine: each action beside the engine calls it makes.
bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	build/bench/bench/ActionsBench --benchmark_min_time=0.2 --benchmark_repetitions=5 \
	  --benchmark_report_aggregates_only=true | bash scripts/bench-ratios.sh

# What installer authors get; DIST=DIR puts it elsewhere.
DIST ?= dist
export DIST
dist: windows kit
	@$(STEP) "$(DIST)/, the modules and the kit for installer authors" bash scripts/make-dist.sh

# Authenticode signatures: the key and the checks come from the SIGN_* and VERIFY_* variables that
# codesign --help describes (InstallerUtilities/kit/program/signing.py). sign signs the fresh build
# output into $(DIST), with the detached signatures beside the modules; attach puts such signatures
# onto a fresh build.
CODESIGN := InstallerUtilities/kit/program/codesign
X86_MODULE := build/windows/InstallerUtilities/CustomActions.dll
X64_MODULE := build/windows-x64/InstallerUtilities/CustomActions.dll
ARM64_MODULE := build/windows-arm64/InstallerUtilities/CustomActions.dll
# try-package's msirun.exe for each system, signed with the modules: it too runs on the author's machine.
X86_MSIRUN := build/windows/scripts/msirun/msirun.exe
X64_MSIRUN := build/windows-x64/scripts/msirun/msirun.exe
ARM64_MSIRUN := build/windows-arm64/scripts/msirun/msirun.exe
sign: windows kit
	$(CODESIGN) sign $(X86_MODULE) $(DIST)/CustomActions.dll $(X64_MODULE) $(DIST)/x64/CustomActions.dll \
	  $(ARM64_MODULE) $(DIST)/arm64/CustomActions.dll \
	  $(X86_MSIRUN) $(DIST)/wine/msirun.exe $(X64_MSIRUN) $(DIST)/wine/x64/msirun.exe \
	  $(ARM64_MSIRUN) $(DIST)/wine/arm64/msirun.exe
	bash scripts/make-dist.sh --kit

verify:
	$(CODESIGN) verify $(DIST)/CustomActions.dll $(DIST)/x64/CustomActions.dll $(DIST)/arm64/CustomActions.dll \
	  $(DIST)/wine/msirun.exe $(DIST)/wine/x64/msirun.exe $(DIST)/wine/arm64/msirun.exe

attach: windows kit
	@[ -n "$(SIGNATURES)" ] || { echo "make attach: SIGNATURES is missing: name the folder with CustomActions.dll.p7s, x64/CustomActions.dll.p7s, arm64/CustomActions.dll.p7s and wine/msirun.exe.p7s, wine/x64/msirun.exe.p7s, wine/arm64/msirun.exe.p7s" >&2; exit 2; }
	$(CODESIGN) attach $(SIGNATURES)/CustomActions.dll.p7s $(X86_MODULE) $(DIST)/CustomActions.dll \
	  $(SIGNATURES)/x64/CustomActions.dll.p7s $(X64_MODULE) $(DIST)/x64/CustomActions.dll \
	  $(SIGNATURES)/arm64/CustomActions.dll.p7s $(ARM64_MODULE) $(DIST)/arm64/CustomActions.dll \
	  $(SIGNATURES)/wine/msirun.exe.p7s $(X86_MSIRUN) $(DIST)/wine/msirun.exe \
	  $(SIGNATURES)/wine/x64/msirun.exe.p7s $(X64_MSIRUN) $(DIST)/wine/x64/msirun.exe \
	  $(SIGNATURES)/wine/arm64/msirun.exe.p7s $(ARM64_MSIRUN) $(DIST)/wine/arm64/msirun.exe
	bash scripts/make-dist.sh --kit

# dist/CustomActions-VERSION.zip (VERSION from the file VERSION) and SHA256SUMS; signed when a
# SIGN_ key variable is given. Refused before anything is built when CHANGELOG.md has no entry for
# VERSION, or when the work tree has uncommitted changes (RELEASE_ALLOW_DIRTY=1: a local trial).
release:
	@bash scripts/make-release.sh --check
	@$(MAKE) --no-print-directory $(if $(SIGN_PKCS12)$(SIGN_CERT)$(SIGN_KEY),sign,dist)
	bash scripts/make-release.sh

demo: arm64-start dist
	@bash scripts/demo.sh

# The port dialog: a person clicks through it on the display, or it is driven on an Xvfb of its own.
demo-ui: dist
	@bash scripts/demo-ui.sh

# A product's life with the port-dialog demo in two versions: install, repair, change, upgrade,
# downgrade, a bad port, a failure with rollback, uninstall.
demo-lifecycle: dist
	@bash scripts/demo-lifecycle.sh

# Pictures of the dialogs from the real engine, for the README.
screenshots: dist
	bash scripts/demo-ui.sh --screenshots docs/screenshots

clean:
	rm -rf build dist

# The ARM64 Wine system that make test makes and keeps outside the work tree: unmounted, then removed.
clean-arm64:
	bash scripts/arm64-system.sh clean
