#!/usr/bin/env bash
# Checks that the objects compiled for a wider instruction set (files ending
# in _sse41, _avx2 or _neon) define no global or weak symbol but their own:
# names inside their instruction set's namespace (sse41::, avx2::, neon::, or
# a template over its lane type) and the routine that installs their kernels.
# Anything else would be an inline function or template instantiation that
# the linker may pick as the copy the whole library calls, on processors
# without that instruction set too.
# Usage: check_isa_objects.sh <nm> <object files...> (a CMake list in one
# argument is split at its semicolons)
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 <nm> <object files...>" >&2
  exit 2
fi
nm=$1
shift
objects=()
for arg in "$@"; do
  IFS=';' read -r -a parts <<<"$arg"
  objects+=("${parts[@]}")
done

checked=0
status=0
for object in "${objects[@]}"; do
  case "$object" in
    *_sse41.cpp.o* | *_avx2.cpp.o* | *_neon.cpp.o*) ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  # Global (upper-case type; N is debugging data) and unique-global defined
  # symbols; the compiler's reference to the exception personality routine
  # is data, and so are type descriptions and their names (_ZTI, _ZTS: the
  # sanitizer build's function-type checks emit them for the kernels' types).
  stray=$("$nm" --defined-only "$object" | awk 'NF >= 3 && $2 ~ /^[A-Zu]$/ && $2 != "N" { print $3 }' |
    grep -Ev '(5sse41|4avx2|4neon|Install(SSE41|AVX2|NEON)MixKernels|^DW\.ref\.__gxx_personality_v0$|^_ZT[IS])' ||
    true)
  if [ -n "$stray" ]; then
    echo "$object defines symbols outside its instruction set:" >&2
    printf '  %s\n' $stray >&2
    status=1
  fi
done
if [ $checked -eq 0 ]; then
  echo "no instruction-set objects among the arguments" >&2
  exit 1
fi
[ $status -eq 0 ] && echo "$checked instruction-set objects define only their own kernels"
exit $status
