#!/usr/bin/env bash
# Build check of one Windows engine build: a 32-bit console program, large-address-aware,
# importing only DLLs that are part of Windows; the SSE2 build holds no AVX instruction (no
# VEX-encoded instruction, so no ymm register) but vzeroupper, which its graph threads run only
# where CPUID and XCR0 (xgetbv) report the AVX state, and none of SSE3, SSSE3, SSE4.1, SSE4.2 or
# SSE4a, the AVX2 build does use AVX2 and FMA and nothing newer (no AVX-512: no zmm or mask
# register, no EVEX-only form, no AVX-512 or AVX-VNNI mnemonic).
#   check_binary.sh EXE sse2|avx2
set -euo pipefail
exe=${1:?usage: check_binary.sh EXE sse2|avx2}
flavour=${2:?flavour}
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}

system_dlls='^(kernel32|msvcrt|advapi32|user32|gdi32|shell32|ws2_32|bcrypt|crypt32|secur32|ntdll|ole32|oleaut32|shlwapi|iphlpapi|normaliz|comctl32|comdlg32|version|winmm)\.dll$'
failures=()

headers=$("$objdump" -p "$exe")
grep -q 'file format pei-i386' <<<"$headers" || failures+=("not a 32-bit x86 program")
grep -q 'Subsystem.*(Windows CUI)' <<<"$headers" || failures+=("not a console program")
grep -q 'large address aware' <<<"$headers" || failures+=("not large-address-aware")
imports=$(awk '/DLL Name:/ {print $3}' <<<"$headers")
[ -n "$imports" ] || failures+=("no import list found")
for dll in $imports; do
  grep -qiE "$system_dlls" <<<"$dll" || failures+=("imports $dll, which is not part of Windows")
done

code=$("$objdump" -d --no-show-raw-insn "$exe")
vex=$(grep -cP '\tv[a-z0-9]+\s+.*%[xy]mm' <<<"$code" || true)
ymm=$(grep -c '%ymm' <<<"$code" || true)
fma=$(grep -cP '\tvfmadd' <<<"$code" || true)
vzeroupper=$(grep -cP '\tvzeroupper' <<<"$code" || true)
xgetbv=$(grep -cP '\txgetbv' <<<"$code" || true)
# Their legacy-encoded mnemonics. SSE3's fisttp is left out: bytes of data inside .text decode
# as it (in the library as fetched too), and code that does float arithmetic in SSE never uses it.
sse3_up='addsubp[sd]|hadd(ps|pd)|hsub(ps|pd)|lddqu|movddup|movs[hl]dup|monitor|mwait'
sse3_up+='|pabs[bwd]|palignr|ph(add|sub)(w|d|sw)|pmaddubsw|pmulhrsw|pshufb|psign[bwd]'
sse3_up+='|blendv?p[sd]|pblendvb|pblendw|dpp[sd]|extractps|insertps|movntdqa|mpsadbw|packusdw|pcmpeqq'
sse3_up+='|pextr[bdq]|pinsr[bdq]|phminposuw|pm(ax|in)(s[bd]|u[wd])|pmov[sz]x[bwd][wdq]|pmuldq|pmulld|ptest'
sse3_up+='|round[ps][sd]|pcmp[ei]str[im]|pcmpgtq|crc32[bwlq]?|popcnt|extrq|insertq|movnts[sd]'
newer=$(grep -cP "\t($sse3_up)\s" <<<"$code" || true)
# Past AVX2, FMA and F16C: AVX-512's registers and broadcasts, then its (and AVX-VNNI's) mnemonics.
avx2_up='%zmm|%k[0-7]|\{1to[0-9]+\}'
avx2_up+='|\tv(pternlog|permt2|permi2|pro[lr]v?[dq]|psraq|pabsq|p(max|min)[su]q|pmov[su]?s?[qdw][bwd]\s)'
avx2_up+='|\tv(cvtt?p[sd]2u?qq|cvtu?qq2p[sd]|cvtt?p[sd]2udq|cvtudq2p[sd]|rndscale|rcp14|rsqrt14|fixupimm|scalef|getexp|getmant|reduce|range|fpclass)'
avx2_up+='|\tv(p?compress|p?expand|(extract|insert)[if](32x[48]|64x[24])|broadcast[if](32x[248]|64x[24]))'
avx2_up+='|\tv(pdpbusds?|pdpwssds?|pconflict|plzcnt|popcnt|pshl?dv?|pshrdv?|pmultishiftqb|permb|dpbf16ps|cvtne2?ps2bf16|gf2p8)'
beyond=$(grep -cP "$avx2_up" <<<"$code" || true)
case $flavour in
  sse2)
    [ "$ymm" = 0 ] || failures+=("$ymm instructions use a ymm register")
    [ "$vex" = 0 ] || failures+=("$vex AVX (VEX-encoded) instructions")
    [ "$vzeroupper" = 0 ] || [ "$xgetbv" -gt 0 ] || failures+=("vzeroupper without the xgetbv that asks whether it may run")
    [ "$newer" = 0 ] || failures+=("$newer SSE3, SSSE3 or SSE4 instructions: $(grep -oP "\t($sse3_up)\s" <<<"$code" | sort | uniq -c | tr -s ' \t\n' ' ')")
    grep -qP '\t(mulps|addps)\s' <<<"$code" || failures+=("no SSE arithmetic found: is the disassembly empty?")
    ;;
  avx2)
    [ "$ymm" -gt 0 ] || failures+=("no ymm register used")
    [ "$fma" -gt 0 ] || failures+=("no FMA instruction")
    [ "$beyond" = 0 ] || failures+=("$beyond instructions past AVX2, FMA and F16C: $(grep -oP "$avx2_up" <<<"$code" | sort | uniq -c | head -n 5 | tr -s ' \t\n' ' ')")
    grep -qP '\tvcvtph2ps\s' <<<"$code" || failures+=("no F16C conversion found")
    ;;
  *) echo "unknown flavour $flavour" >&2; exit 2 ;;
esac

echo "$(basename "$exe"): imports $(echo $imports); $ymm ymm, $vex VEX, $vzeroupper vzeroupper, $fma FMA, $newer SSE3 to SSE4, $beyond past AVX2 instructions"
if [ ${#failures[@]} -gt 0 ]; then
  printf 'FAIL: %s\n' "${failures[@]}"
  exit 1
fi
echo "ok"
