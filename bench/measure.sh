# shellcheck shell=sh disable=SC2154 # dir and runs come from the sourcing script
# Sourced by the benchmark scripts that time whole programs.
# measure CMD...: runs CMD $runs times under Debian's `time -v`, its output
# dropped, and prints one line "wall_s cpu_s max_rss_kb" of the median run by
# wall time. $before, when set, is evaluated before each run (to reset a data
# folder); the runs' figures are kept in $dir.
measure() {
  i=0
  : >"$dir/runs"
  while [ "$i" -lt "$runs" ]; do
    eval "${before:-:}"
    command time -v "$@" >/dev/null 2>"$dir/time" || { cat "$dir/time" >&2; exit 1; }
    awk -F': ' '
      /Elapsed \(wall clock\)/ { n = split($2, p, ":"); w = 0; for (k = 1; k <= n; k++) w = w * 60 + p[k] }
      /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { m = $2 }
      END { printf "%.3f %.3f %d\n", w, u + s, m }' "$dir/time" >>"$dir/runs"
    i=$((i + 1))
  done
  sort -n "$dir/runs" | sed -n "$(((runs + 1) / 2))p"
}
