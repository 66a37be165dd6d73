# Sourced by the benchmark scripts: how busy the machine was while a figure
# was measured, to print beside it.
#
#   probe_start [PID...]   before a measurement; PIDs of the servers and
#                          daemons it uses (not children of this shell)
#   probe_note             after it: " [load 1.02 on 2 cores; other
#                          processes 0.03 cores]", with a warning appended
#                          when the machine was busy
#
# The load average counts the benchmark's own work as well as everyone
# else's, so a measurement that keeps a core busy raises it to about 1 by
# itself. The note therefore also gives the CPU that processes outside the
# benchmark used during the measurement: the machine's CPU time less the
# benchmark's (this shell with the commands it ran, and the PIDs given),
# over the wall time. Either above 0.5 marks the line: a
# figure taken then is not a final one.

probe_cores=$(nproc)

# Busy CPU time of the whole machine, in clock ticks.
probe_machine_ticks() {
  awk '/^cpu / { print $2 + $3 + $4 + $7 + $8 + $9; exit }' /proc/stat
}

# CPU time of the given processes with their finished children, in clock
# ticks.
probe_ticks_of() {
  local pid total=0
  for pid in "$@"; do
    [ -r "/proc/$pid/stat" ] || continue
    # Fields after the command name, which may hold blanks: utime is the
    # 12th of them, then stime, cutime and cstime.
    total=$((total + $(sed 's/.*) //' "/proc/$pid/stat" | awk '{ print $12 + $13 + $14 + $15 }')))
  done
  echo "$total"
}

probe_start() {
  # This shell (a subshell has its own) counts the commands it ran.
  probe_pids=("$BASHPID" "$@")
  probe_t0=$(date +%s%N)
  probe_machine0=$(probe_machine_ticks)
  probe_own0=$(probe_ticks_of "${probe_pids[@]}")
}

probe_note() {
  local t1 machine1 own1 load
  t1=$(date +%s%N)
  machine1=$(probe_machine_ticks)
  own1=$(probe_ticks_of "${probe_pids[@]}")
  load=$(cut -d' ' -f1 /proc/loadavg)
  awk -v hz="$(getconf CLK_TCK)" -v wall_ns=$((t1 - probe_t0)) -v load="$load" \
    -v cores="$probe_cores" -v machine=$((machine1 - probe_machine0)) \
    -v own=$((own1 - probe_own0)) 'BEGIN {
    others = (machine - own) / hz / (wall_ns / 1e9)
    if (others < 0) others = 0
    printf " [load %.2f on %d cores; other processes %.2f cores]", load, cores, others
    if (others > 0.5) printf " BUSY: other processes above 0.5, not a final figure"
    else if (load > 0.5) printf " (load above 0.5, mostly this benchmark)"
  }'
}
