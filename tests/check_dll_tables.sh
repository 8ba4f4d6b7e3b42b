#!/usr/bin/env bash
# Checks the export and import tables of the Windows build's DLL: it exports
# exactly the twelve native methods of com.pelk.multimedia.nuvrel.Nuvrel under
# their plain names, each the stdcall function with its argument bytes
# (ret $N); it imports __android_log_write (and nothing else) from
# "liblog.so", and otherwise only from the Windows kernel, the multimedia
# library and the C runtime.
# Usage: check_dll_tables.sh <dll> [objdump]
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 <dll> [objdump]" >&2
  exit 2
fi
dll=$1
objdump=${2:-i686-w64-mingw32-objdump}
prefix=Java_com_pelk_multimedia_nuvrel_Nuvrel_native
status=0
fail() {
  echo "$dll: $*" >&2
  status=1
}

# Method and the bytes of its arguments: JNIEnv*, jclass, then its own.
expected=$(printf '%s\n' Init:8 Done:8 Load:12 GetTitle:8 GetDuration:8 GetPosition:8 GetTrackEnd:8 Play:8 \
  Seek:16 SetLooping:12 Stop:8 FillBuffer:16 | LC_ALL=C sort)

headers=$("$objdump" -p "$dll")
image_base=$(printf '%s\n' "$headers" | awk '$1 == "ImageBase" { print $2 }')

# Export RVAs in ordinal order, and names with their ordinal index.
rvas=$(printf '%s\n' "$headers" | sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' |
  awk '/Export RVA/ { print $(NF - 2) }')
names=$(printf '%s\n' "$headers" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\1 \2/p')

# Every function of the image with its address and the operands of its rets.
rets=$("$objdump" -d "$dll" | awk '
  /^[0-9a-f]+ <.*>:$/ { fn = $2; gsub(/[<>:]/, "", fn); addr = $1; print "fn", addr, fn; next }
  /\tret/ { n = split($0, f, "\t"); op = f[n]; sub(/^ret[lw]? */, "", op); print "ret", addr, (op == "" ? "-" : op) }')

actual=""
while read -r index name; do
  [ -n "$name" ] || continue
  rva=$(printf '%s\n' "$rvas" | sed -n "$((index + 1))p")
  address=$(printf '%08x' $((0x$image_base + 0x$rva)))
  function=$(printf '%s\n' "$rets" | awk -v a="$address" '$1 == "fn" && $2 == a { print $3 }')
  method=${name#"$prefix"}
  if [ "$method" = "$name" ]; then
    fail "unexpected export $name"
    continue
  fi
  bytes=${function##*@}
  if [ "$function" != "_${name}@${bytes}" ]; then
    fail "export $name is not a stdcall function (code at $address is '$function')"
    continue
  fi
  ops=$(printf '%s\n' "$rets" | awk -v a="$address" '$1 == "ret" && $2 == a { print $3 }' | sort -u)
  if [ "$ops" != "\$0x$(printf '%x' "$bytes")" ]; then
    fail "$function does not return with ret \$0x$(printf '%x' "$bytes") (found: $(echo $ops))"
  fi
  actual+="$method:$bytes"$'\n'
done <<<"$names"
actual=$(printf '%s' "$actual" | LC_ALL=C sort)
if [ "$actual" != "$expected" ]; then
  fail "exports differ from the twelve native methods (< missing, > unexpected):"
  diff <(printf '%s\n' "$expected") <(printf '%s' "${actual:+$actual$'\n'}") | sed -n 's/^[<>]/&/p' >&2 || true
fi

# Imports: "DLL Name: X" followed by the members taken from it.
imports=$(printf '%s\n' "$headers" | sed -n '/^The Import Tables/,/^The /p' | awk '
  /DLL Name:/ { dll = $3; print dll, "-"; next }
  dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $3 }')
# Library names compare without case, as Windows does.
imports=$(printf '%s\n' "$imports" | awk '{ $1 = tolower($1); print }')
dlls=$(printf '%s\n' "$imports" | awk '{ print $1 }' | sort -u)
for d in $dlls; do
  case "$d" in
    liblog.so | kernel32.dll | winmm.dll | msvcrt.dll) ;;
    *) fail "imports from $d" ;;
  esac
done
for d in liblog.so kernel32.dll winmm.dll; do
  printf '%s\n' "$dlls" | grep -qx "$d" || fail "does not import from $d"
done
# From the multimedia library only the wave-out calls and the clock.
for m in $(printf '%s\n' "$imports" | awk '$1 == "winmm.dll" && $2 != "-" { print $2 }'); do
  case "$m" in
    waveOutOpen | waveOutGetDevCapsW | waveOutPrepareHeader | waveOutWrite | waveOutUnprepareHeader | \
      waveOutReset | waveOutClose | timeGetTime) ;;
    *) fail "imports $m from WINMM.dll" ;;
  esac
done
log_members=$(printf '%s\n' "$imports" | awk '$1 == "liblog.so" && $2 != "-" { print $2 }')
[ "$log_members" = "__android_log_write" ] || fail "imports from liblog.so: $(echo $log_members) (want __android_log_write)"

if [ $status -eq 0 ]; then
  echo "$dll exports the twelve stdcall native methods undecorated and imports only what it may"
fi
exit $status
