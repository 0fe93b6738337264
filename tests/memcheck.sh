#!/usr/bin/env bash
# Runs the test suites and the fuzz corpus replays of a build under valgrind memcheck, errors
# fatal, on the checking host in both 0-byte modes.
#   - Death tests are left out: the child that gtest forks to die runs under valgrind too and
#     its deliberate faults are reported as errors.
#   - The soak runs 5 000 calls here in place of 100 000 (valgrind is many times slower); the
#     full soak runs in the plain and sanitized suites.
#   - test_large is left out: its 256 MiB inputs take minutes under valgrind and go through the
#     same loops that the small cases here cover; test_binaries inspects files and runs no calls.
# The checking host's blocks are mmap'd pages, which memcheck sees as defined memory that it does
# not track for leaks: the host's own guard pages and the suites' live-count checks cover those.
#     tests/memcheck.sh <build folder>
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")/.." && pwd)
valgrind=(valgrind --tool=memcheck --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
          --track-origins=yes --quiet)
suites=(test_host test_statefilter test_sosfilter test_expsmooth test_bcast test_entries test_channels test_soak)
for zero in 1 0; do
  export ZQ_HOST_CHECKING=1 ZQ_HOST_ZERO_NULL=$zero ZQ_SOAK_CALLS=5000
  for suite in "${suites[@]}"; do
    echo "== memcheck $suite (zero_null $zero)"
    "${valgrind[@]}" "$build/tests/$suite" --gtest_filter='-*DeathTest*' --gtest_brief=1
  done
  # The conformance table: its large cases run on several threads.
  echo "== memcheck conformance (zero_null $zero)"
  "${valgrind[@]}" "$build/conformance/zq_conformance" run "$build/mex" .mexa64 "$build/memcheck.conformance.txt"
done
# Each corpus input sets the 0-byte mode itself.
for corpus in "$here"/fuzz/corpus/*/; do
  family=$(basename "$corpus")
  echo "== memcheck fuzz_$family corpus"
  "${valgrind[@]}" "$build/fuzz/fuzz_$family" --corpus "$corpus" "$here/fuzz/regress/$family"
done
echo "memcheck: clean"
