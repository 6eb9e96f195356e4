#!/usr/bin/env bash
# The engine's case table: command line, model loading and the request stream, run over one
# build of the engine. Prints one line per case and writes "name code output-sha256" lines to
# RESULTS so that builds can be compared.
#   cases.sh [--wine] [--quick] FIXTURES ENGINE RESULTS
# With --wine both programs are Windows builds run under Wine (WINEPREFIX must be ready).
# --quick (for sanitizer builds, where decoding is slow) decodes only a few requests and keeps
# every failure case.
# The engine runs pinned to one processor (so with one worker thread): the library's workers
# spin while they wait for each other, which on a loaded machine costs minutes per run. Set
# ENGINE_CPUS to a taskset list to choose other processors, or to "all" to leave the engine free.
set -euo pipefail

wine_mode=0
quick=0
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine_mode=1; shift ;;
    --quick) quick=1; shift ;;
    *) break ;;
  esac
done
# Decoding cases left out by --quick.
slow_cases=" zh Check fr empty-mode wildcard-mode chinese-path-en prompt-200 odd-byte prompt-100 prompt-zero-byte prompt-no-zero silence full-length seconds-0.1 seconds-1.0 seconds-29 seconds-30 seconds-31 "
fixtures=$(realpath "${1:?usage: cases.sh [--wine] FIXTURES ENGINE RESULTS}")
engine=$(realpath "${2:?engine}")
results=$(realpath "${3:?results}")

case_timeout=600   # seconds per engine run; generous for a loaded machine under Wine
full_samples=1920000

# For sanitizer builds: the library's own leak on a failed load is known and not the engine's.
export LSAN_OPTIONS="suppressions=$(dirname "$(realpath "$0")")/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

work=$(mktemp -d "${TMPDIR:-/tmp}/engine-cases.XXXXXX")
trap 'rm -rf "$work"' EXIT
: > "$results"
failures=0

pinning=()
cpus=${ENGINE_CPUS:-}
if [ -z "$cpus" ]; then
  allowed=($(taskset -cp $$ | sed 's/.*: //' | tr ',' '\n' |
             awk -F- '{for (c = $1; c <= ($2 == "" ? $1 : $2); c++) print c}'))
  cpus=${allowed[$(( $$ % ${#allowed[@]} ))]}
fi
[ "$cpus" = all ] || pinning=(taskset -c "$cpus")

if [ $wine_mode = 1 ]; then
  export LC_ALL=C.UTF-8  # Wine turns the UTF-8 arguments into UTF-16 by the locale's charset
  runner=(wine)
else
  runner=()
fi

# Wine sees the Unix root as drive Z:.
native_path() {
  if [ $wine_mode = 1 ]; then printf 'Z:%s' "${1//\//\\}"; else printf '%s' "$1"; fi
}

fixture() {
  "${runner[@]}" "$fixtures" "$1" "$(native_path "$2")" "${@:3}" 2>"$work/fixture.err" ||
    { echo "FAIL  fixture $1: $(cat "$work/fixture.err")"; exit 1; }
}

# --- fixtures -------------------------------------------------------------------------------
model=$work/model.bin
fixture model "$model"
fixture empty "$work/empty.bin"
fixture text "$work/text.bin"
fixture truncated "$work/truncated.bin"
fixture tensorless "$work/tensorless.bin"
# Cut inside its last tensor, and inside its vocabulary (64 KB of filters, then some 500 KB of
# tokens): the library itself loads both, the second as an empty model.
head -c $(($(stat -c %s "$model") - 2)) "$model" > "$work/cut-last-tensor.bin"
head -c 300000 "$model" > "$work/cut-vocabulary.bin"
chinese_dir="$work/模型 文件夹/中文"
mkdir -p "$chinese_dir"
cp "$model" "$chinese_dir/ggml-小.bin"
fixture pcm "$work/speech.pcm" --seconds 3            # long enough to decode to text
fixture pcm "$work/full.pcm" --samples $full_samples  # 120 s
fixture pcm "$work/silence.pcm" --silent
fixture pcm "$work/29s.pcm" --seconds 29
fixture pcm "$work/30s.pcm" --seconds 30
fixture pcm "$work/31s.pcm" --seconds 31

prompt_byte() { printf "\\x$(printf '%02x' "$1")"; }
stream() { # name length-byte prompt-bytes-file pcm-source(file or "head:N:file")
  local out=$work/$1.in
  { prompt_byte "$2"; cat "$3"; cat "$4"; } > "$out"
}
printf '' > "$work/none"
# A prompt that changes this model's text, then the same with a zero byte and more bytes after it.
head -c 100 /dev/zero | tr '\0' 'p' > "$work/p-100"
head -c 99 /dev/zero | tr '\0' 'q' > "$work/q-99"
{ cat "$work/p-100"; printf '\0'; cat "$work/q-99"; } > "$work/p-zero"
{ cat "$work/p-100"; printf 'q'; cat "$work/q-99"; } > "$work/p-no-zero"
printf '\xe4\xbd\xa0\xe5\xa5\xbd' > "$work/p-chinese"
head -c 200 /dev/zero | tr '\0' 'p' > "$work/p-200"
head -c 201 /dev/zero | tr '\0' 'p' > "$work/p-201"
head -c 5 /dev/zero | tr '\0' 'p' > "$work/p-5"
head -c 2 "$work/speech.pcm" > "$work/one.pcm"
head -c 31998 "$work/speech.pcm" > "$work/15999.pcm"
head -c 32000 "$work/speech.pcm" > "$work/16000.pcm"
head -c 3200 "$work/speech.pcm" > "$work/0.1s.pcm"    # the shortest recording the receiver sends
head -c 22400 "$work/speech.pcm" > "$work/0.7s.pcm"   # a spoken "Yes."
{ cat "$work/speech.pcm"; printf 'x'; } > "$work/odd.pcm"
{ cat "$work/full.pcm"; head -c 2 "$work/speech.pcm"; } > "$work/over.pcm"

stream speech 0 "$work/none" "$work/speech.pcm"
stream byte201 201 "$work/p-201" "$work/speech.pcm"
stream prompt200 200 "$work/p-200" "$work/speech.pcm"
stream short-prompt 10 "$work/p-5" "$work/none"
stream after-prompt 5 "$work/p-5" "$work/none"
stream one 0 "$work/none" "$work/one.pcm"
stream 15999 0 "$work/none" "$work/15999.pcm"
stream 16000 0 "$work/none" "$work/16000.pcm"
stream full 0 "$work/none" "$work/full.pcm"
stream 0.1s 0 "$work/none" "$work/0.1s.pcm"
stream 0.7s 0 "$work/none" "$work/0.7s.pcm"
stream 29s 0 "$work/none" "$work/29s.pcm"
stream 30s 0 "$work/none" "$work/30s.pcm"
stream 31s 0 "$work/none" "$work/31s.pcm"
stream over 0 "$work/none" "$work/over.pcm"
stream odd 0 "$work/none" "$work/odd.pcm"
stream prompt-100 100 "$work/p-100" "$work/speech.pcm"
stream prompt-zero 200 "$work/p-zero" "$work/speech.pcm"
stream prompt-no-zero 200 "$work/p-no-zero" "$work/speech.pcm"
stream prompt-chinese 6 "$work/p-chinese" "$work/speech.pcm"
stream silence 0 "$work/none" "$work/silence.pcm"
: > "$work/empty.in"

# --- one case ---------------------------------------------------------------------------------
declare -A output_of
# run_case NAME STDIN EXPECTED-CODE OUTPUT-RULE STDIN-RULE -- ARGS...
#   OUTPUT-RULE: empty | text (non-empty) | any | same:CASE | differs:CASE
#   STDIN-RULE:  unread | read | any
run_case() {
  local name=$1 input=$2 expected=$3 output_rule=$4 stdin_rule=$5
  shift 6
  if [ $quick = 1 ] && [[ $slow_cases == *" $name "* ]]; then
    printf 'skip  %-22s (quick)\n' "$name"
    return
  fi
  local args=() a
  for a in "$@"; do
    case $a in
      @*) args+=("$(native_path "${a#@}")") ;;
      *) args+=("$a") ;;
    esac
  done
  local out=$work/$name.out code=0 started=$SECONDS
  exec 3<"$input"
  timeout "$case_timeout" "${pinning[@]}" "${runner[@]}" "$engine" "${args[@]}" <&3 >"$out" 2>"$work/$name.err" || code=$?
  local position
  position=$(awk '/^pos:/ {print $2}' "/proc/$$/fdinfo/3")
  exec 3<&-
  local sum
  sum=$(sha256sum < "$out" | cut -c1-16)
  output_of[$name]=$sum
  printf '%s %s %s\n' "$name" "$code" "$sum" >> "$results"

  local problems=()
  [ "$code" = "$expected" ] || problems+=("exit code $code, expected $expected")
  [ "$code" = 0 ] || [ ! -s "$out" ] || problems+=("output on failure")
  case $output_rule in
    empty) [ ! -s "$out" ] || problems+=("output not empty") ;;
    text) [ -s "$out" ] || problems+=("output empty") ;;
    same:*) [ "$sum" = "${output_of[${output_rule#same:}]}" ] || problems+=("output differs from ${output_rule#same:}") ;;
    differs:*) [ "$sum" != "${output_of[${output_rule#differs:}]}" ] || problems+=("output same as ${output_rule#differs:}") ;;
  esac
  case $stdin_rule in
    unread) [ "$position" = 0 ] || problems+=("standard input read ($position bytes)") ;;
    read) [ "$position" -gt 0 ] || problems+=("standard input not read") ;;
  esac
  if [ ${#problems[@]} -eq 0 ]; then
    printf 'ok    %-22s exit %s  %ss\n' "$name" "$code" $((SECONDS - started))
  else
    printf 'FAIL  %-22s %s\n' "$name" "$(IFS=';'; echo "${problems[*]}")"
    tail -n 5 "$work/$name.err" | sed 's/^/      stderr: /'
    failures=$((failures + 1))
  fi
}

in=$work
M=@$model
cd "$work"  # so that a wildcard argument, if expanded, would match files
# --- the table ----------------------------------------------------------------------------------
#        name               stdin                   code output          stdin     arguments
run_case no-arguments       "$in/speech.in"         1 empty              unread -- 
run_case one-argument       "$in/speech.in"         1 empty              unread -- "$M"
run_case three-arguments    "$in/speech.in"         1 empty              unread -- "$M" en extra
run_case missing-model      "$in/speech.in"         2 empty              unread -- "@$work/absent.bin" zh
run_case missing-check      "$in/speech.in"         2 empty              unread -- "@$work/absent.bin" check
run_case empty-model        "$in/speech.in"         3 empty              unread -- "@$work/empty.bin" check
run_case text-model         "$in/speech.in"         3 empty              unread -- "@$work/text.bin" check
run_case truncated-model    "$in/speech.in"         3 empty              unread -- "@$work/truncated.bin" check
run_case truncated-zh       "$in/speech.in"         3 empty              unread -- "@$work/truncated.bin" zh
run_case cut-last-tensor    "$in/speech.in"         3 empty              unread -- "@$work/cut-last-tensor.bin" check
run_case cut-last-tensor-en "$in/speech.in"         3 empty              unread -- "@$work/cut-last-tensor.bin" en
run_case cut-vocabulary     "$in/speech.in"         3 empty              unread -- "@$work/cut-vocabulary.bin" check
run_case no-tensors         "$in/speech.in"         3 empty              unread -- "@$work/tensorless.bin" check
run_case no-tensors-en      "$in/speech.in"         3 empty              unread -- "@$work/tensorless.bin" en
run_case check              "$in/speech.in"         0 empty              unread -- "$M" check
run_case chinese-path-check "$in/speech.in"         0 empty              unread -- "@$chinese_dir/ggml-小.bin" check
run_case en                 "$in/speech.in"         0 text               read   -- "$M" en
run_case zh                 "$in/speech.in"         0 differs:en         read   -- "$M" zh
run_case Check              "$in/speech.in"         0 same:zh            read   -- "$M" Check
run_case fr                 "$in/speech.in"         0 same:zh            read   -- "$M" fr
run_case empty-mode         "$in/speech.in"         0 same:zh            read   -- "$M" ""
run_case wildcard-mode      "$in/speech.in"         0 same:zh            read   -- "$M" "*.in"
run_case chinese-path-en    "$in/speech.in"         0 same:en            read   -- "@$chinese_dir/ggml-小.bin" en
run_case empty-input        "$in/empty.in"          4 empty              any    -- "$M" en
run_case byte-201           "$in/byte201.in"        4 empty              read   -- "$M" en
run_case prompt-200         "$in/prompt200.in"      0 any                read   -- "$M" en
run_case short-prompt       "$in/short-prompt.in"   4 empty              read   -- "$M" en
run_case ends-after-prompt  "$in/after-prompt.in"   4 empty              read   -- "$M" en
# The library skips a buffer of 1 s or less and stops 1 s short of the end: every length decodes.
run_case one-sample         "$in/one.in"            0 text               read   -- "$M" en
run_case seconds-0.1        "$in/0.1s.in"           0 text               read   -- "$M" en
run_case seconds-0.7        "$in/0.7s.in"           0 text               read   -- "$M" en
run_case samples-15999      "$in/15999.in"          0 text               read   -- "$M" en
run_case seconds-1.0        "$in/16000.in"          0 text               read   -- "$M" en
# This model's text follows the 30-s windows, not the words: a 31-s recording that lost its
# last second would give exactly the one-window text of a 29-s one, and a 30-s recording whose
# trailing silence got a window of its own would not.
run_case seconds-29         "$in/29s.in"            0 text               read   -- "$M" en
run_case seconds-30         "$in/30s.in"            0 same:seconds-29    read   -- "$M" en
run_case seconds-31         "$in/31s.in"            0 differs:seconds-29 read   -- "$M" en
run_case odd-byte           "$in/odd.in"            0 same:en            read   -- "$M" en
run_case prompt-100         "$in/prompt-100.in"     0 differs:en         read   -- "$M" en
run_case prompt-zero-byte   "$in/prompt-zero.in"    0 same:prompt-100    read   -- "$M" en
run_case prompt-no-zero     "$in/prompt-no-zero.in" 0 differs:prompt-100 read   -- "$M" en
run_case prompt-chinese     "$in/prompt-chinese.in" 0 text               read   -- "$M" zh
run_case silence            "$in/silence.in"        0 any                read   -- "$M" en
run_case over-limit         "$in/over.in"           4 empty              read   -- "$M" en
run_case full-length        "$in/full.in"           0 text               read   -- "$M" en

if [ $failures -gt 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
