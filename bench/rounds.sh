# Sourced by the benchmark scripts that time whole commands.
#
# start_throughput SCRIPT DEFAULT-MiB DEFAULT-ROUNDS BENCH-BUILD-DIR [SIZE-MiB] [ROUNDS] reads a
# script's arguments and sets `build`, `size_mib`, `rounds`, `cli` (the companion), `timer`
# (bench/child_cpu_time) and `work`, a scratch folder removed when the script ends. With
# OUTPUT=file the commands write their results with -o WORK/result rather than to standard output:
# `output_option` is what each command line gets for that, and `output_target` names where.
start_throughput() {
  local script=$1 default_mib=$2 default_rounds=$3
  shift 3
  build=$(realpath "${1:?usage: $script BENCH-BUILD-DIR [SIZE-MiB] [ROUNDS]}")
  size_mib=${2:-$default_mib}
  rounds=${3:-$default_rounds}
  cli=$build/cli/quillnet-cli
  timer=$build/bench/child_cpu_time
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  output_option=""
  output_target="standard output"
  if [[ ${OUTPUT:-} == file ]]; then
    output_option=" -o $work/result"
    output_target="a file named with -o"
  fi
}

# start_comparison SCRIPT DEFAULT-MiB DEFAULT-ROUNDS BENCH-BUILD-DIR OTHER-QUILLNET-CLI [SIZE-MiB]
# [ROUNDS] does what start_throughput does for a script that times this build's companion against
# another, and sets `other` to that companion.
start_comparison() {
  local script=$1
  other=$(realpath "${5:?usage: $script BENCH-BUILD-DIR OTHER-QUILLNET-CLI [SIZE-MiB] [ROUNDS]}")
  [[ -f "$other" && -x "$other" ]] || {
    echo "$other is not a program" >&2
    exit 1
  }
  start_throughput "$1" "$2" "$3" "$4" "${@:6}"
}

# make_mail_message FILE SIZE-MiB writes a mail-like text: lines of words, some with letters and
# signs beyond ASCII (UTF-8), LF line breaks. One MiB of whole lines, padded to the byte, repeated.
make_mail_message() {
  local file=$1 mib=$2
  perl -e '
    my @words = qw(the of and to a in is it you that he was for on are with as I his they be at
      one have this from or had by hot word but what some we can out other were all there when
      up use your how said an each she which do their time if will way about many then them
      café naïve résumé über Straße façade déjà coöperate señor 20€ “quoted” ‘single’ – —
      • … œuvre Škoda žurnal Ÿ ˆ ˜ ™ › ‹ ‰);
    srand(1);
    my ($block, $line) = ("", "");
    while (length($block) < (1 << 20) - 100) {
      my $word = $words[int(rand(@words))];
      if (length($line) + length($word) >= 72) { $block .= "$line\n"; $line = ""; }
      $line .= ($line eq "" ? "" : " ") . $word;
    }
    $block .= " " x ((1 << 20) - length($block) - 1) . "\n";
    print $block;' >"$file.block"
  for _ in $(seq "$mib"); do cat "$file.block"; done >"$file"
  rm "$file.block"
}

# run_in_turn TIMER ROUNDS WORK runs the command lines of the array `commands` (split at spaces),
# each reading the file of the same index in `inputs` and writing WORK/out (or WORK/result, where
# it names that itself), ROUNDS times: in turn, in a new random order each round, so that all see
# the same load on a busy machine and none always runs after the same one (a command's cost can
# depend on what ran just before it: the page cache, the file it left to be written back). TIMER is bench/child_cpu_time. It sets `median_cpu`
# (seconds of CPU time, user and system, the median over the rounds) and `peak_kib` (the highest
# peak memory) for each command.
run_in_turn() {
  local timer=$1 rounds=$2 work=$3
  local n=${#commands[@]} round i seconds kib
  local -a cpu=() words=()
  peak_kib=()
  median_cpu=()
  for round in $(seq 0 $((rounds - 1))); do
    for i in $(shuf -i 0-$((n - 1))); do
      rm -f "$work/out" "$work/result"
      read -r -a words <<<"${commands[i]}"
      "$timer" "$work/report" "${words[@]}" <"${inputs[i]}" >"$work/out"
      read -r seconds kib <"$work/report"
      cpu[i]="${cpu[i]:-} $seconds"
      if ((kib > ${peak_kib[i]:-0})); then peak_kib[i]=$kib; fi
    done
  done
  for i in $(seq 0 $((n - 1))); do
    median_cpu[i]=$(tr ' ' '\n' <<<"${cpu[i]}" | sed '/^$/d' | sort -g |
      awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  done
}
