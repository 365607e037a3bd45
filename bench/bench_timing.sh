# Timing helpers of the benchmark scripts (sourced). The caller sets $repeats and $out.

now_ns() { date +%s%N; }

# Prints "seconds peak_kb" of the fastest of $repeats runs of the command; its standard
# output goes to $out/step.txt.
time_best() {
  local best_ns="" best_kb="" start end kb
  for ((r = 0; r < repeats; r++)); do
    start=$(now_ns)
    /usr/bin/time -f '%M' -o "$out/rss.txt" "$@" >"$out/step.txt"
    end=$(now_ns)
    kb=$(tail -n 1 "$out/rss.txt")
    if [[ -z "$best_ns" || $((end - start)) -lt $best_ns ]]; then
      best_ns=$((end - start))
      best_kb=$kb
    fi
  done
  awk -v ns="$best_ns" -v kb="$best_kb" 'BEGIN { printf "%.3f %d\n", ns / 1e9, kb }'
}
