#!/usr/bin/env bash
# Which of the given files carry a picture decoder: libopenjp2 among their
# libraries (ldd), or a symbol of OpenJPEG, of libjpeg's decompressor or of
# the sandbox's own decoders and header walk (nm, local ones included).
#   decoders_linked.sh none FILE...   fails when any FILE carries one
#   decoders_linked.sh all FILE...    fails when a FILE carries none (so the
#                                     check is shown to find them)
set -uo pipefail
want=$1
shift
pattern='opj_|jpeg_read_header|jpeg_start_decompress|jpeg_read_scanlines|jpeg_CreateDecompress|decodeJpeg|jpeg2000WithinLimits|jpeg2000Stream'
status=0
for file in "$@"; do
  found=$( { nm -C -a "$file" 2>/dev/null; nm -C -D "$file" 2>/dev/null; } | grep -E "$pattern" | sort -u | head -5)
  libs=$(ldd "$file" 2>/dev/null | grep -E 'libopenjp2' || true)
  if [ -n "$found$libs" ]; then
    if [ "$want" = none ]; then
      echo "$file carries a picture decoder:"
      printf '%s\n' "$found" "$libs" | sed '/^$/d; s/^/  /'
      status=1
    fi
  elif [ "$want" = all ]; then
    echo "$file carries no picture decoder that this check finds"
    status=1
  fi
done
[ $status -eq 0 ] && echo "ok: $want of $* carry a picture decoder"
exit $status
