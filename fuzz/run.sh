#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build (one per folder of fuzz/corpus/) for a bounded
# time, each from the committed seed corpus, and fails on the first finding.  Inputs that add
# coverage go to <build>/corpus/, not into the source tree; a finding is written to
# <build>/findings/ (copy it into fuzz/regress/<family>/ to make it a regular test).
#     fuzz/run.sh <build folder> <seconds per target>
set -euo pipefail
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/findings"
for corpus in "$here"/corpus/*/; do
  family=$(basename "$corpus")
  work="$build/corpus/$family"
  mkdir -p "$work"
  echo "== fuzz_$family for ${seconds}s"
  ZQ_HOST_CHECKING=1 "$build/fuzz/fuzz_$family" \
    -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$family-" \
    "$work" "$here/corpus/$family" "$here/regress/$family" 2>&1 | grep -v '^#[0-9].*\(NEW\|REDUCE\|pulse\)' || {
      echo "fuzz_$family: a finding, see $build/findings/" >&2
      exit 1
    }
done
