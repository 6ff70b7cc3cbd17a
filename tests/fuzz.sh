#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own build folder and runs
# each for a bounded time. A crash, a sanitizer report or a failed round trip fails the run.
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${VYRE_BUILD_DIR:-$top/build}/fuzz"
seconds="${VYRE_FUZZ_SECONDS:-25}"

cxx="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$cxx" ]; then
  echo "fuzz: clang++ is not installed" >&2
  exit 1
fi

cmake -G Ninja -S "$top/tests/fuzz" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"

targets=(settings_file_fuzz page_value_fuzz session_fuzz command_args_fuzz account_file_fuzz profile_file_fuzz
  manifest_fuzz undo_info_fuzz import_look_fuzz image_png_fuzz image_jpeg_fuzz image_webp_fuzz
  image_gif_fuzz image_bmp_fuzz wallengine_files_fuzz video_value_fuzz video_answers_fuzz
  wallengine_project_fuzz widget_set_fuzz backup_import_fuzz backup_roundtrip_fuzz journal_fuzz)

# Inputs longer than libFuzzer's default of 4096 bytes, for the readers of files that may nest
# 100,000 levels deep: 256 KiB reaches that depth.
declare -A max_len=([journal_fuzz]=262144 [wallengine_files_fuzz]=262144)

# One target for its time; its log is kept, and its tail shown when it fails.
run_one() {
  local target="$1"
  local seeds="$top/tests/fuzz/seeds/${target%_fuzz}"
  local corpus="$build_dir/corpus/$target"
  mkdir -p "$corpus"
  local lengths=()
  [ -n "${max_len[$target]:-}" ] && lengths=(-max_len="${max_len[$target]}")
  if ! (cd "$build_dir" && "./$target" -max_total_time="$seconds" -timeout=10 "${lengths[@]}" \
        -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "$seeds" >"$build_dir/$target.log" 2>&1); then
    echo "fuzz: $target failed; see $build_dir/$target.log" >&2
    tail -n 40 "$build_dir/$target.log" >&2
    touch "$build_dir/$target.failed"
  fi
}

# As many targets at a time as there are cores: each is bounded by its own wall-clock time.
jobs="$(nproc)"
rm -f "$build_dir"/*.failed
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n || true
  done
  echo "fuzz: $target for ${seconds}s"
  run_one "$target" &
done
wait
if compgen -G "$build_dir/*.failed" >/dev/null; then
  exit 1
fi
exit 0
